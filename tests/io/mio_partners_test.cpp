// The multi-image component on a thumbnail view to which an I/O component
// is attached as well: while that component's worker still loads into the
// selected entry's picture, every road of the multi-image component that
// reads or hands on the selection (the page and document saves, the video
// save, the options form, the print preview) lets the worker finish first.
// The worker is held in the middle of its load by the stream it reads, and
// let go only when the view asks its partners to finish.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "core/lkbitmap.h"
#include "common/held_worker_kit.h"
#include "io/io_kit.h"
#include "io/lkiodialogs.h"
#include "io/lkmio.h"
#include "io/lumerakio.h"
#include "platform/threads.h"
#include "views/lumerakmview.h"

namespace {

// Noise, which compresses badly: its PNG is read in many pieces.
void MPNoise(TLKBitmap& B, Integer W, Integer H, uint32_t Seed) {
  B.Allocate(W, H, lk24RGB);
  for (Integer y = 0; y < H; ++y) {
    auto* row = static_cast<Byte*>(B.GetScanLine(y));
    for (Integer i = 0; i < W * 3; ++i) {
      Seed = Seed * 1664525u + 1013904223u;
      row[i] = Byte(Seed >> 24);
    }
  }
}

bool MPSame(TLKBitmap& A, TLKBitmap& B) {
  if (A.GetWidth() != B.GetWidth() || A.GetHeight() != B.GetHeight() || A.GetPixelFormat() != B.GetPixelFormat())
    return false;
  for (Integer y = 0; y < A.GetHeight(); ++y)
    if (std::memcmp(A.GetScanLine(y), B.GetScanLine(y), (size_t(A.GetWidth()) * size_t(A.GetBitCount()) + 7) / 8) != 0)
      return false;
  return true;
}

// The options form of the multi-image component: it keeps a copy of the
// picture it is shown and whether the partner's load had ended by then.
struct MPForm : TLKPreviewsForm {
  std::function<void(TLKBitmap*)> Shown;
  void SetLanguage(TMsgLanguage) override {}
  void ShowPicture(TLKBitmap* B) override { Shown(B); }
  void ReleasePicture() override {}
  bool SetPreviewParams(TPreviewParams) override { return true; }
  bool ShowModal() override { return false; }
};

struct MPDialogs : TLKIODialogs {
  std::function<void(TLKBitmap*)> Shown;
  std::unique_ptr<TLKFileDialog> CreateOpenDialog(TComponent*) override { return nullptr; }
  std::unique_ptr<TLKFileDialog> CreateSaveDialog(TComponent*) override { return nullptr; }
  std::unique_ptr<TLKPreviewsForm> CreatePreviewsForm(TComponent*) override {
    auto f = std::make_unique<MPForm>();
    f->Shown = Shown;
    return f;
  }
};

struct MPPrintForm : TLKMultiPrintForm {
  std::function<void()> Opened;
  bool ShowModal() override {
    Opened();
    return false;
  }
};

// The options form of entry Idx (every entry below 0), shown through
// dialogs that call Check with the picture they are given.
std::function<void(TLumerakMIO&, const std::function<void(TLKBitmap*)>&)> MPOptionsRoad(Integer Idx) {
  return [Idx](TLumerakMIO& m, const std::function<void(TLKBitmap*)>& Check) {
    MPDialogs dialogs;
    dialogs.Shown = Check;
    LKSetIODialogs(&dialogs);
    m.DoPreviews(Idx, PreviewPage(ppAUTO));
    LKSetIODialogs(nullptr);
  };
}

constexpr Integer kMPSide = 256;

}  // namespace

