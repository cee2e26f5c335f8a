// The format-options pages over their bindings: every field a page edits
// goes from the parameters through the controls and back unchanged, and a
// change made on a control reaches its field.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/iopages/bmp_page.h"
#include "dialogs/iopages/gif_page.h"
#include "dialogs/iopages/j2000_page.h"
#include "dialogs/iopages/jpeg_page.h"
#include "dialogs/iopages/pcx_page.h"
#include "dialogs/iopages/png_page.h"
#include "dialogs/iopages/tga_page.h"
#include "dialogs/iopages/tiff_page.h"
#include "io/lkformatrow.h"
#include "platform/comctrls.h"
#include "platform/forms.h"
#include "platform/stdctrls.h"

namespace {

/// A host that counts what the pages ask of the dialog.
class TCountingHost : public TLKOptionsHost {
 public:
  bool GuardOn() const override { return Guard; }
  void SetGuard(bool On) override { Guard = On; }
  void Refresh() override { ++Refreshes; }
  void Changed() override { ++Changes; }
  void Preview() override {}
  const TIOParamsVals& ResultParams() const override { return Result; }
  bool ChooseFromResultPalette(Integer, TColor&) override { return false; }

  bool Guard = false;
  Integer Refreshes = 0, Changes = 0;
  TIOParamsVals Result;
};

/// Every page, built on a page control of its own.
class OptionsPages : public ::testing::Test {
 protected:
  void SetUp() override {
    pages = new TPageControl(&form);
    pages->SetParent(&form);
    TLKPageKit kit(&form, pages, captions, sizes);
    for (TLKOptionsPageMaker make : LKOptionsPageMakers()) {
      made.push_back(make(host));
      made.back()->Build(kit);
      made.back()->Prepare(false);
    }
  }
  template <typename P>
  P* Page() const {
    for (const auto& p : made)
      if (auto* page = dynamic_cast<P*>(p.get())) return page;
    return nullptr;
  }
  /// Shows the working values on Sheet with the guard off, as the dialog
  /// does, and turns the guard on.
  void Show(TLKOptionsPage* Page, TTabSheet* Sheet) {
    host.Guard = false;
    Page->Show(Sheet);
    host.Guard = true;
  }

