// A memory stream that holds a worker thread in the middle of its read or
// write until the test lets it go, so that a call made meanwhile on the
// main thread meets the worker inside its work every time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/classes.h"
#include "platform/threads.h"

namespace iokit {

// A memory stream that stops the first worker that reads or writes past
// HoldAt bytes until the test lets it go (the main thread passes freely).
class THeldStream : public TMemoryStream {
 public:
  explicit THeldStream(Int64 HoldAt) : FHoldAt(HoldAt) {}
  Integer Read(void* Buffer, Integer Count) override {
    Pass(Count);
    return TMemoryStream::Read(Buffer, Count);
  }
  Integer Write(const void* Buffer, Integer Count) override {
    Pass(Count);
    return TMemoryStream::Write(Buffer, Count);
  }
  // Waits until a worker is held there (a minute at most).
  bool WaitHeld() {
    std::unique_lock<std::mutex> lk(FLock);
    return FChanged.wait_for(lk, std::chrono::minutes(1), [this] { return FHeld; });
  }
  void Release() {
    std::lock_guard<std::mutex> lk(FLock);
    FReleased = true;
    FChanged.notify_all();
  }

 private:
  void Pass(Integer Count) {
    if (IsMainThread()) return;
    std::unique_lock<std::mutex> lk(FLock);
    FPassed += Count;
    if (FHeld || FPassed < FHoldAt) return;
    FHeld = true;
    FChanged.notify_all();
    FChanged.wait(lk, [this] { return FReleased; });
  }
  const Int64 FHoldAt;
  Int64 FPassed = 0;
  bool FHeld = false, FReleased = false;
  std::mutex FLock;
  std::condition_variable FChanged;
};

}  // namespace iokit
