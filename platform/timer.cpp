/*
 * Keeps a timer engine in step with the enabled flag, the interval and the handler. Each setter
 * stores its value and calls UpdateTimer, which stops any engine and reports the wanted interval
 * to the test hooks. It starts the engine only when all three allow it and the tests' manual clock
 * is off.
 */
#include "platform/timer.h"

#include "platform/testhooks.h"

namespace {

TTimerEngineFactory gEngineFactory = nullptr;

}  // namespace

void SetTimerEngineFactory(TTimerEngineFactory Factory) { gEngineFactory = Factory; }

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {}

TTimer::~TTimer() {
  TestHooks::TimerChanged(this, 0);
}

void TTimer::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  UpdateTimer();
}

void TTimer::SetInterval(Cardinal Value) {
  if (Value == FInterval) return;
  FInterval = Value;
  UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent Value) {
  FOnTimer = std::move(Value);
  UpdateTimer();
}

void TTimer::Timer() {
  if (FOnTimer) FOnTimer(this);
}

void TTimer::UpdateTimer() {
  if (FEngine) FEngine->Stop();
  const bool run = FEnabled && FInterval > 0 && FOnTimer;
  // Under the tests' manual clock the timer waits for AdvanceTimers.
  TestHooks::TimerChanged(this, run ? FInterval : 0);
  FActive = run && !TestHooks::ManualTimers();
  if (!FActive) return;
  // The engine is made once, on the first start while a factory is installed, and is reused after
  // that. Its tick calls Timer.
  if (!FEngine && gEngineFactory) FEngine = gEngineFactory([this] { Timer(); });
  if (FEngine) FEngine->Start(FInterval);
}