  // The form goes first, while the pages its controls call are alive.
  TCountingHost host;
  std::vector<std::unique_ptr<TLKOptionsPage>> made;
  std::vector<TLKOptionsCaption> captions;
  std::vector<std::unique_ptr<TLKSizeLabels>> sizes;
  TForm form{nullptr};
  TPageControl* pages = nullptr;
};

/// Runs the change handler of every control under Parent, as if the user
/// had touched each without changing it.
void TouchAll(TWinControl* Parent) {
  for (Integer i = 0; i < Parent->GetControlCount(); ++i) {
    TControl* c = Parent->GetControl(i);
    if (auto* e = dynamic_cast<TEdit*>(c); e && e->OnChange) e->OnChange(e);
    if (auto* b = dynamic_cast<TComboBox*>(c); b && b->OnChange) b->OnChange(b);
    if (auto* k = dynamic_cast<TCheckBox*>(c); k && k->OnClick) k->OnClick(k);
    if (auto* t = dynamic_cast<TTrackBar*>(c); t && t->OnChange) t->OnChange(t);
    if (auto* w = dynamic_cast<TWinControl*>(c)) TouchAll(w);
  }
}

/// The fields of two records that differ (those that can be compared:
/// lists, owned objects and hooks are left out).
template <typename T>
bool SameField(const T& A, const T& B) {
  if constexpr (std::is_array_v<T>)
    return std::equal(std::begin(A), std::end(A), std::begin(B), [](const auto& X, const auto& Y) {
      return SameField(X, Y);
    });
  else if constexpr (std::is_same_v<T, TSize>)
    return A.cx == B.cx && A.cy == B.cy;
  else if constexpr (requires { bool(A == B); })
    return A == B;
  else
    return true;
}
std::vector<std::string> DifferingFields(const TIOParamsVals& A, const TIOParamsVals& B) {
  std::vector<std::string> out;
#define LK_TEST_COMPARE(Type, Name, Default, Reset, Copy, Option, Keyword, Tag) \
  if (!SameField(A.Name, B.Name)) out.push_back(#Name);
  LK_PARAMS_FIELDS(LK_TEST_COMPARE)
#undef LK_TEST_COMPARE
  return out;
}

}  // namespace

// Each page's fields, away from their defaults, shown on each of the
// page's sheets, read back from every control and written into a record
// at its defaults: the two records then agree field for field, so no
// field was lost, changed on the way, or written by a page that does not
// own it.
TEST_F(OptionsPages, EveryFieldGoesThroughTheControlsAndBack) {
  struct TCase {
    const char* Name;
    std::function<TLKOptionsPage*()> Page;
    std::function<void(TIOParamsVals&)> Set;
  };
  const TCase cases[] = {
      {"JPEG", [&] { return Page<TLKJpegOptionsPage>(); },
       [](TIOParamsVals& P) {
         P.JPEG_QUALITY = 37;
         P.JPEG_DCTMETHOD = ioJPEG_IFAST;
         P.JPEG_SMOOTH = 20;
         P.JPEG_OPTIMALHUFFMAN = true;
         P.JPEG_PROGRESSIVE = true;
         P.JPEG_COLORSPACE = ioJPEG_GRAYLEV;
       }},
      {"GIF", [&] { return Page<TLKGifOptionsPage>(); },
       [](TIOParamsVals& P) {
         P.SetImageIndex(2);
         P.GIF_XPOS = 5;
         P.GIF_YPOS = 6;
         P.GIF_DELAYTIME = 7;
         P.GIF_TRANSPARENT = true;
         P.GIF_TRANSPCOLOR = TRGB{1, 2, 3};
         P.GIF_INTERLACED = true;
         P.GIF_BACKGROUND = TRGB{4, 5, 6};
         P.BITSPERSAMPLE = 4;
       }},
      {"PNG", [&] { return Page<TLKPngOptionsPage>(); },
       [](TIOParamsVals& P) {
         P.BITSPERSAMPLE = 1;
         P.SAMPLESPERPIXEL = 1;
         P.PNG_INTERLACED = true;
         P.PNG_BACKGROUND = TRGB{7, 8, 9};
         P.PNG_FILTER = ioPNG_FILTER_SUB;
         P.PNG_COMPRESSION = 8;
       }},
      {"TGA", [&] { return Page<TLKTgaOptionsPage>(); },
       [](TIOParamsVals& P) {
         P.BITSPERSAMPLE = 1;
         P.SAMPLESPERPIXEL = 1;
         P.TGA_BACKGROUND = TRGB{10, 11, 12};
         P.TGA_COMPRESSED = false;
         P.TGA_IMAGENAME = "name";
         P.TGA_DESCRIPTOR = "descriptor";
       }},
      {"JPEG 2000", [&] { return Page<TLKJ2000OptionsPage>(); },
       [](TIOParamsVals& P) {
         P.J2000_RATE = 0.25;
         P.J2000_COLORSPACE = ioJ2000_GRAYLEV;
         P.SAMPLESPERPIXEL = 1;
       }},
      {"BMP", [&] { return Page<TLKBmpOptionsPage>(); },
       [](TIOParamsVals& P) {
         P.BMP_COMPRESSION = ioBMP_RLE;
         P.BITSPERSAMPLE = 4;
         P.SAMPLESPERPIXEL = 1;
       }},
      {"PCX", [&] { return Page<TLKPcxOptionsPage>(); },
       [](TIOParamsVals& P) {
         P.PCX_COMPRESSION = ioPCX_UNCOMPRESSED;
         P.SAMPLESPERPIXEL = 1;
       }},
      {"TIFF", [&] { return Page<TLKTiffOptionsPage>(); },
       [](TIOParamsVals& P) {
         P.TIFF_COMPRESSION = ioTIFF_PACKBITS;
         P.SetImageIndex(4);
         P.TIFF_PHOTOMETINTEPRET = ioTIFF_RGBPALETTE;
         P.TIFF_XPOS = 11;
         P.TIFF_YPOS = 12;
         P.TIFF_DOCUMENTNAME = "document";
         P.TIFF_IMAGEDESCRIPTION = "about";
         P.TIFF_PAGENAME = "page";
         P.TIFF_PAGENUMBER = 2;
         P.TIFF_PAGECOUNT = 5;
         P.SAMPLESPERPIXEL = 1;
       }},
  };
  Integer pagesSeen = 0;
  for (const TCase& c : cases) {
    TLKOptionsPage* page = c.Page();
    ASSERT_NE(page, nullptr) << c.Name;
    ++pagesSeen;
    for (TTabSheet* sheet : page->Sheets()) {
      SCOPED_TRACE(std::string(c.Name) + (sheet == page->Sheets().front() ? " full" : " simplified"));
      TIOParamsVals source, written;
      c.Set(source);
      source.FILETYPE = page->FileType();
      // Every case leaves the defaults somewhere: the page must carry that.
      EXPECT_FALSE(DifferingFields(source, written).empty());
      written.TGA_DATE = source.TGA_DATE;  // the day the record was made
      // A page whose working values still hold another record's must not
      // show those: load the defaults first.
      page->Load(written);
      page->Load(source);
      Show(page, sheet);
      TouchAll(sheet);
      page->Write(written);
      const std::vector<std::string> diff = DifferingFields(source, written);
      EXPECT_TRUE(diff.empty()) << ::testing::PrintToString(diff);
    }
  }
  EXPECT_EQ(pagesSeen, Integer(made.size()));
}

// A change on one control reaches its field (through Write), and the
// preview is recomputed exactly when a value it saves with changed.
TEST_F(OptionsPages, AControlChangeReachesItsField) {
  struct TCase {
    const char* Name;
    std::function<TLKOptionsPage*()> Page;
    bool Simplified;
    std::function<void()> Act;
    std::function<void(const TIOParamsVals&)> Check;
    bool Refreshes;
  };
  auto jpeg = [&] { return Page<TLKJpegOptionsPage>(); };
  auto gif = [&] { return Page<TLKGifOptionsPage>(); };
  auto tiff = [&] { return Page<TLKTiffOptionsPage>(); };
  auto combo = [](TComboBox* C, Integer Index) {
    C->SetItemIndex(Index);
    C->OnChange(C);
  };
  const TCase cases[] = {
      {"JPEG quality typed", jpeg, false, [&] { jpeg()->Edit22->SetText("40"); },
       [](const TIOParamsVals& P) { EXPECT_EQ(P.JPEG_QUALITY, 40); }, true},
      {"JPEG quality typed past the track bar", jpeg, false, [&] { jpeg()->Edit22->SetText("500"); },
       [&](const TIOParamsVals& P) {
         EXPECT_EQ(P.JPEG_QUALITY, 100);
         EXPECT_EQ(jpeg()->Edit22->GetText(), "100");
       },
       true},
      // The same number typed again still counts as an edit (Apply is
      // offered), though nothing changes and nothing previews again.
      {"JPEG quality typed again", jpeg, false, [&] { jpeg()->Edit22->SetText("0" + jpeg()->Edit22->GetText()); },
       [](const TIOParamsVals& P) { EXPECT_EQ(P.JPEG_QUALITY, TIOParamsVals().JPEG_QUALITY); }, false},
      {"JPEG 2000 rate typed again", [&] { return Page<TLKJ2000OptionsPage>(); }, false,
       [&] {
         TEdit* e = Page<TLKJ2000OptionsPage>()->Edit15;
         e->SetText("0" + e->GetText());
       },
       [](const TIOParamsVals& P) { EXPECT_DOUBLE_EQ(P.J2000_RATE, TIOParamsVals().J2000_RATE); }, false},
      {"JPEG smoothing clamped", jpeg, false, [&] { jpeg()->Edit23->SetText("250"); },
       [](const TIOParamsVals& P) { EXPECT_EQ(P.JPEG_SMOOTH, 100); }, true},
      {"JPEG colour space", jpeg, false, [&] { combo(jpeg()->ComboBox13, ioJPEG_CMYK); },
       [](const TIOParamsVals& P) { EXPECT_EQ(P.JPEG_COLORSPACE, ioJPEG_CMYK); }, true},
      {"JPEG simplified track bar", jpeg, true, [&] { jpeg()->TrackBar2->SetPosition(70); },
       [&](const TIOParamsVals& P) {
         EXPECT_EQ(P.JPEG_QUALITY, 70);
         EXPECT_EQ(jpeg()->Edit16->GetText(), "70");
       },
       true},
      {"GIF delay", gif, false, [&] { gif()->Edit12->SetText("9"); },
       [](const TIOParamsVals& P) { EXPECT_EQ(P.GIF_DELAYTIME, 9); }, false},
      {"GIF image index", gif, false, [&] { gif()->Edit9->SetText("3"); },
       [](const TIOParamsVals& P) {
         EXPECT_EQ(P.GIF_IMAGEINDEX, 3);
         EXPECT_EQ(P.IMAGEINDEX, 3);
       },
       false},
      {"GIF transparency enables its colour", gif, false, [&] { gif()->CheckBox4->SetChecked(true); },
       [&](const TIOParamsVals& P) {
         EXPECT_TRUE(P.GIF_TRANSPARENT);
         EXPECT_TRUE(gif()->Panel3->GetEnabled());
       },
       false},
      {"GIF simplified colours", gif, true, [&] { combo(gif()->ComboBox18, 0); },
       [](const TIOParamsVals& P) { EXPECT_EQ(P.BITSPERSAMPLE, 1); }, true},
      {"PNG interlacing", [&] { return Page<TLKPngOptionsPage>(); }, false,
       [&] { Page<TLKPngOptionsPage>()->CheckBox6->SetChecked(true); },
       [](const TIOParamsVals& P) { EXPECT_TRUE(P.PNG_INTERLACED); }, true},
      {"TGA name", [&] { return Page<TLKTgaOptionsPage>(); }, false,
       [&] { Page<TLKTgaOptionsPage>()->Edit13->SetText("picture"); },
       [](const TIOParamsVals& P) { EXPECT_EQ(P.TGA_IMAGENAME, "picture"); }, false},
      {"JPEG 2000 rate typed", [&] { return Page<TLKJ2000OptionsPage>(); }, false,
       [&] { Page<TLKJ2000OptionsPage>()->Edit15->SetText("500"); },
       [](const TIOParamsVals& P) { EXPECT_DOUBLE_EQ(P.J2000_RATE, 0.5); }, true},
      {"BMP compression", [&] { return Page<TLKBmpOptionsPage>(); }, false,
       [&] { combo(Page<TLKBmpOptionsPage>()->CompressionList, 1); },
       [](const TIOParamsVals& P) { EXPECT_EQ(P.BMP_COMPRESSION, ioBMP_RLE); }, true},
      {"PCX colours", [&] { return Page<TLKPcxOptionsPage>(); }, false,
       [&] { combo(Page<TLKPcxOptionsPage>()->ColorsList, 0); },
       [](const TIOParamsVals& P) { EXPECT_EQ(P.BITSPERSAMPLE * 10 + P.SAMPLESPERPIXEL, 11); }, true},
      {"TIFF CMYK takes four samples", tiff, false, [&] { combo(tiff()->ComboBox3, ioTIFF_CMYK); },
       [](const TIOParamsVals& P) {
         EXPECT_EQ(P.TIFF_PHOTOMETINTEPRET, ioTIFF_CMYK);
         EXPECT_EQ(P.BITSPERSAMPLE * 10 + P.SAMPLESPERPIXEL, 84);
       },
       true},
      {"TIFF page number", tiff, false, [&] { tiff()->Edit7->SetText("3"); },
       [](const TIOParamsVals& P) { EXPECT_EQ(P.TIFF_PAGENUMBER, 3); }, false},
      {"TIFF simplified fax coding", tiff, true, [&] { combo(tiff()->ComboBox16, 4); },
       [](const TIOParamsVals& P) {
         EXPECT_EQ(P.TIFF_COMPRESSION, ioTIFF_G4FAX);
         EXPECT_EQ(P.BITSPERSAMPLE * 10 + P.SAMPLESPERPIXEL, 11);
         EXPECT_EQ(P.TIFF_PHOTOMETINTEPRET, ioTIFF_BLACKISZERO);
       },
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TLKOptionsPage* page = c.Page();
    TIOParamsVals params;
    page->Load(params);
    Show(page, page->Sheet(c.Simplified));
    host.Refreshes = host.Changes = 0;
    c.Act();
    EXPECT_GT(host.Changes, 0);
    EXPECT_EQ(host.Refreshes > 0, c.Refreshes);
    page->Write(params);
    c.Check(params);
  }
}

// Choosing the colours on the full TIFF sheet moves the photometric to one
// that can hold them, and leaves one that already can.
TEST_F(OptionsPages, TiffColoursChooseAPhotometricThatHoldsThem) {
  TLKTiffOptionsPage* tiff = Page<TLKTiffOptionsPage>();
  struct TCase {
    TIOTIFFPhotometInterpret Start;
    Integer Colours;
    TIOTIFFPhotometInterpret Expected;
  };
  const TCase cases[] = {
      {ioTIFF_RGB, 0, ioTIFF_BLACKISZERO},         {ioTIFF_WHITEISZERO, 0, ioTIFF_WHITEISZERO},
      {ioTIFF_CMYK, 0, ioTIFF_BLACKISZERO},        {ioTIFF_RGB, 1, ioTIFF_RGBPALETTE},
      {ioTIFF_WHITEISZERO, 1, ioTIFF_RGBPALETTE},  {ioTIFF_RGB, 2, ioTIFF_RGBPALETTE},
      {ioTIFF_CMYK, 2, ioTIFF_RGBPALETTE},         {ioTIFF_WHITEISZERO, 2, ioTIFF_WHITEISZERO},
      {ioTIFF_BLACKISZERO, 2, ioTIFF_BLACKISZERO}, {ioTIFF_RGB, 3, ioTIFF_RGB},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Start) << " with colours " << c.Colours);
    TIOParamsVals params;
    params.TIFF_PHOTOMETINTEPRET = c.Start;
    tiff->Load(params);
    Show(tiff, tiff->Sheet(false));
    ASSERT_EQ(tiff->ComboBox3->GetItemIndex(), Integer(c.Start));
    tiff->ComboBox4->SetItemIndex(c.Colours);
    tiff->ComboBox4->OnChange(tiff->ComboBox4);
    EXPECT_EQ(tiff->ComboBox3->GetItemIndex(), Integer(c.Expected));
  }
}

