/*
 * Keeps the test hooks in one state object built on first use, plus a mutex-guarded watcher and
 * two atomic save-write counters. Modal and dialog steps are queues that are taken from the front.
 * The manual clock keeps one entry per running timer; TimerChanged replaces entries and
 * AdvanceTimers fires them in due order. Reset turns every hook off.
 */
#include "platform/testhooks.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/threads.h"
#include "platform/timer.h"

namespace TestHooks {
namespace {

// Due is the time on the manual clock (Now) when the timer next fires.
struct TManualTimer {
  TTimer* Timer;
  Cardinal Interval;
  UInt64 Due;
};

struct THookState {
  std::deque<TModalStep> Steps;
  std::deque<TDialogStep> DialogSteps;
  bool Scripted = false;
  TMessageBoxSink MessageBox;
  TExceptionSink Exception;
  bool Manual = false;
  UInt64 Now = 0;
  std::vector<TManualTimer> Timers;
  std::map<Integer, bool> Keys;
  std::optional<TPoint> Pointer;
};

THookState& State() {
  static THookState state;
  return state;
}

template <class Step>
Step TakeFront(std::deque<Step>& Steps) {
  // Returns an empty function when nothing is queued, which callers treat as null.
  if (Steps.empty()) return nullptr;
  Step step = std::move(Steps.front());
  Steps.pop_front();
  return step;
}

}  // namespace

void PushModalStep(TModalStep Step) { State().Steps.push_back(std::move(Step)); }
// Stays true while steps remain, even with scripting off.
bool ModalScripted() { return State().Scripted || !State().Steps.empty(); }
void SetModalScripted(bool Value) { State().Scripted = Value; }

TModalStep TakeModalStep() { return TakeFront(State().Steps); }

void PushDialogStep(TDialogStep Step) { State().DialogSteps.push_back(std::move(Step)); }

TDialogStep TakeDialogStep() { return TakeFront(State().DialogSteps); }

void SetMessageBoxSink(TMessageBoxSink Sink) { State().MessageBox = std::move(Sink); }
const TMessageBoxSink& MessageBoxSink() { return State().MessageBox; }
void SetExceptionSink(TExceptionSink Sink) { State().Exception = std::move(Sink); }
const TExceptionSink& ExceptionSink() { return State().Exception; }

void SetManualTimers(bool Value) {
  THookState& s = State();
  s.Manual = Value;
  // Both switching on and off drop the tracked timers; a timer already running is tracked only
  // after it calls TimerChanged again.
  s.Timers.clear();
}

bool ManualTimers() { return State().Manual; }

void TimerChanged(TTimer* Timer, Cardinal Interval) {
  THookState& s = State();
  auto& list = s.Timers;
  // Any old entry for this timer goes first, so a restart resets its due time and a stop (Interval
  // 0) only removes it.
  list.erase(std::remove_if(list.begin(), list.end(), [Timer](const TManualTimer& t) { return t.Timer == Timer; }),
             list.end());
  // For example, Now 100 and Interval 30 give Due 130.
  if (s.Manual && Interval > 0) list.push_back(TManualTimer{Timer, Interval, s.Now + Interval});
}

void AdvanceTimers(Cardinal Milliseconds) {
  THookState& s = State();
  const UInt64 end = s.Now + Milliseconds;
  for (;;) {
    // The earliest due timer first; a tick may start, stop or free timers.
    auto next = std::min_element(s.Timers.begin(), s.Timers.end(),
                                 [](const TManualTimer& a, const TManualTimer& b) { return a.Due < b.Due; });
    // A timer due exactly at end still fires. With Now 0, Interval 30 and an advance of 100, it
    // fires at 30, 60 and 90, then stops because 120 is past end.
    if (next == s.Timers.end() || next->Due > end) break;
    s.Now = next->Due;
    // Due moves on before the tick, so a TimerChanged inside the tick replaces the entry; next is
    // not used after the tick.
    next->Due += next->Interval;
    next->Timer->Timer();
  }
  // The clock reaches end even when nothing fired.
  s.Now = end;
}

void SetKeyState(Integer VirtKey, std::optional<bool> Down) {
  if (Down)
    State().Keys[VirtKey] = *Down;
  else
    State().Keys.erase(VirtKey);
}

std::optional<bool> KeyStateOverride(Integer VirtKey) {
  auto& keys = State().Keys;
  auto it = keys.find(VirtKey);
  if (it == keys.end()) return std::nullopt;
  return it->second;
}

void SetPointerPos(std::optional<TPoint> Pos) { State().Pointer = Pos; }
std::optional<TPoint> PointerPosOverride() { return State().Pointer; }

namespace {
std::mutex gWatcherLock;
std::shared_ptr<TOffMainThreadWatcher> gWatcher;
}  // namespace

void SetOffMainThreadWatcher(TOffMainThreadWatcher Watcher) {
  std::lock_guard<std::mutex> lk(gWatcherLock);
  // An empty function is stored as a null pointer, which WidgetCall tests.
  gWatcher = Watcher ? std::make_shared<TOffMainThreadWatcher>(std::move(Watcher)) : nullptr;
}

void WidgetCall(const char* What) {
  if (IsMainThread()) return;
  std::shared_ptr<TOffMainThreadWatcher> watcher;
  {
    std::lock_guard<std::mutex> lk(gWatcherLock);
    // The watcher is copied under the lock and called outside it, so a concurrent
    // SetOffMainThreadWatcher cannot destroy it mid-call.
    watcher = gWatcher;
  }
  if (watcher) (*watcher)(What);
}

namespace {
// The save write fault: -1 off, 0 counting, else the failing write.
std::atomic<Integer> gSaveFaultAt{-1};
std::atomic<Integer> gSaveWrites{0};
}  // namespace

void SetSaveWriteFault(Integer FailAt) {
  gSaveWrites.store(0);
  gSaveFaultAt.store(FailAt);
}

Integer SaveWritesCounted() { return gSaveWrites.load(); }

bool SaveWriteFails() {
  const Integer at = gSaveFaultAt.load(std::memory_order_relaxed);
  if (at < 0) return false;
  // With FailAt 3, writes 1 and 2 succeed and write 3 onward fail. With 0, writes are counted but
  // never fail.
  const Integer n = gSaveWrites.fetch_add(1) + 1;
  return at > 0 && n >= at;
}

void Reset() {
  SetSaveWriteFault(-1);
  SetOffMainThreadWatcher(nullptr);
  THookState& s = State();
  s.Steps.clear();
  s.DialogSteps.clear();
  s.Scripted = false;
  s.MessageBox = nullptr;
  s.Exception = nullptr;
  s.Manual = false;
  s.Timers.clear();
  s.Keys.clear();
  s.Pointer.reset();
}

}  // namespace TestHooks
