// The graphic classes over the I/O component: form-file round trips for
// every format with a writer, the picture object's table after
// LKRegisterFormats, copies from class-library bitmaps, the clipboard form
// and refused files.
#include "io/lkgraphicbase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <typeindex>

#include "io/io_kit.h"
#include "io/lkformatrow.h"
#include "platform/clipboard.h"
#include "platform/sysutils.h"

namespace {

// The class a picture object holds (typeid of an expression with no call in it).
std::type_index ClassOf(const TGraphic* G) { return typeid(*G); }

/// A w x h 24-bit picture whose pixels tell their position.
void GraphicPaint(TLKBitmap* B, Integer W, Integer H) {
  B->Allocate(W, H, lk24RGB);
  for (Integer y = 0; y < H; ++y) {
    auto* row = static_cast<Byte*>(B->GetScanLine(y));
    for (Integer x = 0; x < W; ++x) {
      row[3 * x] = Byte(x * 20);
      row[3 * x + 1] = Byte(y * 30);
      row[3 * x + 2] = Byte(100 + x + y);
    }
  }
}

int GraphicMaxDifference(TLKBitmap* A, TLKBitmap* B) {
  int worst = 0;
  for (Integer y = 0; y < A->GetHeight(); ++y) {
    auto* a = static_cast<Byte*>(A->GetScanLine(y));
    std::vector<Byte> rowA(a, a + 3 * A->GetWidth());
    auto* b = static_cast<Byte*>(B->GetScanLine(y));
    for (Integer i = 0; i < 3 * A->GetWidth(); ++i) worst = std::max(worst, std::abs(int(rowA[i]) - int(b[i])));
  }
  return worst;
}

struct RoundTripCase {
  const char* Name;
  std::function<std::unique_ptr<TLKGraphicBase>()> Make;
  Integer FileType;
  int Tolerance;  // lossy formats
};

// Loading and saving start the format registry on first use; each test ends
// it again so later tests find the process as it was.
class LKGraphicBaseTest : public ::testing::Test {
  iokit::FreshRegistry registry_;
};

}  // namespace

