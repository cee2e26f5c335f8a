// Memo text laid out and drawn with no window: the styled characters of a
// TLKRichText (views/lkrichtext.h) broken into lines (word wrap, margins,
// line spacing, fixed line heights, four alignments) and drawn onto any
// canvas at any zoom, the selection inverted. The vector drawing draws
// memo objects through one made for the call; the memo editor
// (views/lkrichedit.h) is one in a window, adding the caret, keys, the
// mouse and the clipboard, so what the editor shows and what is drawn come
// from the same layout.
//
// Layout caches: each character's width, height, leading and ascent are
// measured once and kept; an edit resets them only from the edited index
// on, so typing into a long memo measures just what follows the caret.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/fontmetrics.h"
#include "platform/graphics.h"
#include "views/lkrichtext.h"

class TLKMemoLayout {
 public:
  TLKMemoLayout();
  virtual ~TLKMemoLayout();
  TLKMemoLayout(const TLKMemoLayout&) = delete;
  TLKMemoLayout& operator=(const TLKMemoLayout&) = delete;

  /// The text, its styles, the caret and the selection.
  TLKRichText Rich;

  TFont* GetDefaultFont() { return FDefaultFont.get(); }
  /// Background of new characters.
  TBrush* GetDefaultCharBrush() { return FCharBrush.get(); }
  /// Fill of the memo box.
  TBrush* GetControlBrush() { return FControlBrush.get(); }
  /// Outline of the memo box.
  TPen* GetBorderPen() { return FBorderPen.get(); }

  TLKAlignment DefaultAlign = lkjLeft;
  double Zoom = 1.0;
  /// Characters keep the canvas's colours (drawing an alpha mask).
  bool IgnoreColors = false;
  /// The text asks for more height when it needs it (the editor grows by
  /// a line); the lines after the first that does not fit are left out.
  bool AutoGrow = false;
  Integer LineSpace = 0;
  /// When not 0, the height of every line box.
  Integer FixedLineHeight = 0;
  /// Left, top, right, bottom: percent of the laid-out width or height.
  double Margins[4] = {0, 0, 0, 0};
  /// When set, PaintTo collects the laid-out text with a line feed at every line end.
  bool Collect = false;
  const std::string& GetCollected() const { return FCollected; }

  bool GetFontLocked() const { return FFontLocked; }
  /// Every character drawn in the default font and background; resets the layout.
  void SetFontLocked(bool Value);

  /// Makes the handed-in text, indexes and styles consistent, clears caret
  /// and selection, takes the current style from the defaults.
  void Init();
  /// Lays out and draws the text into (X, Y) Width x Height (unzoomed
  /// pixels; drawn at the zoom). Nothing unless both are above 1.
  void PaintTo(TCanvas* Canvas, Integer X, Integer Y, Integer Width, Integer Height);
  /// Forgets the measurements of Count characters from Start (-1: to the end).
  void ResetCache(Integer Start, Integer Count = -1);
  /// Forgets every measurement.
  void ResetLayout();
  /// Sets the canvas's font and brush for character Index.
  void RestoreCharInfo(Integer Index, TCanvas* Canvas);

  /// Caret position and height in pixels from the box's top left, at the
  /// zoom, as the last layout left them.
  Integer GetCaretX() const { return FCaretX; }
  Integer GetCaretY() const { return FCaretY; }
  Integer GetCaretHeight() const { return FCaretH; }
  /// Where the last layout put character Index (as the caret; -1 unknown).
  TPoint GetCharPos(Integer Index) const;
  /// How many characters the layouts measured (for tests of the caches).
  Integer GetMeasuredCount() const { return FMeasured; }

 protected:
  /// Called after ResetLayout forgot the measurements.
  virtual void LayoutReset() {}
  /// Whether the last layout may ask for more height (AutoGrow here).
  virtual bool MayGrow() const { return AutoGrow; }
  /// After an edit of the text: the caches follow its length and forget
  /// the measurements from From on; what lies before keeps them.
  void TextEdited(Integer From);
  void EnsureCaches();

  Integer FCaretX = 0, FCaretY = 0, FCaretH = 0;
  /// The height the last layout asked for (0: none).
  Integer FGrowBy = 0;
  // Per character (one more entry for the text's end): laid-out position.
  std::vector<Integer> FX, FY;

 private:
  struct TRecorded {
    Integer X, Y, Index;
  };
  Integer Measure(Integer Index, TCanvas* Canvas);
  TLKFontMetrics MetricsOf(const TFont& Font);
  /// Draws one character with its baseline at (BaseX, BaseY); returns the
  /// cell it covered (empty for a line feed). The canvas keeps its style.
  TRect DrawChar(TCanvas* Canvas, Integer Index, Integer BaseX, Integer BaseY, double FontScale);

  std::unique_ptr<TFont> FDefaultFont;
  std::unique_ptr<TBrush> FCharBrush, FControlBrush;
  std::unique_ptr<TPen> FBorderPen;
  bool FFontLocked = false;
  std::string FCollected;
  Integer FMeasured = 0;
  // Per character: measured width, height, leading and ascent (-1 unknown).
  std::vector<Integer> FW, FH, FL, FA;
  std::unordered_map<std::string, TLKFontMetrics> FMetrics;
};
