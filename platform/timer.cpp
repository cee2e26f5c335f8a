#include "platform/timer.h"

#include <QTimer>
#include <algorithm>

#include "platform/testhooks.h"

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner), FTimer(new QTimer()) {
  QObject::connect(FTimer, &QTimer::timeout, [this] { Timer(); });
}

TTimer::~TTimer() {
  TestHooks::TimerChanged(this, 0);
  delete FTimer;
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

bool TTimer::GetActive() const { return FTimer->isActive(); }

void TTimer::Timer() {
  if (FOnTimer) FOnTimer(this);
}

void TTimer::UpdateTimer() {
  FTimer->stop();
  const bool run = FEnabled && FInterval > 0 && FOnTimer;
  // Under the tests' manual clock the timer waits for AdvanceTimers.
  TestHooks::TimerChanged(this, run ? FInterval : 0);
  if (run && !TestHooks::ManualTimers())
    FTimer->start(static_cast<int>(std::min<Cardinal>(FInterval, 0x7FFFFFFF)));
}
