// The packed form of the parameter records the multi-image component keeps
// for entries nobody asked for lately: what callers read back is the same.
#include "views/lkmiopack.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/lkbitmap.h"
#include "io/lkkeywords.h"
#include "io/lkparams.h"
#include "views/lkmloader.h"

namespace {

String KeywordValue(const TLKKeywordInfo& K, std::size_t I) {
  const std::string n = std::to_string(I + 2);
  switch (K.Kind) {
    case lkkInteger: return n;
    case lkkByte: return std::to_string(I % 5 + 1);
    // Odd indices give "T" and even ones "true", so both spellings go through SetProperty.
    case lkkBoolean: return I % 2 ? "T" : "true";
    case lkkReal: return n + ".25";
    case lkkText: return "t" + n;
    case lkkColour: return n + "," + std::to_string(I + 3) + "," + std::to_string(I + 4);
    case lkkDate: return DateToStr(45000.0 + I);
  }
  return n;
}

// Puts a "|" after every string, so an empty entry still shows: "one" and "" give "one||".
String Lines(const TStringList& L) {
  String s;
  for (Integer i = 0; i < L.GetCount(); ++i) s += L.Get(i) + "|";
  return s;
}

// Every keyword's text and every field without a keyword, one line each.
String Dump(TIOParamsVals& P) {
  std::ostringstream o;
  for (const TLKKeywordInfo& k : LKParamsKeywords()) {
    // The COLORMAPITEM keyword is read under the name COLORMAPITEM1, and the setup loop skips it.
    const String name = String(k.Name) == "COLORMAPITEM" ? "COLORMAPITEM1" : String(k.Name);
    o << name << "=" << P.GetProperty(name) << "\n";
  }
  // The loops run over 2, 6 and 2 indices, which cover the entries the test sets (1, 5 and 0).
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
  // A -1 marks an absent thumbnail or annotation object, so a record that holds an empty
  // annotation object dumps differently from one that holds none.
  o << "\nObjects: thumbnail " << (P.EXIF_ThumbnailImage ? P.EXIF_ThumbnailImage->GetWidth() : -1) << " input "
    << (P.InputICC != nullptr) << " output " << (P.OutputICC != nullptr) << " annotations "
    << (P.ImagingAnnot ? P.ImagingAnnot->GetObjectsCount() : -1);
  if (P.ImagingAnnot && P.ImagingAnnot->GetObjectsCount() > 0)
    o << " " << P.ImagingAnnot->GetObject(0)->Text << " parent " << (P.ImagingAnnot->GetParent() == &P);
  o << "\nLZW=" << (P.GIF_LZWDecompressor != nullptr) << (P.TIFF_LZWCompressor != nullptr) << "\n";
  return o.str();
}

// Packs P and unpacks it into a new record that the caller owns through the returned pointer.
std::unique_ptr<TIOParamsVals> Repacked(TIOParamsVals& P) {
  TLKMPackedParams packed(P);
  return packed.Unpack();
}

TEST(MIOPackTest, APackedRecordGivesBackEveryField) {
  // Dump reports whether each record holds the LZW decompressor and compressor. The record named
  // unchanged clears its compressor, so the absence must also come back.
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
  // The length of 9 counts the two zero bytes inside the data.
  full.JPEG_Markers.AddMarker(0xE1, "Exif\0\0abc", 9);
  full.JPEG_Markers.AddMarker(0xFE, "note", 4);
  full.IPTC_Records.AddStringItem(2, 120, "caption");
  // The four zero bytes are written to the stream and then committed with Update before the dump
  // reads its size.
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

  // Each record is dumped before packing, and the unpacked copy must dump to the same text.
  for (TIOParamsVals* p : {&plain, &full, &unchanged}) {
    const String before = Dump(*p);
    std::unique_ptr<TIOParamsVals> back = Repacked(*p);
    EXPECT_EQ(Dump(*back), before);
  }

  // The fields callers read, one by one, for a picture read as a thumbnail.
  TIOParamsVals read;
  // Prepares the record as a 128 x 128 thumbnail read. JPEG_SCALE and GETTHUMBNAIL are not set
  // below, so their expected values come from this call.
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
  // Each row pairs a field's name with the value read back and the value wanted, so a failure
  // names the field.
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
  // IMAGEINDEX and TIFF_IMAGEINDEX are both expected to be 4, since SetImageIndex(4) was the only
  // index call.
  for (const Field& f : fields) EXPECT_EQ(f.Got, f.Want) << f.Name;
  // FILENAME is checked on its own because Field holds only Integer values.
  EXPECT_EQ(back->FILENAME, "/a/long/folder/name/of/pictures/p00001.jpg");
}

}  // namespace
