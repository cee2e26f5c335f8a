// Small pieces shared by the I/O component's load and save tests: a
// temporary folder, whole-file reads and writes, a recorder of progress and
// finish events, and a guard that puts stand-in jobs into the format rows.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/lkbitmap.h"
#include "core/lkviewlink.h"
#include "io/lkformatrow.h"
#include "io/lkfileformats.h"
#include "io/lumerakio.h"
#include "common/scratch_kit.h"
#include "common/file_kit.h"

namespace iokit {

/// A fresh folder, removed with everything in it afterwards.
struct TempDir {
  std::filesystem::path Path;
  TempDir() {
    Path = scratchkit::NewFolder("lkio-");
  }
  ~TempDir() { std::filesystem::remove_all(Path); }
  String File(const String& Name) const { return (Path / Name).string(); }
  /// Names of the files in the folder.
  std::vector<String> Names() const {
    std::vector<String> n;
    for (const auto& e : std::filesystem::directory_iterator(Path)) n.push_back(e.path().filename().string());
    return n;
  }
};

/// Little-endian values appended to a byte buffer.
inline void PutLE16(std::vector<Byte>& B, unsigned V) {
  B.push_back(Byte(V & 0xFF));
  B.push_back(Byte(V >> 8));
}

inline void PutLE32(std::vector<Byte>& B, uint32_t V) {
  for (int i = 0; i < 4; ++i) B.push_back(Byte(V >> (8 * i)));
}

inline std::string ReadAll(const String& Name) {
  return filekit::ReadWhole<std::string>(Name);
}

inline void WriteAll(const String& Name, const std::string& Bytes) {
  std::ofstream f(Name, std::ios::binary);
  f << Bytes;
}

/// Progress and finish events of one component, in order: "p<per>" and
/// "finish"; the abort flag and FILETYPE as the finish saw them.
struct Recorder {
  std::vector<std::string> Events;
  int Finishes = 0;
  bool AbortedAtFinish = false;
  Integer TypeAtFinish = -1;
  explicit Recorder(TLumerakIO& IO) {
    IO.OnProgress = [this](TObject*, Integer per) { Events.push_back("p" + std::to_string(per)); };
    IO.OnFinishWork = [this, &IO](TObject*) {
      ++Finishes;
      AbortedAtFinish = IO.GetAborted();
      TypeAtFinish = IO.GetIOParams()->FILETYPE;
      Events.push_back("finish");
    };
  }
  int Progresses() const {
    int n = 0;
    for (const auto& e : Events) n += e[0] == 'p';
    return n;
  }
};

/// Changes the format rows in use (their jobs, in practice) for the
/// lifetime of the guard: Change runs on every row.
struct CodecSwap {
  std::vector<TLKFormatRow> Saved = LKFormatRows();
  template <typename F>
  explicit CodecSwap(F Change) {
    for (TLKFormatRow& r : LKFormatRows()) Change(r);
  }
  ~CodecSwap() { LKFormatRows() = Saved; }
};

/// A registry started afresh for a test and ended after it.
struct FreshRegistry {
  FreshRegistry() {
    LKIOModuleEnd();
    LKIOModuleStart();
  }
  ~FreshRegistry() { LKIOModuleEnd(); }
};

/// Registers an outside format record of Type, named Name, for the
/// extensions Extensions, that reads and writes through the jobs of the
/// built-in format Served: the registry's own road with a codec behind it.
inline void AddServedRecord(Integer Type, const char* Name, const char* Extensions, Integer Served) {
  TLKFileFormatInfo info;
  info.FormatType = Type;
  info.FormatName = Name;
  info.ExtensionList = Extensions;
  info.ReadProc = LKFileFormatGetInfo(Served)->ReadProc;
  info.WriteProc = LKFileFormatGetInfo(Served)->WriteProc;
  LKFileFormatAdd(info);
}

/// A view as the components see it, without a widget and without being a
/// component: a picture of its own, the resolution it is given, its
/// bitmap-change registrations, and the paint calls it receives in order.
class StubView : public TLKViewLink {
 public:
  TLKBitmap Picture;
  Integer DpiX = 72, DpiY = 72;
  std::vector<std::pair<Integer, TLKBitmapChangeEvent>> Callbacks;
  Integer Next = 0;
  std::vector<std::string> Calls;
  StubView(Integer Width, Integer Height) : Picture(Width, Height, lk24RGB) {}

  /// Tells the attached components that the view goes away.
  void Vanish() {
    auto callbacks = std::move(Callbacks);
    for (auto& c : callbacks) c.second(nullptr, true);
  }

  TComponent* GetLinkComponent() override { return nullptr; }
  std::shared_ptr<TLKViewPost> GetPost() override { return nullptr; }
  Integer RegisterBitmapChangeEvent(TLKBitmapChangeEvent Event) override {
    Callbacks.emplace_back(Next, std::move(Event));
    return Next++;
  }
  void RemoveBitmapChangeEvent(Integer Handle) override {
    std::erase_if(Callbacks, [Handle](const auto& c) { return c.first == Handle; });
  }
  TLKBitmap* GetLKBitmap() override { return &Picture; }
  TBitmap* GetFBitmap() override { return nullptr; }
  TLKBitmap* GetAlphaChannel() override { return Picture.GetAlphaChannel(); }
  bool GetHasAlphaChannel() override { return Picture.GetHasAlphaChannel(); }
  void RemoveAlphaChannel(bool) override { Picture.RemoveAlphaChannel(); }
  TColor GetBackground() const override { return 0; }
  void SetBackGround(TColor) override {}
  void DrawBackgroundToCanvas(TCanvas*) override {}
  Integer GetDpiX() const override { return DpiX; }
  Integer GetDpiY() const override { return DpiY; }
  void SetDPIX(Integer V) override { DpiX = V; }
  void SetDPIY(Integer V) override { DpiY = V; }
  void SetDPI(Integer X, Integer Y) override { DpiX = X, DpiY = Y; }
  void LockPaint() override { Calls.push_back("LockPaint"); }
  Integer UnLockPaint() override {
    Calls.push_back("UnLockPaint");
    return 0;
  }
  Integer NPUnLockPaint() override { return 0; }
  void Update() override { Calls.push_back("Update"); }
  void ImageChange() override { Calls.push_back("ImageChange"); }
  void ShowFrame(TBitmap*) override {}
};

}  // namespace iokit
