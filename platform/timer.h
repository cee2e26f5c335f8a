// The timer component: calls its handler on the main thread at an interval,
// over a Qt Core timer, so programs that have no window may use it too.
#pragma once

#include <functional>

#include "platform/classes.h"
#include "platform/system.h"

class QTimer;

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
  /// Whether the Qt timer behind it runs.
  bool GetActive() const;
  /// One tick: calls OnTimer (tests call it instead of waiting).
  virtual void Timer();

 private:
  void UpdateTimer();
  bool FEnabled = true;
  Cardinal FInterval = 1000;
  TNotifyEvent FOnTimer;
  QTimer* FTimer = nullptr;
};
