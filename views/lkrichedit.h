// The memo editor: a small rich-text control that the vector view places
// over a memo object while the user edits it. It is a memo layout
// (views/lkmemolayout.h: the text model, layout and drawing, also used with
// no window to draw memo objects) in a window: it draws the layout with a
// caret and the selection, grows by a line when the text needs it, and
// takes keys, the mouse and the clipboard. Texts are Windows-1252 bytes;
// typed characters the code page lacks are refused with a beep.
#pragma once

#include <memory>

#include "platform/controls.h"
#include "platform/fontdialog.h"
#include "platform/menus.h"
#include "views/lkmemolayout.h"

/// The editor's shortcuts, in the order they are tried.
enum TLKMemoShortCut : Byte {
  lksLEFTALIGN,
  lksCENTERALIGN,
  lksRIGHTALIGN,
  lksJUSTIFIED,
  lksCOPY,
  lksCUT,
  lksPASTE,
  lksFONTSELECT,
  lksBOLD,
  lksITALIC,
  lksUNDERLINE,
  lksBACKCOLORSELECT
};
/// Ctrl+L, E, R, J, C, X, V, F, B, I, U, G by default; programs may change them.
extern TShortCut lkgMemoShortCuts[12];

/// The private clipboard format of memo text ("LUMERAK TEXTMEMO").
inline constexpr const char* LKTEXTMEMOCLIPFORMAT_NAME = "LUMERAK TEXTMEMO";
Word LKTEXTMEMOCLIPFORMAT();

class TLKTextControl : public TCustomControl, public TLKMemoLayout {
 public:
  explicit TLKTextControl(TComponent* AOwner = nullptr);
  ~TLKTextControl() override;

  /// The picture behind the text when the control brush is not solid (not owned).
  TBitmap* BackgroundPicture = nullptr;

  /// Fired after the mouse moved the caret.
  TNotifyEvent OnCursorMoved;
  /// The dialog of the font shortcut; it starts from the current style.
  TFontDialog* GetFontDialog() { return FFontDialog.get(); }

  void MoveHome();
  void MoveEnd();
  void MoveUp();
  void MoveDown();
  /// The caret to the character drawn at client (X, Y).
  void MoveTo(Integer X, Integer Y);
  void CopyToClipboard();
  void PasteFromClipboard();
  void DoCursorMoved();

  // Input; public so that tests and the vector view can drive the control.
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyPress(char& Key) override;
  /// A typed Unicode character; false (with a beep) when the code page lacks it.
  bool TypeCodePoint(char32_t CodePoint);
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;

 protected:
  void Paint() override;
  void WndProc(TMessage& Message) override;
  void CreateParams(TCreateParams& Params) override;
  /// A forgotten layout is painted again.
  void LayoutReset() override { Invalidate(); }
  /// Only a shown editor grows.
  bool MayGrow() const override { return AutoGrow && GetVisible(); }

 private:
  void Edited(Integer From);
  void Moved(Integer OldCaret, TShiftState Shift);
  void ClearBitmap(TCanvas* Canvas);
  void SelectFont();
  void SelectBackColor();

  std::unique_ptr<TFontDialog> FFontDialog;
  Integer FAnchorX = 0, FAnchorY = 0;
};
