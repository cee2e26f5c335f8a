// The helpers of core/lkutils.h that work on windows (a component's window,
// scroll bars), built into the library that has windows (lumerak).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/lkutils.h"
#include "platform/controls.h"

// The walk stops at the first windowed control it meets. If that control has no window yet, the
// answer is null even when an owner further up has one.
QWidget* LKFindHandle(TComponent* Component) {
  for (TComponent* c = Component; c; c = c->GetOwner())
    if (auto* w = dynamic_cast<TWinControl*>(c)) return w->HandleAllocated() ? w->GetPeer() : nullptr;
  return nullptr;
}

namespace {

// The bars a call names: one, or both for SB_BOTH; none for anything else.
std::vector<Integer> BarsOf(Integer Bar) {
  if (Bar == SB_BOTH) return {SB_HORZ, SB_VERT};
  if (Bar == SB_HORZ || Bar == SB_VERT) return {Bar};
  return {};
}

}  // namespace

Integer LKSetScrollRange(TCustomControl* Window, Integer Bar, Integer Min, Integer Max, Integer Redraw, bool) {
  // SB_BOTH names two bars and any unknown value names none, so both answer 0 here.
  if (!Window || BarsOf(Bar).size() != 1) return 0;
  Window->SetScrollRange(Bar, Min, Max, Redraw != 0);
  return 1;
}

Integer LKSetScrollInfo(TCustomControl* Window, Integer Bar, const TScrollInfo& Info, Integer Redraw, bool) {
  if (!Window || BarsOf(Bar).size() != 1) return 0;
  if (Info.fMask & SIF_RANGE) Window->SetScrollRange(Bar, Info.nMin, Info.nMax, Redraw != 0);
  if (Info.fMask & SIF_PAGE)
    Window->SetScrollPage(Bar, Integer(std::min<Cardinal>(Info.nPage, Cardinal(INT32_MAX))), Redraw != 0);
  if (Info.fMask & SIF_POS) Window->SetScrollPos(Bar, Info.nPos, Redraw != 0);
  // The answer is the position after every change the mask asked for.
  return Window->GetScrollBarState(Bar).Pos;
}

Integer LKSetSBPageSize(TCustomControl* Window, Integer Bar, Integer PageSize, bool Redraw, bool Flat) {
  TScrollInfo info;
  info.fMask = SIF_PAGE;
  info.nPage = Cardinal(PageSize);
  // A redraw of -1 still counts as non-zero, so it means redraw in LKSetScrollInfo.
  return LKSetScrollInfo(Window, Bar, info, Redraw ? -1 : 0, Flat);
}

Integer LKSetScrollPos(TCustomControl* Window, Integer Bar, Integer Pos, Integer Redraw, bool) {
  if (!Window || BarsOf(Bar).size() != 1) return 0;
  // The position is read before the change, since this call answers with the old one.
  const Integer old = Window->GetScrollBarState(Bar).Pos;
  Window->SetScrollPos(Bar, Pos, Redraw != 0);
  return old;
}

Integer LKEnableScrollBar(TCustomControl* Window, Cardinal Bar, Cardinal Arrows, bool) {
  // Clamping before the cast keeps a huge Cardinal from wrapping into a valid bar number.
  // 0xFFFFFFFF becomes 4 and names no bar.
  const std::vector<Integer> bars = BarsOf(Integer(std::min<Cardinal>(Bar, 4)));
  if (!Window || bars.empty()) return 0;
  for (Integer b : bars) Window->EnableScrollBar(b, Arrows != ESB_DISABLE_BOTH);
  return 1;
}

Integer LKShowScrollBar(TCustomControl* Window, Integer Bar, Integer Show, bool) {
  const std::vector<Integer> bars = BarsOf(Bar);
  if (!Window || bars.empty()) return 0;
  for (Integer b : bars) Window->ShowScrollBar(b, Show != 0);
  return 1;
}
