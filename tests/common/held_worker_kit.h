// A worker held in the middle of its work: a memory stream that stops the
// first worker thread reading or writing past a given byte until it is let
// go, so a call made meanwhile on the main thread meets the worker inside
// its load or save every time. With the pictures such a worker reads and
// writes (noise, which compresses badly, so its PNG is read and written in
// many pieces).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

#include "core/lkbitmap.h"
#include "io/lkformatrow.h"
#include "io/lumerakio.h"
#include "platform/classes.h"
#include "platform/threads.h"

namespace heldkit {

class THeldStream : public TMemoryStream {
 public:
  /// How a held worker goes on. hkByTest: when the test calls Release.
  /// hkByMainWait: when the main thread serves the call the worker then
  /// queues for it (TThread::Synchronize), which only a main-thread wait for
  /// workers does (and CheckSynchronize): a call that returns with the
  /// worker let go has waited for it.
  enum TLetGo { hkByTest, hkByMainWait };

  explicit THeldStream(Int64 HoldAt, TLetGo LetGo = hkByTest) : FHoldAt(HoldAt), FLetGo(LetGo) {}
  Integer Read(void* Buffer, Integer Count) override {
    Pass(Count);
    return TMemoryStream::Read(Buffer, Count);
  }
  Integer Write(const void* Buffer, Integer Count) override {
    Pass(Count);
    return TMemoryStream::Write(Buffer, Count);
  }
  /// Waits until a worker is held there (a minute at most).
  bool WaitHeld() {
    std::unique_lock<std::mutex> lk(FLock);
    return FChanged.wait_for(lk, std::chrono::minutes(1), [this] { return FHeld; });
  }
  /// Lets the held worker go (hkByTest; under hkByMainWait the main thread
  /// must still serve its call, as waiting for the component's workers does).
  void Release() {
    std::lock_guard<std::mutex> lk(FLock);
    FReleased = true;
    FChanged.notify_all();
  }
  /// Whether the held worker has been let go.
  bool Released() {
    std::lock_guard<std::mutex> lk(FLock);
    return FReleased;
  }

 private:
  void Pass(Integer Count) {
    if (IsMainThread()) return;
    std::unique_lock<std::mutex> lk(FLock);
    FPassed += Count;
    if (FHeld || FPassed < FHoldAt) return;
    FHeld = true;
    FChanged.notify_all();
    if (FLetGo == hkByMainWait) {
      lk.unlock();
      TThread::Synchronize(nullptr, [this] { Release(); });
      return;
    }
    FChanged.wait(lk, [this] { return FReleased; });
  }
  const Int64 FHoldAt;
  const TLetGo FLetGo;
  Int64 FPassed = 0;
  bool FHeld = false, FReleased = false;
  std::mutex FLock;
  std::condition_variable FChanged;
};

/// A W x H 24-bit picture of noise, different for each Seed.
inline void Noise(TLKBitmap& B, Integer W, Integer H, uint32_t Seed) {
  B.Allocate(W, H, lk24RGB);
  for (Integer y = 0; y < H; ++y) {
    auto* row = static_cast<Byte*>(B.GetScanLine(y));
    for (Integer i = 0; i < W * 3; ++i) {
      Seed = Seed * 1664525u + 1013904223u;
      row[i] = Byte(Seed >> 24);
    }
  }
}

/// B as a PNG.
inline std::string Png(TLKBitmap& B) {
  TLumerakIO io;
  io.SetAttachedLKBitmap(&B);
  TMemoryStream s;
  io.SaveToStream(&s, lkftPNG);
  return std::string(static_cast<const char*>(s.Memory()), size_t(s.Size()));
}

/// Whether two 24-bit pictures are the same.
inline bool Same(TLKBitmap& A, TLKBitmap& B) {
  if (A.GetWidth() != B.GetWidth() || A.GetHeight() != B.GetHeight() || A.GetPixelFormat() != B.GetPixelFormat())
    return false;
  for (Integer y = 0; y < A.GetHeight(); ++y)
    if (std::memcmp(A.GetScanLine(y), B.GetScanLine(y), size_t(A.GetWidth()) * 3) != 0) return false;
  return true;
}

}  // namespace heldkit
