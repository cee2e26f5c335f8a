// The Qt event loop under the platform's core part, which has none of its
// own: calls queued for the main thread wake the application object's event
// loop while it exists, and timers run on Qt timers. Every program with an
// event loop links this library, so its loading installs both.
#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "platform/threads.h"
#include "platform/timer.h"

namespace {

class TQtTimerEngine final : public TTimerEngine {
 public:
  explicit TQtTimerEngine(std::function<void()> Tick) {
    QObject::connect(&FTimer, &QTimer::timeout, std::move(Tick));
  }
  void Start(Cardinal Milliseconds) override {
    FTimer.start(static_cast<int>(std::min<Cardinal>(Milliseconds, 0x7FFFFFFF)));
  }
  void Stop() override { FTimer.stop(); }

 private:
  QTimer FTimer;
};

std::unique_ptr<TTimerEngine> NewQtTimer(std::function<void()> Tick) {
  return std::make_unique<TQtTimerEngine>(std::move(Tick));
}

void ForgetApplication() { SetMainThreadWaker(nullptr); }

/// Called on the main thread when the application object is built (or at
/// once, when it exists already as this library loads): from then on queued
/// calls also wake its event loop, until it is destroyed. The waker holds the
/// object itself, not QCoreApplication::instance, and is removed (under the
/// queue's lock) before the object is gone.
void AttachApplication() {
  QCoreApplication* const app = QCoreApplication::instance();
  SetMainThreadWaker([app] { QMetaObject::invokeMethod(app, &RunMainThreadCalls, Qt::QueuedConnection); });
  qAddPostRoutine(&ForgetApplication);
}

[[maybe_unused]] const bool gTimersInstalled = (SetTimerEngineFactory(&NewQtTimer), true);

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(AttachApplication)
