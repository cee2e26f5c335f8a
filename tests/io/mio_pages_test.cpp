// The multi-image component's page loads: a file of pages is read once, in
// order, each page the same picture and record as loading that page alone
// gives, and all its pages together decode to no more than the file holds.
#include <gtest/gtest.h>

#include <QWidget>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/ico/icofilt.h"
#include "codecs/tiff/tifflzw.h"
#include "codecs/zlib/lkzlib.h"
#include "common/file_kit.h"
#include "common/peak_kit.h"
#include "core/lkallocgate.h"
#include "core/lkbitmap.h"
#include "core/lkfilebuffer.h"
#include "core/lkprocutils.h"
#include "io/lkfileformats.h"
#include "io/lkformatrow.h"
#include "io/lkmio.h"
#include "io/lkparams.h"
#include "io/lumerakio.h"
#include "platform/classes.h"
#include "views/lumerakmview.h"

namespace {

// A memory stream that counts the bytes read from it.
class CountingStream : public TMemoryStream {
 public:
  Int64 BytesRead = 0;
  Integer Read(void* Buffer, Integer Count) override {
    const Integer got = TMemoryStream::Read(Buffer, Count);
    BytesRead += got;
    return got;
  }
};

class MioPages : public testing::Test {
 protected:
  void SetUp() override {
    LKInstallDefaultLZW();
    form_.resize(500, 400);
    LKIOModuleStart();
    DefTEMPPATH = tmp_.path.string() + "/";
    view_ = NewView();
    mio_ = view_->GetLumerakMIO();
  }
  void TearDown() override {
    for (TLumerakMView* v : views_) delete v;
    DefTEMPPATH.clear();
  }
  TLumerakMView* NewView() {
    auto* v = new TLumerakMView();
    v->SetParentWindow(&form_);
    v->SetBounds(0, 0, 440, 330);
    views_.push_back(v);
    return v;
  }
  QWidget form_;
  filekit::TempDir out_{"mio_pages_out"};
  filekit::TempDir tmp_{"mio_pages_tmp"};
  std::vector<TLumerakMView*> views_;
  TLumerakMView* view_ = nullptr;
  TLumerakMIO* mio_ = nullptr;
};

// One frame of an animation the test writes.
struct PageFrame {
  Integer W, H, X, Y;
  TLKGIFAction Disposal;
  bool Holes;  // every third pixel transparent
  Integer Delay;  // hundredths of a second
};

// Writes Frames as an animated GIF through a view of their own.
void WriteAnimation(TLumerakMView& View, const std::vector<PageFrame>& Frames, Integer Screen, const String& File) {
  TLumerakMIO* mio = View.GetLumerakMIO();
  for (size_t i = 0; i < Frames.size(); ++i) {
    const PageFrame& f = Frames[i];
    TLKBitmap b(f.W, f.H, lk24RGB);
    for (Integer y = 0; y < f.H; ++y)
      for (Integer x = 0; x < f.W; ++x) {
        TRGB* px = static_cast<TRGB*>(b.GetScanLine(y)) + x;
        *px = TRGB{Byte(40 * i + 3 * x), Byte(200 - 9 * y), Byte(17 * i)};
      }
    if (f.Holes) {
      TLKBitmap* a = b.GetAlphaChannel();
      for (Integer y = 0; y < f.H; ++y)
        for (Integer x = 0; x < f.W; ++x) static_cast<Byte*>(a->GetScanLine(y))[x] = (x + y) % 3 == 0 ? 0 : 255;
      a->SetFull(false);
    }
    const Integer idx = View.AppendImage();
    View.SetLKBitmap(idx, &b);
    View.SetImageDelayTime(idx, f.Delay * 10);
    TIOParamsVals* p = mio->GetParams(idx);
    p->GIF_XPOS = f.X;
    p->GIF_YPOS = f.Y;
    p->GIF_WINWIDTH = p->GIF_WINHEIGHT = Screen;
    p->GIF_Disposal = f.Disposal;
    p->GIF_CommentLines.Clear();
    if (i == 0) p->GIF_CommentLines.Add("made by the test");
  }
  mio->SaveToFile(File);
  ASSERT_FALSE(mio->GetAborted()) << mio->GetAbortReason();
}

// Writes Pages TIFF pages of their own sizes (and so their own strips).
void WritePages(TLumerakMView& View, Integer Pages, const String& File) {
  for (Integer i = 0; i < Pages; ++i) {
    TLKBitmap b(10 + i, 7 + 2 * i, lk24RGB);
    b.Fill(0x010203 * (10 * i + 5));
    View.SetLKBitmap(View.AppendImage(), &b);
  }
  View.GetLumerakMIO()->SaveToFile(File);
  ASSERT_FALSE(View.GetLumerakMIO()->GetAborted());
}

// Writes an icon of Images; false when the writer failed.
bool SaveIcon(const String& File, const std::vector<TLKIconImage>& Images) {
  TFileStream f(File, fmCreate);
  std::atomic<bool> failed{false};
  TProgressRec pr;
  pr.AbortFlag = &failed;
  ICOWriteStream2(&f, Images, pr);
  return !failed.load();
}

// Writes an icon of an image of each depth (1, 4, 8, 24 bits, and 32 with
// transparency), each of its own size; returns the number of images.
Integer WriteIconDepths(const String& File) {
  const Integer depths[][2] = {{1, 1}, {1, 4}, {1, 8}, {3, 8}, {4, 8}};
  std::vector<TLKBitmap> pictures(std::size(depths));
  std::vector<TIOParamsVals> params(std::size(depths));
  std::vector<TLKIconImage> images;
  for (size_t i = 0; i < std::size(depths); ++i) {
    const Integer side = 12 + 7 * Integer(i);
    TLKBitmap& b = pictures[i];
    b.Allocate(side, side, lk24RGB);
    for (Integer y = 0; y < side; ++y)
      for (Integer x = 0; x < side; ++x)
        static_cast<TRGB*>(b.GetScanLine(y))[x] = TRGB{Byte(9 * x), Byte(255 - 11 * y), Byte(50 * i)};
    if (depths[i][0] == 4) {
      TLKBitmap* a = b.GetAlphaChannel();
      for (Integer y = 0; y < side; ++y)
        for (Integer x = 0; x < side; ++x) static_cast<Byte*>(a->GetScanLine(y))[x] = Byte((x * y) % 5 ? 255 : 0);
      a->SetFull(false);
    }
    params[i].SAMPLESPERPIXEL = depths[i][0];
    params[i].BITSPERSAMPLE = depths[i][1];
    images.push_back({&b, &params[i]});
  }
  EXPECT_TRUE(SaveIcon(File, images));
  return Integer(images.size());
}

// Whether two pictures hold the same pixels and alpha.
::testing::AssertionResult SamePicture(TLKBitmap& A, TLKBitmap& B) {
  if (A.GetWidth() != B.GetWidth() || A.GetHeight() != B.GetHeight() || A.GetPixelFormat() != B.GetPixelFormat())
    return ::testing::AssertionFailure() << A.GetWidth() << "x" << A.GetHeight() << " against " << B.GetWidth() << "x"
                                         << B.GetHeight();
  // The pixels' own bits: a row's padding (and the bits past a bilevel
  // row's last pixel) hold whatever the allocation held.
  const size_t bits = size_t(A.GetWidth()) * size_t(A.GetBitCount());
  const size_t whole = bits / 8;
  const Byte last = Byte(0xFF00 >> (bits % 8));
  for (Integer y = 0; y < A.GetHeight(); ++y) {
    const auto* a = static_cast<const Byte*>(A.GetScanLine(y));
    const auto* b = static_cast<const Byte*>(B.GetScanLine(y));
    if (std::memcmp(a, b, whole) != 0 || (bits % 8 != 0 && ((a[whole] ^ b[whole]) & last) != 0))
      return ::testing::AssertionFailure() << "row " << y << " differs";
  }
  if (A.GetHasAlphaChannel() != B.GetHasAlphaChannel()) return ::testing::AssertionFailure() << "alpha channel";
  if (A.GetHasAlphaChannel())
    for (Integer y = 0; y < A.GetHeight(); ++y)
      if (std::memcmp(A.GetAlphaChannel()->GetScanLine(y), B.GetAlphaChannel()->GetScanLine(y), size_t(A.GetWidth())))
        return ::testing::AssertionFailure() << "alpha row " << y << " differs";
  return ::testing::AssertionSuccess();
}

// A file of pages is read from its start to its end once to count them
// and once to read them, not from its start again for every page.
TEST_F(MioPages, AFileOfPagesIsReadOnceNotOncePerPage) {
  for (const char* name : {"noise.gif", "noise.tif", "noise.ico"}) {
    SCOPED_TRACE(name);
    TLumerakMView* writer = NewView();
    for (Integer i = 0; i < 80; ++i) {
      TLKBitmap b(48, 48, lk24RGB);
      for (Integer y = 0; y < 48; ++y)
        for (Integer x = 0; x < 144; ++x) static_cast<Byte*>(b.GetScanLine(y))[x] = Byte((x * 7919 + y * 104729 + i * 31) >> 3);
      writer->SetLKBitmap(writer->AppendImage(), &b);
    }
    const String file = out_ / name;
    if (std::string(name) == "noise.ico") {
      // An icon of 80 images, one a picture.
      std::vector<TLKBitmap> pictures(80);
      std::vector<TLKIconImage> images;
      for (Integer i = 0; i < 80; ++i) {
        writer->CopyToLKBitmap(i, &pictures[size_t(i)]);
        images.push_back({&pictures[size_t(i)], nullptr});
      }
      ASSERT_TRUE(SaveIcon(file, images));
    } else {
      writer->GetLumerakMIO()->SaveToFile(file);
      ASSERT_FALSE(writer->GetLumerakMIO()->GetAborted());
    }
    CountingStream s;
    {
      TFileStream f(file, fmOpenRead);
      s.CopyFrom(&f, 0);
    }
    ASSERT_GT(s.Size(), 2 * 65536);  // more than the buffer holds
    s.SetPosition(0);
    TLumerakMView* view = NewView();
    if (std::string(name) == "noise.gif")
      view->GetLumerakMIO()->LoadFromStreamGIF(&s);
    else if (std::string(name) == "noise.tif")
      view->GetLumerakMIO()->LoadFromStreamTIFF(&s);
    else
      view->GetLumerakMIO()->LoadFromStreamICO(&s);
    ASSERT_FALSE(view->GetLumerakMIO()->GetAborted()) << view->GetLumerakMIO()->GetAbortReason();
    ASSERT_EQ(view->GetImageCount(), 80);
    // Twice the file, and per page a window the GIF decoder reads ahead;
    // reading from the start for every page took hundreds of times more.
    EXPECT_LE(s.BytesRead, 3 * s.Size() + 80 * 2 * 65536);
  }
}

// Every page the component stores is what loading that page alone gives
// (for an animation: the frames up to it composed with their disposals),
// with the same record.
TEST_F(MioPages, EveryPageIsWhatLoadingItAloneGives) {
  const std::vector<PageFrame> frames = {
      {20, 16, 0, 0, ioGIF_None, false, 5},        {8, 8, 4, 3, ioGIF_RestorePrev, true, 0},
      {12, 6, 10, 9, ioGIF_DrawBackground, true, 7}, {6, 6, 2, 2, ioGIF_DontRemove, false, 0},
      {9, 9, 14, 1, ioGIF_RestorePrev, false, 3},  {5, 12, 0, 7, ioGIF_DrawBackground, true, 2},
      {24, 20, 0, 0, ioGIF_None, true, 4},  // wider than the screen: it grows
  };
  const String gif = out_ / "anim.gif", tif = out_ / "pages.tif", ico = out_ / "sizes.ico";
  WriteAnimation(*NewView(), frames, 22, gif);
  WritePages(*NewView(), 6, tif);
  const Integer icons = WriteIconDepths(ico);
  for (const String& file : {gif, tif, ico}) {
    SCOPED_TRACE(file);
    const bool isGif = file == gif;
    const Integer n = isGif ? Integer(frames.size()) : file == tif ? 6 : icons;
    TLumerakMView* view = NewView();
    TLumerakMIO* mio = view->GetLumerakMIO();
    mio->LoadFromFile(file);
    ASSERT_FALSE(mio->GetAborted()) << mio->GetAbortReason();
    ASSERT_EQ(view->GetImageCount(), n);
    Integer lastDelay = 100;
    for (Integer i = 0; i < n; ++i) {
      SCOPED_TRACE("page " + std::to_string(i));
      TLumerakIO io;
      TLKBitmap alone;
      io.SetAttachedLKBitmap(&alone);
      io.GetIOParams()->SetImageIndex(i);
      io.LoadFromFile(file);
      io.SetAttachedLKBitmap(nullptr);
      ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
      TLKBitmap stored;
      view->CopyToLKBitmap(i, &stored);
      EXPECT_TRUE(SamePicture(stored, alone));
      const TIOParamsVals* rec = mio->GetParams(i);
      const TIOParamsVals* own = io.GetIOParams();
      EXPECT_EQ(rec->WIDTH, own->WIDTH);
      EXPECT_EQ(rec->HEIGHT, own->HEIGHT);
      EXPECT_EQ(rec->BITSPERSAMPLE, own->BITSPERSAMPLE);
      EXPECT_EQ(rec->DPIX, own->DPIX);
      EXPECT_EQ(rec->IMAGECOUNT, file == ico ? own->IMAGECOUNT : n);
      EXPECT_EQ(rec->GIF_IMAGEINDEX, i);
      if (isGif) {
        EXPECT_EQ(rec->GIF_DELAYTIME, own->GIF_DELAYTIME);
        EXPECT_EQ(rec->GIF_TRANSPARENT, own->GIF_TRANSPARENT);
        EXPECT_EQ(rec->GIF_Disposal, ioGIF_DrawBackground);
        EXPECT_EQ(rec->GIF_XPOS, 0);
        // The file's comment, once.
        ASSERT_EQ(rec->GIF_CommentLines.GetCount(), 1);
        EXPECT_EQ(rec->GIF_CommentLines.Get(0), "made by the test");
        if (own->GIF_DELAYTIME > 0) lastDelay = own->GIF_DELAYTIME * 10;
        EXPECT_EQ(view->GetImageDelayTime(i), lastDelay);
      } else {
        EXPECT_EQ(rec->TIFF_COMPRESSION, own->TIFF_COMPRESSION);
        EXPECT_EQ(view->GetImageDelayTime(i), 100);
      }
      if (file == ico) {
        // Every image's record lists the sizes and depths of the directory.
        for (Integer k = 0; k < n; ++k) {
          EXPECT_EQ(rec->ICO_PageSizes[k].cx, own->ICO_PageSizes[k].cx);
          EXPECT_EQ(rec->ICO_PageBitCounts[k], own->ICO_PageBitCounts[k]);
        }
        EXPECT_EQ(rec->SAMPLESPERPIXEL, own->SAMPLESPERPIXEL);
      }
    }
  }
}

// Pages go in from the selected entry onwards (after the last entry when
// nothing is selected), ahead of the entries there. Each record's image
// index is its entry's, each frame plays for its own delay or, without
// one, for the delay before it (100 ms for the first), and each entry's
// background is the file's background colour. A name whose folder holds a
// dot is known by its own extension.
TEST_F(MioPages, PagesGoInFromTheSelectedEntryWithTheirIndexesDelaysAndBackground) {
  const std::vector<PageFrame> frames = {{10, 6, 0, 0, ioGIF_None, false, 0},
                                         {4, 4, 1, 1, ioGIF_None, false, 5},
                                         {4, 4, 2, 1, ioGIF_None, false, 1},
                                         {4, 4, 3, 0, ioGIF_None, false, 0}};
  const std::vector<Integer> delays = {100, 50, 10, 10};
  std::filesystem::create_directories(out_.path / "v1.0");
  const String gif = out_ / "v1.0/anim.gif";
  WriteAnimation(*NewView(), frames, 12, gif);
  for (const Integer selected : {-1, 0, 1}) {
    SCOPED_TRACE("selected " + std::to_string(selected));
    TLumerakMView* view = NewView();
    for (Integer i = 0; i < 2; ++i) {
      TLKBitmap b(24 + i, 24, lk24RGB);
      view->SetLKBitmap(view->AppendImage(), &b);
    }
    if (selected < 0)
      view->Deselect();
    else
      view->SetSelectedItem(selected);
    TLumerakMIO* mio = view->GetLumerakMIO();
    mio->LoadFromFile(gif);
    ASSERT_FALSE(mio->GetAborted()) << mio->GetAbortReason();
    ASSERT_EQ(view->GetImageCount(), 6);
    const Integer at = selected < 0 ? 2 : selected;
    for (Integer i = 0; i < 6; ++i) {
      SCOPED_TRACE("entry " + std::to_string(i));
      TLKBitmap stored;
      view->CopyToLKBitmap(i, &stored);
      const bool page = i >= at && i < at + 4;
      if (!page) {
        // The entries that were there, in their order.
        EXPECT_EQ(stored.GetWidth(), i < at ? 24 + i : 24 + i - 4);
        continue;
      }
      EXPECT_EQ(stored.GetWidth(), 12);
      const TIOParamsVals* rec = mio->GetParams(i);
      EXPECT_EQ(rec->GIF_IMAGEINDEX, i);
      EXPECT_EQ(view->GetImageDelayTime(i), delays[size_t(i - at)]);
      EXPECT_EQ(view->GetImageBackground(i), TRGB2TColor(rec->GIF_BACKGROUND));
    }
  }
}

// A GIF of one frame is stored as read: its record keeps the frame's place
// and disposal.
TEST_F(MioPages, AOneFrameGIFKeepsItsPlaceAndDisposal) {
  const String gif = out_ / "one.gif";
  WriteAnimation(*NewView(), {{6, 4, 2, 3, ioGIF_DontRemove, false, 4}}, 12, gif);
  mio_->LoadFromFile(gif);
  ASSERT_FALSE(mio_->GetAborted()) << mio_->GetAbortReason();
  ASSERT_EQ(view_->GetImageCount(), 1);
  const TIOParamsVals* rec = mio_->GetParams(0);
  EXPECT_EQ(rec->GIF_XPOS, 2);
  EXPECT_EQ(rec->GIF_YPOS, 3);
  EXPECT_EQ(rec->GIF_Disposal, ioGIF_DontRemove);
  EXPECT_EQ(view_->GetImageDelayTime(0), 40);
}

// ---------------------------------------------------------------------------
// Files whose pages decode to far more than the file holds

void PagePut16(std::vector<Byte>& F, Integer V) {
  F.push_back(Byte(V));
  F.push_back(Byte(V >> 8));
}
void PagePut32(std::vector<Byte>& F, Int64 V) {
  for (int i = 0; i < 4; ++i) F.push_back(Byte(V >> (8 * i)));
}

std::vector<Byte> Deflated(size_t Zeros) {
  std::vector<Byte> raw(Zeros, 0), out;
  ZCompress(raw.data(), Integer(raw.size()), out, zcMax);
  return out;
}

// LZW data of Bytes zero bytes, as the writer codes them.
std::vector<Byte> LzwZeros(size_t Bytes) {
  const std::vector<Byte> raw(Bytes, 0);
  TMemoryStream out;
  std::intptr_t state = 0;
  TIFFLZWCompress(raw.data(), Integer(raw.size()), &out, state);
  TIFFLZWCompress(nullptr, 0, &out, state);
  const auto* b = static_cast<const Byte*>(out.GetMemory());
  return std::vector<Byte>(b, b + out.GetSize());
}

// A two-dimensional fax strip of Rows white rows: each a single bit (a
// white row under a white row).
std::vector<Byte> BlankFaxRows(Integer Rows) {
  std::vector<Byte> f(size_t(Rows + 7) / 8, 0xFF);
  if (Rows % 8) f.back() = Byte(0xFF << (8 - Rows % 8));
  return f;
}

// A little-endian TIFF of Pages pages of W x H, one sample of Bits bits
// coded with Compression (grey Deflate by default), whose one strip (or,
// with TW > 0, one TW x TL tile) each is the same block of data, written
// once.
std::vector<Byte> SharedBlockTIFF(Integer Pages, Integer W, Integer H, const std::vector<Byte>& Block, Integer TW = 0,
                                  Integer TL = 0, Integer Bits = 8, Integer Compression = 8) {
  std::vector<Byte> f = {'I', 'I', 42, 0};
  const Int64 blockAt = 8;
  PagePut32(f, blockAt + Int64(Block.size()));
  f.insert(f.end(), Block.begin(), Block.end());
  for (Integer p = 0; p < Pages; ++p) {
    std::vector<std::pair<Integer, Int64>> tags = {{256, W}, {257, H}, {258, Bits}, {259, Compression},
                                                   {262, 1}, {277, 1}};
    if (TW > 0) {
      tags.insert(tags.end(), {{322, TW}, {323, TL}, {324, blockAt}, {325, Int64(Block.size())}});
    } else {
      tags.insert(tags.end(), {{273, blockAt}, {278, H}, {279, Int64(Block.size())}});
    }
    std::sort(tags.begin(), tags.end());
    const Int64 here = Int64(f.size());
    PagePut16(f, Integer(tags.size()));
    for (const auto& [tag, value] : tags) {
      PagePut16(f, tag);
      PagePut16(f, 4);  // LONG
      PagePut32(f, 1);
      PagePut32(f, value);
    }
    PagePut32(f, p + 1 < Pages ? here + 2 + 12 * Int64(tags.size()) + 4 : 0);
  }
  return f;
}

// An animation of Frames one-pixel frames on a Screen x Screen screen.
std::vector<Byte> TinyFramesGIF(Integer Frames, Integer Screen) {
  std::vector<Byte> f = {'G', 'I', 'F', '8', '9', 'a'};
  PagePut16(f, Screen);
  PagePut16(f, Screen);
  f.insert(f.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255});
  for (Integer i = 0; i < Frames; ++i) {
    f.insert(f.end(), {0x21, 0xF9, 4, 0, 1, 0, 0, 0});
    f.push_back(0x2C);
    PagePut16(f, i % Screen);
    PagePut16(f, i / Screen % Screen);
    PagePut16(f, 1);
    PagePut16(f, 1);
    // Code size 2: clear, index 1, end in 3-bit codes.
    f.insert(f.end(), {0, 2, 2, 0x4C, 0x01, 0});
  }
  f.push_back(0x3B);
  return f;
}

