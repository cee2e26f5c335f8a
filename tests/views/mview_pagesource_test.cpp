// The thumbnail view's frames of one file read when shown ("name::i"): the
// file's pages are found once and an animation's screen kept between
// reads, so each frame is the picture loading that page alone gives, in
// whatever order the frames are read, and reading them costs what they
// hold rather than a walk from the file's start for every frame.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "codecs/gif/giflzw.h"
#include "codecs/ico/icofilt.h"
#include "core/lkbitmap.h"
#include "io/lkfileformats.h"
#include "io/lkmio.h"
#include "io/lkparams.h"
#include "io/lumerakio.h"
#include "platform/classes.h"
#include "views/lumerakmview.h"

namespace {

namespace fs = std::filesystem;

class OnDemandPages : public testing::Test {
 protected:
  void SetUp() override {
    LKInstallDefaultLZW();
    dir_ = fs::temp_directory_path() / ("ondemand_pages_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    form_.resize(500, 400);
    view_ = std::make_unique<TLumerakMView>();
    view_->SetParentWindow(&form_);
    view_->SetBounds(0, 0, 440, 330);
    view_->StoreType = lktNormal;
  }
  void TearDown() override {
    view_.reset();
    DefGIF_LZWDECOMPFUNC = GIFLZWDecompress;
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  String Path(const char* Name) const { return (dir_ / Name).string(); }

  fs::path dir_;
  QWidget form_;
  std::unique_ptr<TLumerakMView> view_;
};

// One frame of an animation the tests write: size, place, disposal, and
// whether every third pixel is transparent.
struct TDemandFrame {
  Integer W, H, X, Y;
  TLKGIFAction Disposal;
  bool Holes;
};

// Writes Frames as an animated GIF of a Screen x Screen screen.
void WriteDemandAnimation(const std::vector<TDemandFrame>& Frames, Integer Screen, const String& File) {
  TLumerakMView writer;
  TLumerakMIO* mio = writer.GetLumerakMIO();
  for (size_t i = 0; i < Frames.size(); ++i) {
    const TDemandFrame& f = Frames[i];
    TLKBitmap b(f.W, f.H, lk24RGB);
    for (Integer y = 0; y < f.H; ++y)
      for (Integer x = 0; x < f.W; ++x)
        static_cast<TRGB*>(b.GetScanLine(y))[x] = TRGB{Byte(40 * i + 3 * x), Byte(200 - 9 * y), Byte(17 * i)};
    if (f.Holes) {
      TLKBitmap* a = b.GetAlphaChannel();
      for (Integer y = 0; y < f.H; ++y)
        for (Integer x = 0; x < f.W; ++x) static_cast<Byte*>(a->GetScanLine(y))[x] = (x + y) % 3 == 0 ? 0 : 255;
      a->SetFull(false);
    }
    const Integer idx = writer.AppendImage();
    writer.SetLKBitmap(idx, &b);
    writer.SetImageDelayTime(idx, 10 * Integer(1 + i % 4));
    TIOParamsVals* p = mio->GetParams(idx);
    p->GIF_XPOS = f.X;
    p->GIF_YPOS = f.Y;
    p->GIF_WINWIDTH = p->GIF_WINHEIGHT = Screen;
    p->GIF_Disposal = f.Disposal;
  }
  mio->SaveToFile(File);
  ASSERT_FALSE(mio->GetAborted()) << mio->GetAbortReason();
}

// Frames of every disposal, some with holes, moving over a 24 x 24 screen.
std::vector<TDemandFrame> MixedFrames(Integer Count) {
  const TLKGIFAction disposals[] = {ioGIF_None, ioGIF_RestorePrev, ioGIF_DrawBackground, ioGIF_DontRemove};
  std::vector<TDemandFrame> frames;
  for (Integer i = 0; i < Count; ++i)
    frames.push_back({i == 0 ? 24 : 4 + i % 9, i == 0 ? 24 : 3 + i % 7, (i * 5) % 17, (i * 3) % 13,
                      disposals[size_t(i) % 4], i % 3 == 1});
  return frames;
}

// Writes Pages TIFF pages, each of its own size and shade.
void WriteDemandPages(Integer Pages, const String& File) {
  TLumerakMView writer;
  for (Integer i = 0; i < Pages; ++i) {
    TLKBitmap b(6 + i % 11, 5 + i % 7, lk24RGB);
    b.Fill(0x010203 * (3 * i + 5));
    writer.SetLKBitmap(writer.AppendImage(), &b);
  }
  writer.GetLumerakMIO()->SaveToFile(File);
  ASSERT_FALSE(writer.GetLumerakMIO()->GetAborted()) << writer.GetLumerakMIO()->GetAbortReason();
}

// Writes an icon of Images images of their own sizes.
void WriteDemandIcon(Integer Images, const String& File) {
  std::vector<TLKBitmap> pictures(static_cast<size_t>(Images));
  std::vector<TLKIconImage> images;
  for (Integer i = 0; i < Images; ++i) {
    TLKBitmap& b = pictures[size_t(i)];
    b.Allocate(8 + i, 8 + 2 * i, lk24RGB);
    b.Fill(0x102030 * (i + 1));
    images.push_back({&b, nullptr});
  }
  TFileStream f(File, fmCreate);
  std::atomic<bool> failed{false};
  TProgressRec pr;
  pr.AbortFlag = &failed;
  ICOWriteStream2(&f, images, pr);
  ASSERT_FALSE(failed.load());
}

// Whether two pictures hold the same pixels and alpha.
::testing::AssertionResult SameDemandPicture(TLKBitmap& A, TLKBitmap& B) {
  if (A.GetWidth() != B.GetWidth() || A.GetHeight() != B.GetHeight() || A.GetPixelFormat() != B.GetPixelFormat())
    return ::testing::AssertionFailure() << A.GetWidth() << "x" << A.GetHeight() << " against " << B.GetWidth() << "x"
                                         << B.GetHeight();
  const size_t row = std::min(size_t(A.GetRowLen()), size_t(A.GetWidth()) * 3);
  for (Integer y = 0; y < A.GetHeight(); ++y)
    if (std::memcmp(A.GetScanLine(y), B.GetScanLine(y), row) != 0)
      return ::testing::AssertionFailure() << "row " << y << " differs";
  if (A.GetHasAlphaChannel() != B.GetHasAlphaChannel()) return ::testing::AssertionFailure() << "alpha channel";
  if (A.GetHasAlphaChannel())
    for (Integer y = 0; y < A.GetHeight(); ++y)
      if (std::memcmp(A.GetAlphaChannel()->GetScanLine(y), B.GetAlphaChannel()->GetScanLine(y), size_t(A.GetWidth())))
        return ::testing::AssertionFailure() << "alpha row " << y << " differs";
  return ::testing::AssertionSuccess();
}

// Page Index of File loaded alone, as the I/O component loads a page.
void LoadPageAlone(const String& File, Integer Index, TLKBitmap& Out, Integer& DelayMs) {
  TLumerakIO io;
  io.SetAttachedLKBitmap(&Out);
  io.GetIOParams()->SetImageIndex(Index);
  io.LoadFromFileAuto(File);
  io.SetAttachedLKBitmap(nullptr);
  EXPECT_FALSE(io.GetAborted()) << io.GetAbortReason();
  DelayMs = io.GetIOParams()->GIF_DELAYTIME * 10;
}

// Reads frame I of the view's file now, as the paint does, and gives what
// was stored; the stored picture is dropped again so that the next read of
// it reads the file.
void ReadDemandFrame(TLumerakMView& View, Integer I, TLKBitmap& Out) {
  ASSERT_TRUE(View.ObtainImageNow(I));
  View.CopyToLKBitmap(I, &Out);
  View.ReloadImage(I);
}

// Bytes the process has read from files so far.
Int64 BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  Int64 value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

int gDemandDecodes = 0;

void CountingDecode(TStream* S, Integer Height, Integer Width, bool Interlaced, Byte* Output) {
  ++gDemandDecodes;
  GIFLZWDecompress(S, Height, Width, Interlaced, Output);
}

TEST_F(OnDemandPages, EachFrameIsThePageLoadedAloneInAnyOrder) {
  // 40 frames: more than the view keeps screens apart, so reading back
  // and at random starts from kept screens.
  const String gif = Path("mixed.gif"), tif = Path("pages.tif"), ico = Path("sizes.ico");
  WriteDemandAnimation(MixedFrames(40), 24, gif);
  WriteDemandPages(25, tif);
  WriteDemandIcon(6, ico);
  for (const String& file : {gif, tif, ico}) {
    SCOPED_TRACE(file);
    view_->LoadFromFileOnDemand(file);
    const Integer n = view_->GetImageCount();
    ASSERT_GE(n, 6);
    std::vector<Integer> order;
    for (Integer i = 0; i < n; ++i) order.push_back(i);
    for (Integer i = n - 1; i >= 0; --i) order.push_back(i);
    std::mt19937 random(7);
    for (Integer k = 0; k < 2 * n; ++k) order.push_back(Integer(random() % unsigned(n)));
    std::vector<TLKBitmap> alone(static_cast<size_t>(n));
    std::vector<Integer> delays(static_cast<size_t>(n));
    for (Integer i = 0; i < n; ++i) LoadPageAlone(file, i, alone[size_t(i)], delays[size_t(i)]);
    for (Integer i : order) {
      SCOPED_TRACE("frame " + std::to_string(i));
      TLKBitmap shown;
      ReadDemandFrame(*view_, i, shown);
      EXPECT_TRUE(SameDemandPicture(shown, alone[size_t(i)]));
      if (file == gif) EXPECT_EQ(view_->GetImageDelayTime(i), delays[size_t(i)]);
    }
  }
}

// Reading the frames of an animation in order decodes each frame about
// once, and reading them backwards a few times each; composing every frame
// from the first decoded the square of the frames. A file of pages is not
// walked from its start for every page: reading all its pages reads the
// file about once.
TEST_F(OnDemandPages, ReadingFramesCostsWhatEachHoldsNotAWalkFromTheStart) {
  const Integer frames = 60;
  const String gif = Path("long.gif");
  WriteDemandAnimation(MixedFrames(frames), 24, gif);
  DefGIF_LZWDECOMPFUNC = CountingDecode;
  view_->LoadFromFileOnDemand(gif);
  ASSERT_EQ(view_->GetImageCount(), frames);
  TLKBitmap shown;
  gDemandDecodes = 0;
  for (Integer i = 0; i < frames; ++i) ReadDemandFrame(*view_, i, shown);
  EXPECT_LE(gDemandDecodes, frames + 2);
  gDemandDecodes = 0;
  for (Integer i = frames - 1; i >= 0; --i) ReadDemandFrame(*view_, i, shown);
  EXPECT_LE(gDemandDecodes, 8 * frames);
  DefGIF_LZWDECOMPFUNC = GIFLZWDecompress;

  const Integer pages = 400;
  const String tif = Path("many.tif");
  WriteDemandPages(pages, tif);
  view_->LoadFromFileOnDemand(tif);
  ASSERT_EQ(view_->GetImageCount(), pages);
  const Int64 size = Int64(fs::file_size(tif));
  const Int64 before = BytesReadSoFar();
  ASSERT_GE(before, 0);
  for (Integer i = 0; i < pages; ++i) {
    ASSERT_TRUE(view_->ObtainImageNow(i));
    view_->ReloadImage(i);
  }
  // Finding the file's format and its chain of pages once, the pages'
  // directories once more to weigh the whole file before its first page,
  // and each page from its place; walking the chain (or a probe's walk of
  // it) for every page read it hundreds of times.
  const Int64 read = BytesReadSoFar() - before;
  EXPECT_LE(read, 8 * size) << "the file holds " << size << " bytes";
}

// A file that changes between reads is read anew: the frames show the new
// file's pages.
TEST_F(OnDemandPages, AFileThatChangesIsReadAnew) {
  const String tif = Path("changing.tif");
  WriteDemandPages(5, tif);
  view_->LoadFromFileOnDemand(tif);
  TLKBitmap before, after, alone;
  ReadDemandFrame(*view_, 3, before);
  // The same name now holds other pages, of other sizes and shades.
  {
    TLumerakMView writer;
    for (Integer i = 0; i < 5; ++i) {
      TLKBitmap b(30 + i, 20, lk24RGB);
      b.Fill(0x400000 + 0x000101 * i);
      writer.SetLKBitmap(writer.AppendImage(), &b);
    }
    writer.GetLumerakMIO()->SaveToFile(tif);
    ASSERT_FALSE(writer.GetLumerakMIO()->GetAborted());
  }
  ReadDemandFrame(*view_, 3, after);
  Integer delay = 0;
  LoadPageAlone(tif, 3, alone, delay);
  EXPECT_EQ(after.GetWidth(), 33);
  EXPECT_TRUE(SameDemandPicture(after, alone));
  EXPECT_NE(before.GetWidth(), after.GetWidth());
}

}  // namespace

// A read's progress repaints the view (a progress bar over it), and that
// paint reaches cells whose pictures are not read yet, through the same
// reader: the paint leaves them for later, and paints them once the read
// has ended. Each entry's record holds its own picture's facts: frames of
// one TIFF file (300 x 300 at 72 dpi, then 120 x 80 at 150 dpi), and two
// PNG files of those sizes. The program's own read of a frame through the
// view's reader (LoadMultiOnDemand) is such a read too: it gets its frame.
TEST_F(OnDemandPages, APaintDuringAReadLeavesTheCellsForLater) {
  struct TPage {
    Integer W, H, Dpi;
  };
  const TPage pages[] = {{300, 300, 72}, {120, 80, 150}};
  const String tif = Path("two.tif");
  {
    TLumerakMView writer;
    for (Integer i = 0; i < 2; ++i) {
      TLKBitmap b(pages[i].W, pages[i].H, lk24RGB);
      b.Fill(0x203040 * (i + 1));
      const Integer at = writer.AppendImage();
      writer.SetLKBitmap(at, &b);
      writer.GetLumerakMIO()->GetParams(at)->SetDpi(pages[i].Dpi);
    }
    writer.GetLumerakMIO()->SaveToFile(tif);
    ASSERT_FALSE(writer.GetLumerakMIO()->GetAborted()) << writer.GetLumerakMIO()->GetAbortReason();
  }
  String pngs[2];
  for (Integer i = 0; i < 2; ++i) {
    TLKBitmap b(pages[i].W, pages[i].H, lk24RGB);
    b.Fill(0x405060 * (i + 1));
    pngs[i] = Path(i == 0 ? "first.png" : "second.png");
    TLumerakIO io;
    io.SetAttachedLKBitmap(&b);
    io.GetIOParams()->SetDpi(pages[i].Dpi);
    io.SaveToFile(pngs[i]);
    ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
    io.SetAttachedLKBitmap(nullptr);
  }
  form_.show();
  enum TRoad { rdFrames, rdFiles, rdProgramsRead };
  for (const TRoad road : {rdFrames, rdFiles, rdProgramsRead}) {
    SCOPED_TRACE(road == rdFrames ? "frames of one file" : road == rdFiles ? "two files" : "the program's read of a frame");
    const bool frames = road != rdFiles;
    view_ = std::make_unique<TLumerakMView>();
    view_->SetParentWindow(&form_);
    view_->SetBounds(0, 0, 440, 330);
    view_->StoreType = lktNormal;
    view_->SetThreadPoolSize(0);
    if (frames) {
      view_->LoadFromFileOnDemand(tif);
    } else {
      for (const String& png : pngs) view_->SetImageFileName(view_->AppendImage(), png);
    }
    ASSERT_EQ(view_->GetImageCount(), 2);
    view_->Deselect();
    TBitmap bar(440, 330, pf24bit);
    int painted = 0;
    const auto paintOnce = [&](TObject*, Integer) {
      if (painted++ == 0) view_->PaintTo(&bar);
    };
    if (road == rdProgramsRead) {
      Integer frame = -1, delay = -1;
      TLumerakIO* reader = view_->GetOnDemandIO(tif + "::0", frame);
      TLKBitmap mine;
      reader->SetAttachedLKBitmap(&mine);
      reader->OnProgress = paintOnce;
      view_->LoadMultiOnDemand(reader, frame, delay);
      reader->OnProgress = nullptr;
      ASSERT_GT(painted, 0) << "the read reported its progress";
      EXPECT_FALSE(reader->GetAborted()) << reader->GetAbortReason();
      EXPECT_EQ(mine.GetWidth(), pages[0].W);
      EXPECT_EQ(reader->GetIOParams()->DPIX, pages[0].Dpi);
      reader->SetAttachedLKBitmap(nullptr);
    } else {
      view_->OnIOProgress = paintOnce;
      ASSERT_TRUE(view_->ObtainImageNow(0));
      ASSERT_GT(painted, 0) << "the read reported its progress";
      view_->OnIOProgress = nullptr;
      EXPECT_TRUE(view_->HasStoredImage(0));
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(view_->HasStoredImage(0) && view_->HasStoredImage(1)) && std::chrono::steady_clock::now() < end)
      QApplication::processEvents();
    EXPECT_TRUE(view_->HasStoredImage(0) && view_->HasStoredImage(1)) << "the cells left are painted once the read has ended";
    for (Integer i = 0; i < 2; ++i) {
      SCOPED_TRACE("entry " + std::to_string(i));
      const TIOParamsVals* p = view_->GetLumerakMIO()->GetParams(i);
      EXPECT_EQ(p->WIDTH, pages[i].W);
      EXPECT_EQ(p->HEIGHT, pages[i].H);
      EXPECT_EQ(p->DPIX, pages[i].Dpi);
      EXPECT_EQ(view_->GetImageWidth(i), pages[i].W);
    }
  }
}
