// A registered picture format whose reads the test holds: every read waits
// at a gate until the test opens it, or stops when its reader's abort flag
// is set. Its files start with "HLD": "HLD!" holds a 60 x 40 picture of
// one-pixel columns, black and white, or black and red when the read asks
// for the embedded thumbnail; turned (40 x 60, rows instead of columns)
// when the read asks to follow the orientation. "HLD0" gives no picture,
// nor does a read of any frame but the first.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "core/lkbitmap.h"
#include "io/lkfileformats.h"
#include "io/lkparams.h"
#include "tests/common/scratch_kit.h"

namespace heldformat {

constexpr Integer kHeldType = 5301;

/// Waits until Ready holds; false after a generous bound (a stuck loader).
template <class F>
bool WaitFor(F Ready) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!Ready()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

struct Gate {
  std::mutex M;
  bool Open = false;
  int Entered = 0;  // reads that reached the gate
  int Aborted = 0;  // reads that left it through their abort flag
};

inline Gate*& CurrentGate() {
  static Gate* gate = nullptr;
  return gate;
}

inline void HeldRead(TStream& S, TLKBitmap& B, TIOParamsVals& P, TProgressRec& Pr, bool Preview) {
  char head[4] = {};
  S.Read(head, 4);
  if (Preview) return;
  Gate& gate = *CurrentGate();
  {
    std::unique_lock<std::mutex> g(gate.M);
    ++gate.Entered;
    // The abort flag is set from another thread without a signal: look at
    // it while the gate is shut.
    while (!gate.Open) {
      if (Pr.AbortFlag != nullptr && Pr.AbortFlag->load()) {
        ++gate.Aborted;
        return;
      }
      g.unlock();
      std::this_thread::yield();
      g.lock();
    }
  }
  // One picture per file: a later frame is not there.
  if (head[3] == '0' || P.IMAGEINDEX > 0) return;
  const bool turned = P.JPEG_ENABLEADJUSTORIENTATION;
  const TRGB light = P.JPEG_GETEXIFTHUMBNAIL ? TRGB{0, 0, 255} : TRGB{255, 255, 255};  // b, g, r
  const Integer w = turned ? 40 : 60, h = turned ? 60 : 40;
  B.Allocate(w, h, lk24RGB);
  for (Integer y = 0; y < h; ++y)
    for (Integer x = 0; x < w; ++x) B.SetPixels_lk24RGB(x, y, (turned ? y : x) % 2 ? light : TRGB{0, 0, 0});
  P.WIDTH = w;
  P.HEIGHT = h;
  P.GetEXIF_ThumbnailImage()->Allocate(8, 6, lk24RGB);
}

inline bool HeldProbe(TStream& S, Integer) {
  const Int64 pos = S.Position();
  char b[4] = {};
  const bool ok = S.Read(b, 4) == 4 && std::string(b, 3) == "HLD";
  S.Seek(pos, soBeginning);
  return ok;
}

/// Registers the format for its life, with a scratch folder holding p.hld
/// and empty.hld; the gate starts shut.
class HeldFormat {
 public:
  HeldFormat() {
    CurrentGate() = &gate_;
    TLKFileFormatInfo info;
    info.FormatType = kHeldType;
    info.FormatName = "Held";
    info.ExtensionList = "HLD";
    info.ReadProc = HeldRead;
    info.ProbeProc = HeldProbe;
    LKFileFormatAdd(info);
    dir_ = scratchkit::NewFolder("lkheldformat");
    std::ofstream(dir_ + "/p.hld", std::ios::binary) << "HLD!";
    std::ofstream(dir_ + "/empty.hld", std::ios::binary) << "HLD0";
  }
  ~HeldFormat() {
    LKFileFormatRemove(kHeldType);
    CurrentGate() = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  HeldFormat(const HeldFormat&) = delete;
  HeldFormat& operator=(const HeldFormat&) = delete;

  std::string File(const char* Name = "p.hld") const { return dir_ + "/" + Name; }
  bool Made() const { return !dir_.empty(); }
  int Entered() {
    std::lock_guard<std::mutex> g(gate_.M);
    return gate_.Entered;
  }
  int Aborted() {
    std::lock_guard<std::mutex> g(gate_.M);
    return gate_.Aborted;
  }
  void SetOpen(bool Open) {
    std::lock_guard<std::mutex> g(gate_.M);
    gate_.Open = Open;
  }

  /// Opens the gate when it goes: made after a loader (or a view), it lets
  /// a read a failed test left waiting end before the workers are joined.
  struct OpenAtEnd {
    HeldFormat& F;
    ~OpenAtEnd() { F.SetOpen(true); }
  };

 private:
  Gate gate_;
  std::string dir_;
};

}  // namespace heldformat