// An icon whose Images directory entries all name the same Side x Side
// 24-bit image, stored once.
std::vector<Byte> SharedImageICO(Integer Images, Integer Side = 64) {
  const Integer kSide = Side, kColourBytes = kSide * ((kSide * 3 + 3) / 4 * 4), kMaskBytes = (kSide + 31) / 32 * 4 * kSide;
  std::vector<Byte> f;
  PagePut16(f, 0);
  PagePut16(f, 1);
  PagePut16(f, Images);
  const Int64 imageAt = 6 + 16 * Int64(Images);
  for (Integer i = 0; i < Images; ++i) {
    f.insert(f.end(), {Byte(kSide), Byte(kSide), 0, 0});
    PagePut16(f, 1);
    PagePut16(f, 24);
    PagePut32(f, 40 + kColourBytes + kMaskBytes);
    PagePut32(f, imageAt);
  }
  PagePut32(f, 40);
  PagePut32(f, kSide);
  PagePut32(f, 2 * kSide);
  PagePut16(f, 1);
  PagePut16(f, 24);
  for (int i = 0; i < 6; ++i) PagePut32(f, 0);
  f.resize(f.size() + kColourBytes + kMaskBytes, 0x40);
  return f;
}

// A multipage PCX whose Pages page offsets all name the same 64 x 64 page,
// stored once.
std::vector<Byte> SharedPageDCX(Integer Pages) {
  TLumerakIO io;
  io.GetLKBitmap()->Allocate(64, 64, lk24RGB);
  io.GetLKBitmap()->Fill(0x336699);
  TMemoryStream pcx;
  io.SaveToStreamPCX(&pcx);
  std::vector<Byte> f;
  PagePut32(f, 0x3ADE68B1);
  const Int64 pageAt = 4 + 4 * (Int64(Pages) + 1);
  for (Integer i = 0; i < Pages; ++i) PagePut32(f, pageAt);
  PagePut32(f, 0);
  const auto* b = static_cast<const Byte*>(pcx.Memory());
  f.insert(f.end(), b, b + pcx.Size());
  return f;
}