TEST(MIOPartners, EveryRoadThatReadsTheSelectionLetsAPartnersLoadFinish) {
  TLKBitmap big, small, other;
  MPNoise(big, kMPSide, kMPSide, 7);
  MPNoise(small, 12, 9, 8);
  MPNoise(other, kMPSide, kMPSide, 9);  // video frames share one size
  TMemoryStream png;
  {
    TLumerakIO io;
    io.SetAttachedLKBitmap(&big);
    io.SaveToStream(&png, lkftPNG);
  }
  iokit::TempDir dir;
  struct Row {
    const char* Name;
    // Runs the road; Check is called where it first reads or hands on the
    // selection.
    std::function<void(TLumerakMIO&, const std::function<void(TLKBitmap*)>& Check)> Road;
  };
  const Row rows[] = {
      {"TIFF pages",
       [](TLumerakMIO& m, const auto& Check) {
         TMemoryStream out;
         m.OnProgress = [&](TObject*, Integer) { Check(nullptr); };
         m.SaveToStreamTIFF(&out);
         ASSERT_FALSE(m.GetAborted()) << m.GetAbortReason();
         TLumerakIO back;
         out.SetPosition(0);
         back.LoadFromStream(&out);
         Check(back.GetLKBitmap());
       }},
      {"PDF document",
       [](TLumerakMIO& m, const auto& Check) {
         TMemoryStream out;
         m.OnProgress = [&](TObject*, Integer) { Check(nullptr); };
         m.SaveToStreamPDF(&out);
         EXPECT_FALSE(m.GetAborted()) << m.GetAbortReason();
       }},
      {"video", [&](TLumerakMIO& m,
                    const auto& Check) {
         m.OnProgress = [&](TObject*, Integer) { Check(nullptr); };
         m.SaveToFileAVI(dir.File("frames.avi"), "DIB ");
         EXPECT_FALSE(m.GetAborted()) << m.GetAbortReason();
       }},
      {"options form of every picture", MPOptionsRoad(-1)},
      {"options form of the selected picture", MPOptionsRoad(0)},
      {"print preview",
       [](TLumerakMIO& m, const auto& Check) {
         LKSetMultiPrintForm([&](TComponent*) {
           auto f = std::make_unique<MPPrintForm>();
           // The form opened: whether the partner had finished is noted
           // before anything of the view is read here.
           f->Opened = [&m, &Check] {
             Check(nullptr);
             Check(m.GetAttachedMView()->GetViewLink().GetLKBitmap());
           };
           return f;
         });
         m.DoPrintPreviewDialog("pages", false, "");
         LKSetMultiPrintForm(nullptr);
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    TLumerakMView view;
    view.SetThreadPoolSize(0);
    view.SetLKBitmap(view.AppendImage(), &small);
    view.SetLKBitmap(view.AppendImage(), &other);
    view.SetSelectedItem(0);
    heldkit::THeldStream held(png.GetSize() / 2);
    held.CopyFrom(&png, 0);
    held.SetPosition(0);
    // A partner ahead of the I/O component lets the held worker go as soon
    // as the view asks its partners to finish (the load's own start asks
    // too, before anything is held).
    bool armed = false;
    TLKViewLink& link = view.GetViewLink();
    const Integer partner = link.RegisterBitmapChangeEvent([](TObject*, bool) {});
    link.SetBitmapWorkers(partner, TLKViewWorkers{nullptr, [&] {
                            if (armed) held.Release();
                          }});
    TLumerakIO io;
    io.SetAttachedLumerak(&link);
    io.SetAsyncEnabled(true);
    io.LoadFromStream(&held);
    ASSERT_TRUE(held.WaitHeld());
    armed = true;
    Integer checks = 0;
    bool finishedFirst = true;
    r.Road(*view.GetLumerakMIO(), [&](TLKBitmap* Seen) {
      if (checks++ == 0) finishedFirst = io.GetAsyncRunning() == 0;
      if (Seen != nullptr) EXPECT_TRUE(MPSame(*Seen, big)) << "the picture the partner loaded, whole";
    });
    EXPECT_GT(checks, 0);
    EXPECT_TRUE(finishedFirst) << "the selection was read while a partner's worker loaded into it";
    held.Release();
    io.WaitThreads(false);
    EXPECT_FALSE(io.GetAborted()) << io.GetAbortReason();
    io.SetAttachedLumerak(nullptr);
    link.RemoveBitmapChangeEvent(partner);
  }
}
