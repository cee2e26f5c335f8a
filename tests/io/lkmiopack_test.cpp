// The packed form of the parameter records the multi-image component keeps
// for entries nobody asked for lately: what callers read back is the same.
#include "io/lkmiopack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>

#include "codecs/exif/lkexif.h"
#include "core/lkbitmap.h"
#include "core/lkfilebuffer.h"
#include "core/lkicc.h"
#include "core/lkioglobals.h"
#include "io/lkkeywords.h"
#include "io/lkparams.h"
#include "io/lumerakio.h"
#include "tests/common/file_kit.h"
#include "tests/common/icc_fixtures.h"
#include "io/lkmio.h"
#include "views/lkmloader.h"

namespace {

String KeywordValue(const TLKKeywordInfo& K, std::size_t I) {
  const std::string n = std::to_string(I + 2);
  switch (K.Kind) {
    case lkkInteger: return n;
    case lkkByte: return std::to_string(I % 5 + 1);
    case lkkBoolean: return I % 2 ? "T" : "true";
    case lkkReal: return n + ".25";
    case lkkText: return "t" + n;
    case lkkColour: return n + "," + std::to_string(I + 3) + "," + std::to_string(I + 4);
    case lkkDate: return DateToStr(45000.0 + I);
  }
  return n;
}

String Lines(const TStringList& L) {
  String s;
  for (Integer i = 0; i < L.GetCount(); ++i) s += L.Get(i) + "|";
  return s;
}

// Every keyword's text and every field without a keyword, one line each.
String Dump(TIOParamsVals& P) {
  std::ostringstream o;
  for (const TLKKeywordInfo& k : LKParamsKeywords()) {
    const String name = String(k.Name) == "COLORMAPITEM" ? "COLORMAPITEM1" : String(k.Name);
    o << name << "=" << P.GetProperty(name) << "\n";
  }
  for (Integer i = 0; i < 2; ++i) o << "WhitePoint" << i << "=" << P.GetEXIF_WhitePoint(i) << "\n";
  for (Integer i = 0; i < 6; ++i) o << "Primaries" << i << "=" << P.GetEXIF_PrimaryChromaticities(i) << "\n";
  for (Integer i = 0; i < 2; ++i) o << "ISO" << i << "=" << P.GetEXIF_ISOSpeedRatings(i) << "\n";
  o << "XPTitle=" << String(P.EXIF_XPTitle.begin(), P.EXIF_XPTitle.end()) << "\n";
  o << "GIFComments=" << Lines(P.GIF_CommentLines) << " PNGKeys=" << Lines(P.PNG_TextKeywords)
    << " PNGTexts=" << Lines(P.PNG_TextStrings) << "\n";
  o << "Palette=" << P.ColorMap.size();
  for (const TRGB& c : P.ColorMap) o << " " << int(c.r) << "," << int(c.g) << "," << int(c.b);
  o << "\nMarkers=" << P.JPEG_Markers.GetCount();
  for (Integer i = 0; i < P.JPEG_Markers.GetCount(); ++i)
    o << " " << int(P.JPEG_Markers.GetMarkerType(i)) << ":"
      << String(reinterpret_cast<const char*>(P.JPEG_Markers.GetMarkerData(i)), P.JPEG_Markers.GetMarkerLength(i));
  o << "\nIPTC=" << P.IPTC_Records.GetCount() << " changed " << P.IPTC_Records.GetChangedSinceRead();
  for (Integer i = 0; i < P.IPTC_Records.GetCount(); ++i) o << " " << P.IPTC_Records.GetStrings(i);
  o << "\nMakerNote=" << P.EXIF_MakerNote.GetStream()->GetSize();
  o << "\nObjects: thumbnail " << (P.EXIF_ThumbnailImage ? P.EXIF_ThumbnailImage->GetWidth() : -1) << " input "
    << (P.InputICC != nullptr) << " output " << (P.OutputICC != nullptr) << " annotations "
    << (P.ImagingAnnot ? P.ImagingAnnot->GetObjectsCount() : -1);
  if (P.ImagingAnnot && P.ImagingAnnot->GetObjectsCount() > 0)
    o << " " << P.ImagingAnnot->GetObject(0)->Text << " parent " << (P.ImagingAnnot->GetParent() == &P);
  o << "\nLZW=" << (P.GIF_LZWDecompressor != nullptr) << (P.TIFF_LZWCompressor != nullptr) << "\n";
  return o.str();
}

std::unique_ptr<TIOParamsVals> Repacked(TIOParamsVals& P) {
  TLKMPackedParams packed(P);
  return packed.Unpack();
}

TEST(MIOPackTest, APackedRecordGivesBackEveryField) {
  LKInstallDefaultLZW();
  // A new record, one whose every keyword and list is set, and one as a
  // thumbnail read leaves it: each comes back as it was.
  TIOParamsVals plain;
  TIOParamsVals full;
  const std::vector<TLKKeywordInfo> keys = LKParamsKeywords();
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (keys[i].Writable && String(keys[i].Name) != "COLORMAPITEM") full.SetProperty(keys[i].Name, KeywordValue(keys[i], i));
  full.FILENAME = "/pictures/a b.jpg";
  full.FILETYPE = 3;
  full.SetEXIF_WhitePoint(1, 0.3127);
  full.SetEXIF_PrimaryChromaticities(5, 0.06);
  full.SetEXIF_ISOSpeedRatings(0, 400);
  full.EXIF_XPTitle = u"title";
  full.GIF_CommentLines.Add("one");
  full.GIF_CommentLines.Add("");
  full.PNG_TextKeywords.Add("Author");
  full.PNG_TextStrings.Add("me");
  full.SetColorMapCount(2);
  full.ColorMap[1] = TRGB{1, 2, 3};
  full.JPEG_Markers.AddMarker(0xE1, "Exif\0\0abc", 9);
  full.JPEG_Markers.AddMarker(0xFE, "note", 4);
  full.IPTC_Records.AddStringItem(2, 120, "caption");
  full.EXIF_MakerNote.GetStream()->WriteBuffer("\0\0\0\0", 4);
  full.EXIF_MakerNote.Update();
  full.GetEXIF_ThumbnailImage()->Allocate(4, 3, lk24RGB);
  full.GetInputICC();
  full.GetImagingAnnot()->AddObject()->Text = "stamp";
  TIOParamsVals unchanged;
  unchanged.IPTC_Records.SetChangedSinceRead(true);
  unchanged.GetOutputICC();
  unchanged.GetImagingAnnot();  // there, empty
  unchanged.TIFF_LZWCompressor = nullptr;

  for (TIOParamsVals* p : {&plain, &full, &unchanged}) {
    const String before = Dump(*p);
    std::unique_ptr<TIOParamsVals> back = Repacked(*p);
    EXPECT_EQ(Dump(*back), before);
  }

  // The fields callers read, one by one, for a picture read as a thumbnail.
  TIOParamsVals read;
  LKMPrepareRead(read, true, 128, 128, true, false);
  read.FILENAME = "/a/long/folder/name/of/pictures/p00001.jpg";
  read.FILETYPE = 3;
  read.WIDTH = 160;
  read.HEIGHT = 120;
  read.SetDpiX(72);
  read.SetDpiY(96);
  read.JPEG_ORIGINALWIDTH = 6000;
  read.JPEG_ORIGINALHEIGHT = 4000;
  read.JPEG_QUALITY = 91;
  read.BITSPERSAMPLE = 8;
  read.SAMPLESPERPIXEL = 1;
  read.GIF_DELAYTIME = 7;
  read.GIF_XPOS = 5;
  read.GIF_Disposal = ioGIF_DrawBackground;
  read.SetImageIndex(4);
  TLKMPackedParams packed(read);
  // A thumbnail read's record packs into a few hundred bytes.
  EXPECT_LT(packed.GetPackedBytes(), 512u);
  std::unique_ptr<TIOParamsVals> back = packed.Unpack();
  struct Field {
    const char* Name;
    Integer Got, Want;
  } fields[] = {
      {"FILETYPE", back->FILETYPE, 3},          {"WIDTH", back->WIDTH, 160},
      {"HEIGHT", back->HEIGHT, 120},            {"DPIX", back->DPIX, 72},
      {"DPIY", back->DPIY, 96},                 {"JPEG_ORIGINALWIDTH", back->JPEG_ORIGINALWIDTH, 6000},
      {"JPEG_ORIGINALHEIGHT", back->JPEG_ORIGINALHEIGHT, 4000},
      {"JPEG_QUALITY", back->JPEG_QUALITY, 91}, {"BITSPERSAMPLE", back->BITSPERSAMPLE, 8},
      {"SAMPLESPERPIXEL", back->SAMPLESPERPIXEL, 1},
      {"GIF_DELAYTIME", back->GIF_DELAYTIME, 7}, {"GIF_XPOS", back->GIF_XPOS, 5},
      {"GIF_Disposal", back->GIF_Disposal, ioGIF_DrawBackground},
      {"IMAGEINDEX", back->IMAGEINDEX, 4},       {"TIFF_IMAGEINDEX", back->TIFF_IMAGEINDEX, 4},
      {"JPEG_SCALE", back->JPEG_SCALE, ioJPEG_AUTOCALC},
      {"GETTHUMBNAIL", back->GETTHUMBNAIL, 1},
  };
  for (const Field& f : fields) EXPECT_EQ(f.Got, f.Want) << f.Name;
  EXPECT_EQ(back->FILENAME, "/a/long/folder/name/of/pictures/p00001.jpg");
}

// ---------------------------------------------------------------------------
// Large parts in the spill file

std::vector<Byte> PackNoise(std::size_t Size, unsigned Seed) {
  std::mt19937 gen(Seed);
  std::vector<Byte> out(Size);
  for (Byte& b : out) b = static_cast<Byte>(gen());
  return out;
}

std::string PackBytes(TMemoryStream& S) { return std::string(static_cast<const char*>(S.GetMemory()), S.GetSize()); }

// A maker note of Note's bytes, its first ones made one entry: tag 7,
// SHORT, value 9.
void PutMakerNote(TIOParamsVals& P, std::vector<Byte> Note) {
  Note[0] = 1;
  Note[1] = 0;
  const Byte entry[12] = {7, 0, 3, 0, 1, 0, 0, 0, 9, 0, 0, 0};
  std::memcpy(Note.data() + 2, entry, sizeof(entry));
  P.EXIF_MakerNote.GetStream()->WriteBuffer(Note.data(), static_cast<Int64>(Note.size()));
  P.EXIF_MakerNote.Update();
}

// The bytes of each kind of large part a record keeps, as callers see them.
struct TPartKind {
  const char* Name;
  std::function<void(TIOParamsVals&, unsigned)> Fill;
  std::function<std::string(TIOParamsVals&)> Get;
};

const std::vector<TPartKind>& PartKinds() {
  static const std::vector<TPartKind> kinds = {
      {"EXIF and comment markers",
       [](TIOParamsVals& P, unsigned Seed) {
         std::vector<Byte> app1 = PackNoise(10000, Seed);
         std::memcpy(app1.data(), "Exif\0\0", 6);
         P.JPEG_Markers.AddMarker(0xE1, app1.data(), static_cast<Integer>(app1.size()));
         P.JPEG_Markers.AddMarker(0xFE, "note", 4);
       },
       [](TIOParamsVals& P) {
         TMemoryStream s;
         P.JPEG_Markers.SaveToStream(&s);
         return PackBytes(s);
       }},
      {"IPTC records",
       [](TIOParamsVals& P, unsigned Seed) {
         const std::vector<Byte> text = PackNoise(3000, Seed);
         P.IPTC_Records.AddStringItem(2, 120, String(text.begin(), text.end()));
         P.IPTC_Records.SetChangedSinceRead(false);
       },
       [](TIOParamsVals& P) {
         TMemoryStream s;
         P.IPTC_Records.SaveToStream(&s);
         return PackBytes(s) + (P.IPTC_Records.GetChangedSinceRead() ? "+" : "-");
       }},
      {"maker note",
       [](TIOParamsVals& P, unsigned Seed) { PutMakerNote(P, PackNoise(2500, Seed)); },
       [](TIOParamsVals& P) {
         return PackBytes(*P.EXIF_MakerNote.GetStream()) + std::to_string(P.EXIF_MakerNote.GetInteger(7));
       }},
      {"embedded thumbnail",
       [](TIOParamsVals& P, unsigned Seed) {
         TLKBitmap* thumb = P.GetEXIF_ThumbnailImage();
         thumb->Allocate(160, 120, lk24RGB);
         const std::vector<Byte> px = PackNoise(160 * 3, Seed);
         for (Integer y = 0; y < 120; ++y) std::memcpy(thumb->GetScanLine(y), px.data(), px.size());
       },
       [](TIOParamsVals& P) {
         if (!P.EXIF_ThumbnailImage) return std::string("none");
         TMemoryStream s;
         P.EXIF_ThumbnailImage->SaveRAWToBufferOrStream(nullptr, &s);
         return PackBytes(s);
       }},
      {"input profile",
       [](TIOParamsVals& P, unsigned Seed) {
         // An RGB profile with tabulated curves, as cameras embed them.
         std::vector<cmsUInt16Number> table(1024);
         for (std::size_t i = 0; i < table.size(); ++i)
           table[i] = cmsUInt16Number(std::pow(i / 1023.0, 1.8 + Seed * 0.1) * 65535 + 0.5);
         cmsToneCurve* c = cmsBuildTabulatedToneCurve16(nullptr, 1024, table.data());
         cmsToneCurve* curves[3] = {c, c, c};
         const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
         const std::vector<Byte> icc = icctest::Save(cmsCreateRGBProfile(cmsD50_xyY(), &primaries, curves));
         cmsFreeToneCurve(c);
         P.GetInputICC()->LoadFromBuffer(icc.data(), static_cast<Integer>(icc.size()));
       },
       [](TIOParamsVals& P) {
         if (!P.InputICC) return std::string("none");
         const std::vector<Byte>& raw = P.InputICC->GetRaw();
         return std::string(raw.begin(), raw.end()) + (P.InputICC->IsValid() ? "open" : "closed");
       }},
  };
  return kinds;
}

TEST(MIOPackTest, LargePartsComeBackFromTheSpillFileByteForByte) {
  for (const TPartKind& kind : PartKinds()) {
    SCOPED_TRACE(kind.Name);
    TLKMSpillFile spill;
    TIOParamsVals p;
    p.FILENAME = "/pictures/p1.jpg";
    p.JPEG_QUALITY = 83;
    kind.Fill(p, 1);
    const std::string want = kind.Get(p);
    ASSERT_GE(want.size(), 1024u);
    const String before = Dump(p);
    // The part went to the file; memory keeps its place only.
    TLKMPackedParams spilled(p, &spill);
    ASSERT_FALSE(spill.GetFileName().empty());
    EXPECT_GE(std::filesystem::file_size(spill.GetFileName()), 1024u);
    EXPECT_LT(spilled.GetPackedBytes(), 512u);
    std::unique_ptr<TIOParamsVals> back = spilled.Unpack(&spill);
    EXPECT_EQ(kind.Get(*back), want);
    EXPECT_EQ(Dump(*back), before);
    // Packed again unchanged, it is not written again.
    const auto size = std::filesystem::file_size(spill.GetFileName());
    TLKMPackedParams again(*back, &spill);
    EXPECT_EQ(std::filesystem::file_size(spill.GetFileName()), size);
    EXPECT_EQ(kind.Get(*again.Unpack(&spill)), want);
  }
}

// A part goes to the spill file from 1024 bytes on; one a byte smaller
// stays in the record. Either comes back the same.
TEST(MIOPackTest, PartsSpillFromTheirThousandAndTwentyFourthByte) {
  for (const std::size_t size : {std::size_t(1023), std::size_t(1024)}) {
    SCOPED_TRACE(size);
    TLKMSpillFile spill;
    TIOParamsVals p;
    PutMakerNote(p, PackNoise(size, 5));
    const std::string want = PackBytes(*p.EXIF_MakerNote.GetStream());
    ASSERT_EQ(want.size(), size);
    TLKMPackedParams packed(p, &spill);
    ASSERT_EQ(!spill.GetFileName().empty(), size >= 1024);
    if (size >= 1024) EXPECT_EQ(std::filesystem::file_size(spill.GetFileName()), size);
    EXPECT_EQ(PackBytes(*packed.Unpack(&spill)->EXIF_MakerNote.GetStream()), want);
  }
}

// Beside a spill file, small parts and a profile whose transform was
// applied (a mark its bytes do not carry) stay in the record, and spilled
// IPTC records keep their changed mark; without a spill file every large
// part stays in the record.
TEST(MIOPackTest, SmallPartsAndAppliedProfilesStayInTheRecord) {
  TLKMSpillFile spill;
  TIOParamsVals p;
  p.JPEG_Markers.AddMarker(0xFE, "note", 4);
  PartKinds()[1].Fill(p, 2);  // spilled with its changed mark
  p.IPTC_Records.SetChangedSinceRead(true);
  p.EXIF_MakerNote.GetStream()->WriteBuffer("\0\0\0\0", 4);
  p.EXIF_MakerNote.Update();
  PartKinds()[4].Fill(p, 2);
  TLKICC srgb;
  ASSERT_TRUE(srgb.Assign_sRGBProfile());
  const Byte in[3] = {10, 20, 30};
  Byte out[3] = {};
  ASSERT_TRUE(p.InputICC->Transform(&srgb, lkcmsRGB, lkcmsRGB, 0, 0, in, out, 1));
  p.InputICC->FreeTransform();
  ASSERT_TRUE(p.InputICC->IsApplied());
  const std::vector<Byte> raw = p.InputICC->GetRaw();
  ASSERT_GE(raw.size(), 1024u);
  const String before = Dump(p);
  TLKMPackedParams packed(p, &spill);
  std::unique_ptr<TIOParamsVals> back = packed.Unpack(&spill);
  EXPECT_EQ(Dump(*back), before);
  ASSERT_NE(back->InputICC, nullptr);
  EXPECT_TRUE(back->InputICC->IsApplied());
  EXPECT_EQ(back->InputICC->GetRaw(), raw);

  for (const TPartKind& kind : PartKinds()) {
    SCOPED_TRACE(kind.Name);
    TIOParamsVals q;
    kind.Fill(q, 3);
    const std::string want = kind.Get(q);
    EXPECT_EQ(kind.Get(*Repacked(q)), want);
  }
}

// The spill file itself: parts go one after the other, the same bytes are
// written once, a place the file does not hold reads nothing, Clear removes
// the file and starts again at its beginning, and a folder where no file can
// be made keeps every part out of it.
TEST(MIOPackTest, TheSpillFileAppendsSharesClearsAndRefuses) {
  filekit::TempDir dir("lkmiospill");
  const String saved = DefTEMPPATH;
  DefTEMPPATH = dir.path.string() + "/";
  const std::string a(3000, 'a'), b(1000, 'b');
  auto put = [](TLKMSpillFile& Spill, const std::string& Bytes) {
    TLKMSpillFile::TPlace place;
    EXPECT_TRUE(Spill.Put(Bytes.data(), Bytes.size(), place));
    return place;
  };
  auto get = [](TLKMSpillFile& Spill, const TLKMSpillFile::TPlace& Place) {
    std::vector<Byte> data;
    return Spill.Get(Place, data) ? std::string(data.begin(), data.end()) : std::string("(none)");
  };
  {
    TLKMSpillFile spill;
    std::vector<Byte> none;
    EXPECT_FALSE(spill.Get(TLKMSpillFile::TPlace{0, 4, 0}, none)) << "no file yet";
    const TLKMSpillFile::TPlace pa = put(spill, a), pb = put(spill, b), again = put(spill, a);
    EXPECT_EQ(pa.Offset, 0);
    EXPECT_EQ(pb.Offset, 3000);
    EXPECT_EQ(again.Offset, pa.Offset);
    const String name = spill.GetFileName();
    EXPECT_EQ(std::filesystem::file_size(name), 4000u);
    EXPECT_EQ(get(spill, pa), a);
    EXPECT_EQ(get(spill, pb), b);
    EXPECT_EQ(get(spill, TLKMSpillFile::TPlace{pb.Offset, pb.Size, pa.Hash}), "(none)") << "another part's hash";
    EXPECT_EQ(get(spill, TLKMSpillFile::TPlace{3500, 1000, pb.Hash}), "(none)") << "past the end";
    // A part written after a read of an earlier one still goes at the end.
    const std::string c(500, 'c');
    EXPECT_EQ(get(spill, pa), a);
    const TLKMSpillFile::TPlace pc = put(spill, c);
    EXPECT_EQ(pc.Offset, 4000);
    EXPECT_EQ(get(spill, pb), b);
    EXPECT_EQ(get(spill, pc), c);

    spill.Clear();
    EXPECT_TRUE(spill.GetFileName().empty());
    EXPECT_FALSE(std::filesystem::exists(name));
    EXPECT_EQ(dir.Files(), 0u);
    EXPECT_EQ(get(spill, pa), "(none)");
    const TLKMSpillFile::TPlace fresh = put(spill, b);
    EXPECT_EQ(fresh.Offset, 0) << "a cleared file starts again";
    EXPECT_EQ(get(spill, fresh), b);
    EXPECT_EQ(std::filesystem::file_size(spill.GetFileName()), 1000u);
  }
  EXPECT_EQ(dir.Files(), 0u);

  // No folder to make the file in: refused now and after.
  DefTEMPPATH = dir.path.string() + "/missing/";
  {
    TLKMSpillFile spill;
    TLKMSpillFile::TPlace place;
    EXPECT_FALSE(spill.Put(a.data(), a.size(), place));
    EXPECT_TRUE(spill.GetFileName().empty());
    std::filesystem::create_directory(dir.path / "missing");
    EXPECT_FALSE(spill.Put(a.data(), a.size(), place)) << "a broken file is not tried again";
    // Clear forgets that it failed.
    spill.Clear();
    EXPECT_TRUE(spill.Put(a.data(), a.size(), place));
    EXPECT_EQ(get(spill, place), a);
  }
  DefTEMPPATH = saved;
}

TEST(MIOPackTest, AnUnreadableSpillFileLeavesThePartOut) {
  enum Damage { Cut, Emptied, Overwritten };
  for (Damage damage : {Cut, Emptied, Overwritten}) {
    SCOPED_TRACE(damage);
    TLKMSpillFile spill;
    std::vector<std::unique_ptr<TLKMPackedParams>> packed;
    for (unsigned k = 0; k < PartKinds().size(); ++k) {
      TIOParamsVals p;
      p.FILENAME = "f" + std::to_string(k);
      p.JPEG_QUALITY = 50 + k;
      PartKinds()[k].Fill(p, k);
      packed.push_back(std::make_unique<TLKMPackedParams>(p, &spill));
    }
    const String name = spill.GetFileName();
    const auto size = std::filesystem::file_size(name);
    if (damage == Cut) std::filesystem::resize_file(name, 10);
    if (damage == Emptied) std::filesystem::resize_file(name, 0);
    if (damage == Overwritten) {
      std::fstream f(name, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(static_cast<std::streamoff>(size / 2));
      const std::string junk(static_cast<std::size_t>(size - size / 2), 'x');
      f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    TIOParamsVals fresh;
    Integer left = 0;
    for (unsigned k = 0; k < PartKinds().size(); ++k) {
      const TPartKind& kind = PartKinds()[k];
      SCOPED_TRACE(kind.Name);
      std::unique_ptr<TIOParamsVals> back = packed[k]->Unpack(&spill);
      EXPECT_EQ(back->FILENAME, "f" + std::to_string(k));
      EXPECT_EQ(back->JPEG_QUALITY, static_cast<Integer>(50 + k));
      // A part comes back whole or not at all, never damaged.
      TIOParamsVals want;
      kind.Fill(want, k);
      const std::string got = kind.Get(*back);
      left += got == kind.Get(fresh);
      if (damage != Overwritten) EXPECT_EQ(got, kind.Get(fresh));
      else EXPECT_TRUE(got == kind.Get(fresh) || got == kind.Get(want));
    }
    EXPECT_GT(left, 0);
  }
}

TEST(MIOPackTest, AFullDiskKeepsThePartsInMemory) {
  filekit::TempDir dir("lkmiopack");
  const String saved = DefTEMPPATH;
  DefTEMPPATH = dir.path.string() + "/";
  {
    TLKMSpillFile spill;
    std::vector<std::unique_ptr<TLKMPackedParams>> packed;
    {
      filekit::FileSizeLimit limit(4096);
      for (unsigned k = 0; k < PartKinds().size(); ++k) {
        TIOParamsVals p;
        PartKinds()[k].Fill(p, k);
        packed.push_back(std::make_unique<TLKMPackedParams>(p, &spill));
      }
    }
    for (unsigned k = 0; k < PartKinds().size(); ++k) {
      SCOPED_TRACE(PartKinds()[k].Name);
      TIOParamsVals want;
      PartKinds()[k].Fill(want, k);
      EXPECT_EQ(PartKinds()[k].Get(*packed[k]->Unpack(&spill)), PartKinds()[k].Get(want));
    }
  }
  DefTEMPPATH = saved;
  EXPECT_EQ(dir.Files(), 0u);
}

// A JPEG with an EXIF block holding an embedded thumbnail, read as a caller
// reads it: after its record was packed away and asked for again, the same
// EXIF is read and the same file saved; the component's spill file goes with
// the component.
TEST(MIOPackTest, AReleasedRecordOfAnExifJpegReadsAndSavesTheSame) {
  filekit::TempDir dir("lkmiopack");
  const String saved = DefTEMPPATH;
  DefTEMPPATH = dir.path.string() + "/";
  TIOParamsVals exif;
  exif.EXIF_HASEXIF = true;
  exif.EXIF_IMAGEDESCRIPTION = "harbour at dusk";
  exif.EXIF_SOFTWARE = "camera 1.0";
  TLKBitmap* thumb = exif.GetEXIF_ThumbnailImage();
  thumb->Allocate(160, 120, lk24RGB);
  const std::vector<Byte> px = PackNoise(160 * 120 * 3, 7);
  for (Integer y = 0; y < 120; ++y) std::memcpy(thumb->GetScanLine(y), px.data() + y * 480, 480);
  std::vector<Byte> app1;
  SaveEXIFToStandardBuffer(exif, app1);
  ASSERT_GE(app1.size(), 1024u);
  TMemoryStream jpeg;
  {
    TLKBitmap picture(64, 48, lk24RGB);
    picture.Fill(0x406080);
    TLumerakIO io;
    io.SetAttachedLKBitmap(&picture);
    io.GetIOParams()->JPEG_Markers.AddMarker(0xE1, app1.data(), static_cast<Integer>(app1.size()));
    io.SaveToStreamJpeg(&jpeg);
  }
  // The same picture each time: a new bitmap's pixels are whatever its
  // memory held, and the thumbnail of the EXIF block is made from them.
  const auto saveWith = [](TIOParamsVals* P) {
    TLKBitmap picture(64, 48, lk24RGB);
    picture.Fill(0x406080);
    TLumerakIO io;
    io.SetAttachedLKBitmap(&picture);
    io.GetIOParams()->Assign(P);
    TMemoryStream out;
    io.SaveToStreamJpeg(&out);
    return PackBytes(out);
  };
  {
    TLumerakMIO mio;
    for (Integer i = 0; i < 40; ++i) mio.InsertIOParam(i);
    for (Integer i = 0; i < 40; ++i) {
      TLKBitmap picture;
      TLumerakIO io;
      io.SetAttachedLKBitmap(&picture);
      jpeg.SetPosition(0);
      io.LoadFromStreamJpeg(&jpeg);
      ASSERT_FALSE(io.GetAborted());
      mio.GetParams(i)->Assign(io.GetIOParams());
    }
    TIOParamsVals* first = mio.GetParams(0);
    ASSERT_EQ(first->EXIF_IMAGEDESCRIPTION, "harbour at dusk");
    const String before = Dump(*first);
    const std::string file = saveWith(first);
    ASSERT_NE(file.find("harbour at dusk"), std::string::npos);
    // Every record packed, again and again: one spill file, which does not
    // grow with repacking.
    std::vector<std::uintmax_t> sizes;
    for (int round = 0; round < 3; ++round) {
      for (Integer i = 0; i < 40; ++i) {
        mio.GetParams(i);
        mio.ReleaseIOParam(i);
      }
      ASSERT_EQ(dir.Files(), 1u);
      sizes.push_back(std::filesystem::file_size(std::filesystem::directory_iterator(dir.path)->path()));
      // In use, it is no stale file for the start-up sweep.
      EXPECT_EQ(LKRemoveStaleTempFiles(DefTEMPPATH, 0), 0);
      ASSERT_EQ(dir.Files(), 1u);
    }
    EXPECT_GE(sizes[0], app1.size());
    EXPECT_EQ(sizes[2], sizes[0]);
    EXPECT_EQ(Dump(*mio.GetParams(0)), before);
    EXPECT_EQ(saveWith(mio.GetParams(0)), file);
    EXPECT_EQ(mio.GetParams(39)->EXIF_SOFTWARE, "camera 1.0");
    // With the last record removed the file goes, and comes again for
    // new records.
    for (Integer i = 39; i >= 0; --i) mio.RemoveIOParam(i);
    EXPECT_EQ(dir.Files(), 0u);
    for (Integer i = 0; i < 20; ++i) {
      mio.InsertIOParam(i);
      mio.GetParams(i)->JPEG_Markers.AddMarker(0xE1, app1.data(), static_cast<Integer>(app1.size()));
      mio.ReleaseIOParam(i);  // given back: packed
    }
    EXPECT_EQ(dir.Files(), 1u);
    const TLKMarkerList& markers = mio.GetParams(0)->JPEG_Markers;
    ASSERT_EQ(markers.GetCount(), 1);
    ASSERT_EQ(markers.GetMarkerLength(0), static_cast<Integer>(app1.size()));
    EXPECT_EQ(std::memcmp(markers.GetMarkerData(0), app1.data(), app1.size()), 0);
  }
  DefTEMPPATH = saved;
  EXPECT_EQ(dir.Files(), 0u);
}

}  // namespace

