// The timer component: calls its handler on the main thread at an interval,
// through a timer of the main thread's event loop, so programs that have no
// window may use it too.
//
// This library has no event loop: a TTimer runs on a timer engine that the
// window part of the platform installs as it loads (SetTimerEngineFactory,
// over the toolkit's timers). Without one, or while the program runs no event
// loop, a started timer counts as active but never fires; a tick by hand
// (Timer) and the tests' manual clock (platform/testhooks.h) still work.
#pragma once

#include <functional>
#include <memory>

#include "platform/classes.h"
#include "platform/system.h"

/// A repeating timer of the main thread's event loop that calls Tick there
/// every interval while it runs. Made, used and destroyed on the main thread.
class TTimerEngine {
 public:
  virtual ~TTimerEngine() = default;
  /// Starts (or restarts) the timer with an interval of Milliseconds (above 0).
  virtual void Start(Cardinal Milliseconds) = 0;
  virtual void Stop() = 0;
};

/// Makes the engine of one timer, calling Tick at each interval.
using TTimerEngineFactory = std::unique_ptr<TTimerEngine> (*)(std::function<void()> Tick);

/// Installs the maker of timer engines (null: timers get none and never fire).
/// Timers take an engine when first started. Call it on the main thread.
void SetTimerEngineFactory(TTimerEngineFactory Factory);

/// Calls OnTimer every Interval milliseconds on the main thread while it is
/// enabled, the interval is above 0 and OnTimer is set. Create and use it on
/// the main thread.
class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* AOwner = nullptr);
  ~TTimer() override;

  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  /// Milliseconds (default 1000; 0 stops the timer).
  Cardinal GetInterval() const { return FInterval; }
  void SetInterval(Cardinal Value);
  const TNotifyEvent& GetOnTimer() const { return FOnTimer; }
  void SetOnTimer(TNotifyEvent Value);
  /// Whether the event loop's timer behind it runs (never under the tests'
  /// manual clock).
  bool GetActive() const { return FActive; }
  /// One tick: calls OnTimer (tests call it instead of waiting).
  virtual void Timer();

 private:
  void UpdateTimer();
  bool FEnabled = true;
  Cardinal FInterval = 1000;
  TNotifyEvent FOnTimer;
  bool FActive = false;
  std::unique_ptr<TTimerEngine> FEngine;  // taken when first started
};