// Bytes of the files in Dir and its folders.
Int64 FolderBytes(const std::filesystem::path& Dir) {
  Int64 n = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(Dir))
    if (e.is_regular_file()) n += Int64(e.file_size());
  return n;
}

// What a load of a file of pages that share one block of data, or whose
// small frames each make a whole screen, takes. Where the pages' headers
// tell what they would take together (TIFF directories, GIF frame places),
// a file that cannot hold or may not fill that much is refused before any
// page is decoded; otherwise after the pages it can pay for (those stay),
// with the reason. Either way quickly, and with little allocated or
// written to temporary files, where loading the pages it could pay for
// filled gigabytes.
TEST_F(MioPages, PagesTogetherDecodeToNoMoreThanTheFileHolds) {
  struct Case {
    const char* Name;
    const char* Ext;
    std::vector<Byte> File;
    Integer Pages;
    Integer AtLeast, AtMost;  // pages that stay
    const char* Why;          // in the reason; null: the file loads whole
  };
  // 1000 x 1000 bytes from about 1 KB of Deflate data: each page alone
  // fits in the file; 64 of them do not.
  const std::vector<Byte> page = Deflated(1000 * 1000);
  // A 1 x 1 page whose one tile decodes 4 MiB of rows.
  const std::vector<Byte> tile = Deflated(size_t(1) << 22);
  // A blank fax page of 65,535 rows codes in 8 KB: 1000 such pages in about
  // 120 KB would be 537 MB each a bit a pixel. A grey page of 4000 x 4000
  // codes in 13 KB of LZW and is read as 48 MB of 24-bit pixels.
  const std::vector<Byte> fax = BlankFaxRows(65535), shortFax = BlankFaxRows(800), grey = LzwZeros(4000 * 4000);
  Case cases[] = {
      {"strips", ".tif", SharedBlockTIFF(64, 1000, 1000, page), 64, 0, 0, "the input holds"},
      {"tiles", ".tif", SharedBlockTIFF(200, 1, 1, tile, 1 << 22, 1), 200, 1, 16, "file"},
      {"fax pages", ".tif", SharedBlockTIFF(1000, 65535, 65535, fax, 0, 0, 1, 4), 1000, 0, 0, "the input holds"},
      {"grey pages", ".tif", SharedBlockTIFF(1000, 4000, 4000, grey, 0, 0, 8, 5), 1000, 0, 0, "the input holds"},
      // Pages whose strips the file pays for, 6.5 MB each: 60 of them
      // from 7 KB fill more than any file that small may.
      {"wide fax pages", ".tif", SharedBlockTIFF(60, 65535, 800, shortFax, 0, 0, 1, 4), 60, 0, 0, "may fill"},
      {"fax pages it pays for", ".tif", SharedBlockTIFF(40, 4096, 800, shortFax, 0, 0, 1, 4), 40, 40, 40, nullptr},
      {"screens", ".gif", TinyFramesGIF(120, 500), 120, 0, 0, "can paint"},
      {"huge screens", ".gif", TinyFramesGIF(2000, 8000), 2000, 0, 0, "can paint"},
      // Pages read each on its own: an icon's images, a multipage PCX's pages.
      {"icon images", ".ico", SharedImageICO(200), 200, 1, 2, "file"},
      {"pcx pages", ".dcx", SharedPageDCX(300), 300, 1, 8, "file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const String file = out_ / (std::string(c.Name) + c.Ext);
    filekit::SaveFile(file, c.File);
    TLumerakMView* view = NewView();
    TLumerakMIO* mio = view->GetLumerakMIO();
    const Int64 allowedBefore = LKAllowedBytes();
    const auto start = std::chrono::steady_clock::now();
    mio->LoadFromFile(file);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const Int64 allowed = LKAllowedBytes() - allowedBefore;
    EXPECT_EQ(mio->GetAborted(), c.Why != nullptr) << mio->GetAbortReason();
    if (c.Why) EXPECT_NE(mio->GetAbortReason().find(c.Why), String::npos) << mio->GetAbortReason();
    EXPECT_GE(view->GetImageCount(), c.AtLeast);
    EXPECT_LE(view->GetImageCount(), c.AtMost);
    // Refused at once: nothing was let allocate.
    if (c.AtMost == 0) EXPECT_LT(allowed, Int64(1) << 20) << allowed;
    EXPECT_LT(FolderBytes(tmp_.path), Int64(64) << 20);
    EXPECT_LT(s, peakkit::TimeBound(10.0));
  }
  // Each page alone still loads.
  TLumerakIO io;
  TLKBitmap one;
  io.SetAttachedLKBitmap(&one);
  io.GetIOParams()->SetImageIndex(63);
  io.LoadFromFile(out_ / "strips.tif");
  EXPECT_FALSE(io.GetAborted()) << io.GetAbortReason();
  EXPECT_EQ(one.GetWidth(), 1000);
  io.SetAttachedLKBitmap(nullptr);
}

// An icon's images read one after another through the format's page
// source, as the multi-image load reads them, read the file about once:
// the directory once and each image from its place, where reading the
// whole file for every image read it as many times as it has images. Each
// image is what the read job gives for its index.
TEST_F(MioPages, IconImagesAreReadFromTheirPlaces) {
  const TLKFormatRow& row = *LKFormatRowOf(lkftICO);
  const String file = out_ / "pages.ico";
  const Integer images = WriteIconDepths(file);
  struct Case {
    const char* Name;
    std::vector<Byte> File;
    Integer Images;
  };
  // Many entries at one image, behind a megabyte the images do not use.
  std::vector<Byte> shared = SharedImageICO(400, 2);
  shared.resize(shared.size() + (size_t(1) << 20), 0x5A);
  Case cases[] = {{"depths", filekit::LoadFile(file), images}, {"shared", shared, 400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    CountingStream s;
    s.WriteBuffer(c.File.data(), Integer(c.File.size()));
    s.SetPosition(0);
    ASSERT_NE(row.Pages->ReadPages, nullptr);
    std::unique_ptr<TLKPageSource> source = row.Pages->ReadPages(s);
    ASSERT_EQ(source->Count(), c.Images);
    s.BytesRead = 0;
    for (Integer i = 0; i < c.Images; ++i) {
      SCOPED_TRACE(i);
      std::atomic<bool> abort{false};
      TProgressRec pr;
      pr.AbortFlag = &abort;
      TIOParamsVals p(nullptr);
      TLKBitmap b;
      TLKFormatJob job(row, s, &b, p, pr, false);
      source->ReadNext(job);
      delete job.Mask;
      ASSERT_FALSE(abort.load());
      if (i < 8) {
        TLumerakIO alone;
        TLKBitmap one;
        alone.SetAttachedLKBitmap(&one);
        alone.GetIOParams()->SetImageIndex(i);
        TMemoryStream copy;
        copy.WriteBuffer(c.File.data(), Integer(c.File.size()));
        copy.SetPosition(0);
        alone.LoadFromStreamFormat(&copy, lkftICO);
        alone.SetAttachedLKBitmap(nullptr);
        one.RemoveAlphaChannel();
        EXPECT_TRUE(SamePicture(b, one));
      }
    }
    EXPECT_LE(s.BytesRead, 2 * Int64(c.File.size())) << "the file holds " << c.File.size() << " bytes";
  }
}

}  // namespace
