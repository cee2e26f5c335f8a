// A worker held in the middle of its work: a memory stream that stops the
// first worker thread reading or writing past a given byte until it is let
// go, so a call made meanwhile on the main thread meets the worker inside
// its load or save every time. With the pictures such a worker reads and
// writes (noise, which compresses badly, so its PNG is read and written in
// many pieces), and a partner of a view that lets the held worker go as
// soon as the view asks its partners to finish.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "core/lkbitmap.h"
#include "core/lkviewlink.h"
#include "io/lkformatrow.h"
#include "io/lumerakio.h"
#include "platform/classes.h"
#include "platform/graphics.h"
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
  /// Release, only once a worker is held (a call made before it got there
  /// leaves it to be held still).
  void ReleaseIfHeld() {
    std::lock_guard<std::mutex> lk(FLock);
    if (!FHeld) return;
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

/// The picture a PNG holds.
inline void Decode(const std::string& PngBytes, TLKBitmap& Out) {
  TLumerakIO io;
  io.SetAttachedLKBitmap(&Out);
  TMemoryStream s;
  s.WriteBuffer(PngBytes.data(), Integer(PngBytes.size()));
  s.SetPosition(0);
  io.LoadFromStream(&s);
}

inline std::string Bytes(TMemoryStream& S) {
  return std::string(static_cast<const char*>(S.Memory()), size_t(S.Size()));
}

/// A stream holding PngBytes whose worker is held half-way through reading
/// it.
inline std::unique_ptr<THeldStream> HeldSource(const std::string& PngBytes) {
  auto s = std::make_unique<THeldStream>(Int64(PngBytes.size() / 2));
  s->WriteBuffer(PngBytes.data(), Integer(PngBytes.size()));
  s->SetPosition(0);
  return s;
}

/// A partner registered on the view ahead of the component: once the
/// worker is held, it lets it go as soon as the view asks its partners to
/// finish or tells them of a change or of its end, and never waits itself.
/// (What the component's own start asks of the partners comes before the
/// worker is held, and lets nothing go.) A call that returns while the
/// worker is still held has waited for nobody.
inline void ReleaseOnViewNews(TLKViewLink& View, THeldStream& Held) {
  const Integer h = View.RegisterBitmapChangeEvent([&Held](TObject*, bool) { Held.ReleaseIfHeld(); });
  View.SetBitmapWorkers(h, TLKViewWorkers{nullptr, [&Held] { Held.ReleaseIfHeld(); }});
}

/// The colours a 24-bit class-library bitmap shows.
inline size_t Colours(TBitmap& Screen) {
  TLKBitmap b;
  b.CopyFromTBitmap(&Screen);
  std::set<uint32_t> seen;
  for (Integer y = 0; y < b.GetHeight(); ++y) {
    const auto* row = static_cast<const Byte*>(b.GetScanLine(y));
    for (Integer x = 0; x < b.GetWidth(); ++x)
      seen.insert(uint32_t(row[3 * x]) | uint32_t(row[3 * x + 1]) << 8 | uint32_t(row[3 * x + 2]) << 16);
  }
  return seen.size();
}

}  // namespace heldkit