// The simplified TIFF sheet shows a fax coding at one bit and a JPEG coding
// at three samples of eight, whatever the record held, and writes that.
TEST_F(OptionsPages, SimplifiedTiffShowsTheDepthTheCodingAllows) {
  TLKTiffOptionsPage* tiff = Page<TLKTiffOptionsPage>();
  const struct {
    TIOTIFFCompression Compression;
    Integer Bps, Spp, Index, Written;  // Written: bits * 10 + samples
  } rows[] = {
      {ioTIFF_JPEG, 1, 1, 3, 83},
      {ioTIFF_JPEG, 8, 1, 3, 83},
      {ioTIFF_G4FAX, 8, 3, 0, 11},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << int(r.Compression) << " " << r.Bps << "x" << r.Spp);
    TIOParamsVals params;
    params.TIFF_COMPRESSION = r.Compression;
    params.BITSPERSAMPLE = r.Bps;
    params.SAMPLESPERPIXEL = r.Spp;
    tiff->Load(params);
    Show(tiff, tiff->Sheet(true));
    EXPECT_EQ(tiff->ComboBox17->GetItemIndex(), r.Index);
    TIOParamsVals written;
    tiff->Write(written);
    EXPECT_EQ(written.BITSPERSAMPLE * 10 + written.SAMPLESPERPIXEL, r.Written);
  }
}

// The preview saves with the values it depends on, and leaves the others
// (those a save into memory does not need) as the source view had them.
TEST_F(OptionsPages, ThePreviewTakesOnlyWhatItDependsOn) {
  TLKGifOptionsPage* gif = Page<TLKGifOptionsPage>();
  TIOParamsVals params;
  params.GIF_INTERLACED = true;
  params.GIF_DELAYTIME = 30;
  params.BITSPERSAMPLE = 2;
  gif->Load(params);
  TIOParamsVals source;
  gif->PreviewParams(source, nullptr);
  EXPECT_TRUE(source.GIF_INTERLACED);
  EXPECT_EQ(source.BITSPERSAMPLE, 2);
  EXPECT_EQ(source.SAMPLESPERPIXEL, 1);
  EXPECT_EQ(source.GIF_DELAYTIME, 0);
}