TEST_F(LKGraphicBaseTest, FormFileRoundTripOfEveryWritableFormat) {
  const RoundTripCase cases[] = {
      {"TIFF", [] { return std::make_unique<TLKTIFFImage>(); }, 1, 0},
      {"JPEG", [] { return std::make_unique<TLKJpegImage>(); }, 3, 40},
      {"PCX", [] { return std::make_unique<TLKPCXImage>(); }, 4, 0},
      {"BMP", [] { return std::make_unique<TLKBMPImage>(); }, 5, 0},
      {"PNG", [] { return std::make_unique<TLKPNGImage>(); }, 8, 0},
      {"TGA", [] { return std::make_unique<TLKTGAImage>(); }, 11, 0},
      {"PXM", [] { return std::make_unique<TLKPXMImage>(); }, 12, 0},
      {"PSD", [] { return std::make_unique<TLKPSDImage>(); }, 24, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto g = c.Make();
    EXPECT_EQ(g->GetFileType(), c.FileType);
    GraphicPaint(g->GetLKBitmap(), 7, 5);
    TMemoryStream form;
    g->WriteData(&form);
    // The count ahead of the picture is the picture's byte count.
    form.SetPosition(0);
    Byte le[4];
    form.ReadBuffer(le, 4);
    EXPECT_EQ(Int64(le[0] | le[1] << 8 | le[2] << 16 | le[3] << 24), form.GetSize() - 4);
    form.SetPosition(0);
    auto back = c.Make();
    back->ReadData(&form);
    ASSERT_EQ(back->GetWidth(), 7);
    ASSERT_EQ(back->GetHeight(), 5);
    TLKBitmap copy;
    copy.Assign(back->GetLKBitmap());
    if (copy.GetPixelFormat() != lk24RGB) copy.SetPixelFormat(lk24RGB);
    EXPECT_LE(GraphicMaxDifference(g->GetLKBitmap(), &copy), c.Tolerance);
  }
}

TEST_F(LKGraphicBaseTest, NewGraphicIsNeverEmptyAndReadDataSkipsAZeroCount) {
  TLKJpegImage g;
  EXPECT_FALSE(g.GetEmpty());
  EXPECT_EQ(g.GetWidth(), 0);
  TLKGraphicBase base;
  EXPECT_EQ(base.GetFileType(), 0);
  const Byte zero[4] = {0, 0, 0, 0};
  TMemoryStream s;
  s.WriteBuffer(zero, 4);
  s.SetPosition(0);
  g.ReadData(&s);
  EXPECT_EQ(g.GetWidth(), 0);
}

TEST_F(LKGraphicBaseTest, RefusedFileRaisesAndKeepsThePicture) {
  TLKPNGImage g;
  GraphicPaint(g.GetLKBitmap(), 4, 3);
  int changes = 0;
  g.OnChange = [&](TObject*) { ++changes; };
  TMemoryStream junk;
  const char text[] = "this is not a PNG file at all";
  junk.WriteBuffer(text, sizeof text);
  junk.SetPosition(0);
  EXPECT_THROW(g.LoadFromStream(&junk), EInvalidGraphic);
  EXPECT_EQ(g.GetWidth(), 4);
  EXPECT_EQ(g.GetHeight(), 3);
  EXPECT_EQ(changes, 0);
  // The I/O component still works on the graphic's own picture afterwards.
  TMemoryStream out;
  g.SaveToStream(&out);
  out.SetPosition(0);
  TLKPNGImage back;
  back.LoadFromStream(&out);
  EXPECT_EQ(back.GetWidth(), 4);
}

TEST_F(LKGraphicBaseTest, AssignFromBitmapsAndGraphics) {
  TBitmap deep(6, 2, pf32bit);
  TLKTGAImage g;
  g.Assign(&deep);
  // The class library's bitmap itself is converted first.
  EXPECT_EQ(deep.GetPixelFormat(), pf24bit);
  EXPECT_EQ(g.GetWidth(), 6);
  EXPECT_EQ(g.GetLKBitmap()->GetPixelFormat(), lk24RGB);

  TBitmap mono(9, 3, pf1bit);
  g.Assign(&mono);
  EXPECT_EQ(mono.GetPixelFormat(), pf1bit);
  EXPECT_EQ(g.GetWidth(), 9);

  TLKPNGImage other;
  other.Assign(&g);
  EXPECT_EQ(other.GetWidth(), 9);
  EXPECT_EQ(other.GetHeight(), 3);
  EXPECT_THROW(other.Assign(nullptr), EConvertError);
  TPicture pic;
  EXPECT_THROW(other.Assign(&pic), EConvertError);
}

// Draw puts the picture at the rectangle's top-left corner at the
// rectangle's size: 1:1 it lands pixel for pixel, leaving the rest of the
// canvas; twice as large each pixel covers a 2 x 2 block.
TEST_F(LKGraphicBaseTest, DrawPlacesThePictureInTheRectangle) {
  TLKTGAImage g;
  GraphicPaint(g.GetLKBitmap(), 4, 3);
  const auto pixel = [](TBitmap& page, Integer x, Integer y) {
    const Byte* p = page.ScanLine(y) + 3 * x;
    return std::vector<Byte>(p, p + 3);
  };
  const auto source = [&g](Integer x, Integer y) {
    const Byte* p = static_cast<const Byte*>(g.GetLKBitmap()->GetScanLine(y)) + 3 * x;
    return std::vector<Byte>(p, p + 3);
  };
  const std::vector<Byte> white{255, 255, 255};
  for (const Integer scale : {1, 2}) {
    SCOPED_TRACE(scale);
    TBitmap page(12, 9, pf24bit);
    for (Integer y = 0; y < 9; ++y) std::memset(page.ScanLine(y), 0xFF, static_cast<size_t>(page.RowBytes()));
    g.Draw(page.GetCanvas(), TRect{2, 1, 2 + 4 * scale, 1 + 3 * scale});
    for (Integer y = 0; y < 9; ++y)
      for (Integer x = 0; x < 12; ++x) {
        const Integer sx = (x - 2) / scale, sy = (y - 1) / scale;
        const bool inside = x >= 2 && y >= 1 && sx < 4 && sy < 3;
        EXPECT_EQ(pixel(page, x, y), inside ? source(sx, sy) : white) << x << "," << y;
      }
  }
}

TEST_F(LKGraphicBaseTest, ClipboardFormIsAPackedDIB) {
  TLKJpegImage g;
  GraphicPaint(g.GetLKBitmap(), 5, 4);
  Word format = 0;
  std::vector<Byte> dib;
  g.SaveToClipboardFormat(format, dib);
  EXPECT_EQ(format, CF_DIB);
  ASSERT_GE(dib.size(), 40u);

  TLKPNGImage other;
  other.LoadFromClipboardFormat(CF_BITMAP, dib);
  EXPECT_EQ(other.GetWidth(), 0);
  other.LoadFromClipboardFormat(CF_DIB, dib);
  EXPECT_EQ(other.GetWidth(), 5);
  EXPECT_EQ(other.GetHeight(), 4);
  EXPECT_EQ(GraphicMaxDifference(g.GetLKBitmap(), other.GetLKBitmap()), 0);
}

// A picture object holding one of the classes copies it to the desktop
// clipboard as a picture; the graphic takes the clipboard's picture back
// through CF_DIB only. Before, copying such a picture raised.
TEST_F(LKGraphicBaseTest, PictureObjectCopiesThroughTheClipboard) {
  ASSERT_TRUE(ClipboardAvailable());
  TLKTGAImage g;
  GraphicPaint(g.GetLKBitmap(), 6, 3);
  TPicture pic;
  pic.SetGraphic(&g);
  pic.SaveToClipboardFormat(*Clipboard());
  ASSERT_TRUE(Clipboard()->HasFormat(CF_DIB));

  TLKPNGImage back;
  EXPECT_FALSE(back.LoadFromClipboardFormat(*Clipboard(), CF_BITMAP));
  EXPECT_EQ(back.GetWidth(), 0);
  ASSERT_TRUE(back.LoadFromClipboardFormat(*Clipboard(), CF_DIB));
  EXPECT_EQ(back.GetWidth(), 6);
  EXPECT_EQ(back.GetHeight(), 3);
  EXPECT_EQ(GraphicMaxDifference(g.GetLKBitmap(), back.GetLKBitmap()), 0);

  // Any picture object pastes it too, as a bitmap.
  TPicture pasted;
  ASSERT_TRUE(pasted.PasteFromClipboard(*Clipboard()));
  EXPECT_EQ(pasted.GetWidth(), 6);

  // A graphic without pixels puts nothing there; an empty clipboard gives nothing.
  Clipboard()->Clear();
  TLKTGAImage none;
  pic.SetGraphic(&none);
  pic.SaveToClipboardFormat(*Clipboard());
  EXPECT_FALSE(Clipboard()->HasFormat(CF_DIB));
  EXPECT_FALSE(back.LoadFromClipboardFormat(*Clipboard(), CF_DIB));
  EXPECT_EQ(back.GetWidth(), 6);
}

// The picture objects' table gets every extension of each listed row that
// reads and writes a picture at its own size, described by the row's name;
// "bmp" stays with the class library's bitmap and icons with its TIcon.
TEST_F(LKGraphicBaseTest, RegisteredExtensionsAreThoseOfTheRows) {
  const size_t before = TPicture::FileFormats().size();
  LKRegisterFormats();
  size_t expected = 0;
  for (const TLKFormatRow* row : LKBuiltInFormatRows()) {
    const bool takes = row->Registered && row->CanRead && row->CanWrite && !row->RoundTripResizes;
    const String list = LowerCase(row->Extensions);
    for (size_t start = 0; start < list.size();) {
      const size_t sep = std::min(list.find(';', start), list.size());
      const String ext = list.substr(start, sep - start);
      start = sep + 1;
      SCOPED_TRACE(ext);
      auto factory = TPicture::FindFileFormat(ext);
      if (ext == "bmp") {
        ASSERT_TRUE(factory);
        EXPECT_NE(dynamic_cast<TBitmap*>(factory().get()), nullptr);
        continue;
      }
      if (!takes) {
        EXPECT_FALSE(factory);
        continue;
      }
      ++expected;
      ASSERT_TRUE(factory);
      auto g = factory();
      auto* lk = dynamic_cast<TLKGraphicBase*>(g.get());
      ASSERT_NE(lk, nullptr);
      EXPECT_EQ(lk->GetFileType(), row->Type);
      bool described = false;
      for (const TPicture::TFileFormat& f : TPicture::FileFormats())
        if (f.Extension == ext) described = f.Description == row->Name;
      EXPECT_TRUE(described);
    }
  }
  EXPECT_EQ(TPicture::FileFormats().size(), before + expected);
  EXPECT_FALSE(TPicture::FindFileFormat("ico"));
  EXPECT_FALSE(TPicture::FindFileFormat("cur"));
  LKUnregisterFormats();
  EXPECT_EQ(TPicture::FileFormats().size(), before);
}

// Every class the table gets loads back what it saved, through the picture
// object by extension alone.
TEST_F(LKGraphicBaseTest, EveryRegisteredClassRoundTripsThroughThePictureObject) {
  const size_t before = TPicture::FileFormats().size();
  LKRegisterFormats();
  iokit::TempDir dir;
  const std::vector<TPicture::TFileFormat> formats = TPicture::FileFormats();
  for (size_t i = 0; i + before < formats.size(); ++i) {
    const TPicture::TFileFormat& f = formats[i];
    SCOPED_TRACE(f.Extension);
    auto g = f.Factory();
    auto* lk = dynamic_cast<TLKGraphicBase*>(g.get());
    ASSERT_NE(lk, nullptr);
    GraphicPaint(lk->GetLKBitmap(), 5, 3);
    const String name = dir.File("pic." + f.Extension);
    ASSERT_NO_THROW(g->SaveToFile(name));
    TPicture pic;
    ASSERT_NO_THROW(pic.LoadFromFile(name));
    EXPECT_EQ(ClassOf(pic.GetGraphic()), ClassOf(g.get()));
    EXPECT_EQ(pic.GetWidth(), 5);
    EXPECT_EQ(pic.GetHeight(), 3);
  }
  LKUnregisterFormats();
}

TEST_F(LKGraphicBaseTest, RegisteredExtensionsReachThePictureObject) {
  const size_t before = TPicture::FileFormats().size();
  LKRegisterFormats();
  iokit::TempDir dir;
  // A TGA and a PBM written by the graphic classes load back through the
  // picture object by extension alone.
  {
    TLKTGAImage tga;
    GraphicPaint(tga.GetLKBitmap(), 3, 2);
    tga.SaveToFile(dir.File("a.tga"));
    TLKPXMImage pbm;
    pbm.Assign(&tga);
    pbm.SaveToFile(dir.File("b.pbm"));
    TBitmap bmp(2, 2, pf24bit);
    bmp.SaveToFile(dir.File("c.bmp"));
  }
  TPicture pic;
  pic.LoadFromFile(dir.File("a.tga"));
  EXPECT_EQ(ClassOf(pic.GetGraphic()), std::type_index(typeid(TLKTGAImage)));
  EXPECT_EQ(pic.GetWidth(), 3);
  pic.LoadFromFile(dir.File("b.pbm"));
  EXPECT_EQ(ClassOf(pic.GetGraphic()), std::type_index(typeid(TLKPXMImage)));
  EXPECT_EQ(pic.GetHeight(), 2);
  pic.LoadFromFile(dir.File("c.bmp"));
  EXPECT_NE(dynamic_cast<TBitmap*>(pic.GetGraphic()), nullptr);
  EXPECT_FALSE(TPicture::FindFileFormat("ico"));

  // A TPicture keeps a copy of the same class.
  TPicture copy;
  TLKTGAImage held;
  GraphicPaint(held.GetLKBitmap(), 2, 2);
  copy.SetGraphic(&held);
  EXPECT_EQ(ClassOf(copy.GetGraphic()), std::type_index(typeid(TLKTGAImage)));
  EXPECT_EQ(copy.GetWidth(), 2);

  LKUnregisterFormats();
  EXPECT_NO_THROW(LKUnregisterFormats());
  EXPECT_EQ(TPicture::FileFormats().size(), before);
  EXPECT_THROW(pic.LoadFromFile(dir.File("a.tga")), EInvalidGraphic);
}
