// A splitter bar between two controls of one parent. Dragging it with the
// left button shows an inverted line that follows the pointer within limits;
// releasing resizes the control it governs, Esc (wherever the keyboard
// focus is) cancels. Which control is sized, and along which axis, follows
// from the alignments of the two controls (the split kind), found again at
// each press. The bar itself is a panel: colour, bevels and an optional
// single border.
#pragma once

#include <memory>

#include "platform/stdctrls.h"

enum TSplitKind {
  skNone,
  skHeightFirst,   // vertical movement sizing the first control's height
  skHeightSecond,  // vertical movement sizing the second control's height
  skWidthFirst,    // horizontal movement sizing the first control's width
  skWidthSecond,   // horizontal movement sizing the second control's width
};

class TKeyWatch;

using TSplitterMoveEvent = std::function<void(TObject* Sender, Integer X, Integer Y, bool& AllowChange)>;

class TRxSplitter : public TCustomControl {
 public:
  explicit TRxSplitter(TComponent* AOwner = nullptr);
  ~TRxSplitter() override;

  /// The controls on either side, with free notification. The splitter
  /// itself or a form is refused and stored as none. Setting one sets the
  /// cursor from the split kind.
  TControl* GetControlFirst() const { return FControlFirst; }
  void SetControlFirst(TControl* Value);
  TControl* GetControlSecond() const { return FControlSecond; }
  void SetControlSecond(TControl* Value);
  /// How close (pixels) the bar may come to the parent's top or left, and
  /// to its bottom or right, client edge (default 20 each).
  Integer GetTopLeftLimit() const { return FTopLeftLimit; }
  void SetTopLeftLimit(Integer Value) { FTopLeftLimit = Value; }
  Integer GetBottomRightLimit() const { return FBottomRightLimit; }
  void SetBottomRightLimit(Integer Value) { FBottomRightLimit = Value; }
  /// The one limit older forms store ("LimitOffset"): reading it sets both
  /// limits, writing it writes the top or left one.
  void ReadLimitOffset(Integer Value);
  Integer WriteLimitOffset() const { return FTopLeftLimit; }
  /// Aligns the bar; a bar that was not at an edge before takes a
  /// thickness of 3 (unless it is being built from a form), and without a
  /// first control takes the adjacent one.
  void SetAlign(TAlign Value);

  // The panel's look.
  TPanelBevel GetBevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TPanelBevel Value);
  TPanelBevel GetBevelInner() const { return FBevelInner; }
  void SetBevelInner(TPanelBevel Value);
  Integer GetBevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(Integer Value);
  TBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  void SetCtl3D(bool Value) override;

  /// The split kind from the controls' alignments.
  TSplitKind SplitKind() const;
  /// The first control of the parent touching the bar's aligned side.
  TControl* AdjacentControl() const;
  /// Clamps a pointer position (the bar's client coordinates) so that the
  /// bar's leading edge keeps off the first limit and its trailing edge off
  /// the second; valid while dragging.
  TPoint ClampDragPoint(TPoint P) const;
  bool GetDragging() const { return FDragging; }
  /// The tracking line shown while dragging (null otherwise): a control
  /// over the parent's others that shows what lies under it inverted.
  TControl* GetTrackLine() const { return FLine; }
  /// Ends a drag: applies the point (release) or not (Esc).
  void StopLineDrag(Integer X, Integer Y, bool Apply);

  /// Asked at every drag step and at release with the pointer position;
  /// a refusal while dragging holds the line, at release sizes to the line
  /// last shown.
  TSplitterMoveEvent OnPosChanging;
  /// After a release that resized the governed control.
  TNotifyEvent OnPosChanged;

  void Loaded() override;

 protected:
  void CreateParams(TCreateParams& Params) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void Paint() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  static bool Vertical(TSplitKind Kind) { return Kind == skHeightFirst || Kind == skHeightSecond; }
  Integer Thickness() const;
  void ApplySplitCursor();
  TControl* Accept(TControl* Value);
  void StartLineDrag();
  void DragStep(Integer X, Integer Y, bool AllowChange);
  void TrackLine(TPoint P);
  void FinishLineDrag(Integer X, Integer Y, bool Apply, bool AllowChange);

  TControl* FControlFirst = nullptr;
  TControl* FControlSecond = nullptr;
  Integer FTopLeftLimit = 20;
  Integer FBottomRightLimit = 20;
  TPanelBevel FBevelOuter = bvRaised;
  TPanelBevel FBevelInner = bvNone;
  Integer FBevelWidth = 1;
  TBorderStyle FBorderStyle = bsNone;
  TSplitKind FKind = skNone;
  bool FDragging = false;
  /// The press point, in the bar's client coordinates.
  TPoint FPress;
  /// How far the bar may move: the limits of its leading and trailing
  /// edges less its place (Left, Top) in the parent.
  TRect FLimits;
  /// Last line position (its centre) in the parent's client coordinates.
  TPoint FLinePos;
  bool FNoDrop = false;
  /// The program's hint setting before the drag switched it off.
  bool FSavedShowHint = true;
  TWinControl* FLine = nullptr;
  /// Esc's watch, for the time of a drag.
  std::unique_ptr<TKeyWatch> FEscWatch;
};
