/*
 * Checks the parameter record's stream format: a hand-built byte sequence for each version from 0
 * to 29 is compared with what the writer emits and is read back item by item, and each item is
 * expected only from the first version that carries it. Builder writes the stream field by field,
 * gated on the version, and a hook can replace a tagged item to inject bad counts. FillSample puts
 * the same values on a record, and the Check table says how each item should read back. Further
 * tests cover truncated and oversized input, later version numbers, file round trips and palette
 * edge cases.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "io/lkparams.h"

namespace {

using Bytes = std::vector<Byte>;
// Lets a test replace one tagged item of a hand-built stream; returns true
// when it wrote the item itself.
using Override = std::function<bool(const std::string& Tag, Bytes& Out)>;

// Assembles a parameter stream of a given version byte by byte, item after
// item, each gated by the first version that carries it.
class Builder {
 public:
  Builder(Integer Version, Override Hook) : v_(Version), hook_(std::move(Hook)) {}
  Bytes Build();

 private:
  // Integers are written as their 4 in-memory bytes, so the stream uses the host's byte order.
  void I(Integer x) { Raw(&x, 4); }
  void U8(Byte x) { b_.push_back(x); }
  // Strings are a 4-byte length followed by the bytes, with no terminator.
  void S(const std::string& s) {
    I(static_cast<Integer>(s.size()));
    Raw(s.data(), s.size());
  }
  // Takes red, green, blue and writes blue first, so C(3, 2, 1) yields the bytes 1, 2, 3, the same
  // as TRGB{1, 2, 3}, whose property text reads "3,2,1".
  void C(Byte r, Byte g, Byte bl) { b_.insert(b_.end(), {bl, g, r}); }
  // Doubles are written as their 8 raw bytes.
  void D(double d) { Raw(&d, 8); }
  // String lists are a 4-byte count, then each string in the form S writes.
  void L(std::initializer_list<const char*> l) {
    I(static_cast<Integer>(l.size()));
    for (const char* s : l) S(s);
  }
  void Raw(const void* p, std::size_t n) {
    const auto* c = static_cast<const Byte*>(p);
    b_.insert(b_.end(), c, c + n);
  }
  // The hook may append its own bytes for the tag; when it returns true, the builder skips its
  // normal item.
  bool Hooked(const std::string& tag) { return hook_ && hook_(tag, b_); }

  Integer v_;
  Override hook_;
  Bytes b_;
};

// Each gated line adds an item from the first version that carries it; the values mirror
// FillSample, so version 29 must equal the writer's output.
Bytes Builder::Build() {
  const Integer v = v_;
  if (!Hooked("version")) I(v);
  if (!Hooked("filename")) S("pic.tif");
  // From version 2 the file type is a 4-byte integer; before that it was a single byte.
  if (v >= 2) I(20); else U8(20);
  I(16); I(4); I(640); I(480); I(150); I(151);
  // Palette: a count of 2, then two colours; the hook lets a test swap in a bad count.
  if (!Hooked("palette")) { I(2); C(3, 2, 1); C(6, 5, 4); }
  // Generic image index, image count and thumbnail flag, present from version 25.
  if (v >= 25) { I(7); I(8); U8(1); }
  U8(5); I(9); U8(1); I(2); I(11); I(12); S("doc"); S("desc"); S("page"); I(3); I(4);
  if (v >= 4) I(13);
  if (v >= 6) I(6);
  if (v >= 10) I(77);
  if (v >= 16) U8(3);
  if (v >= 26) I(2);
  S("GIF87a"); I(14); I(15); I(16); I(17); U8(1); C(3, 2, 1); U8(1); I(18); I(19); C(6, 5, 4); I(20);
  if (v >= 4) I(21);
  if (v >= 9 && !Hooked("gifcomments")) L({"c1", "c2"});
  if (v >= 12) U8(3);
  U8(4); I(55); U8(2); U8(1); I(22); U8(1);
  if (v >= 1) U8(3);
  // Markers: a flag byte, a count of one, then the marker type, length and payload; the hook
  // replaces the whole item.
  if (v >= 4 && !Hooked("markers")) { U8(0); I(1); U8(0xE1); I(4); Raw("exif", 4); }
  if (v >= 7) { I(23); I(24); }
  if (v >= 20) { U8(1); U8(1); }
  if (v >= 8) { U8(2); D(0.25); U8(1); }
  I(3); U8(0); U8(3); U8(1);
  if (v >= 28) U8(1);
  // Version 0 holds two integers here instead of the icon index. The reader must skip them, and
  // their negative values would show if they were stored.
  if (v >= 1) I(25); else { I(-5); I(-6); }
  if (v >= 3) C(9, 8, 7);
  if (v >= 11) {
    // Sixteen icon page sizes as width and height pairs, then sixteen bit counts: page i is (i+1,
    // i+2) with i*2 bits, so the last page is 16x17 with 30 bits.
    for (Integer i = 0; i < 16; ++i) { I(i + 1); I(i + 2); }
    for (Integer i = 0; i < 16; ++i) I(i * 2);
  }
  // Version 0 again has two integers to be skipped where later versions hold the cursor index and
  // hotspots.
  if (v >= 1) { I(26); I(27); I(28); } else { I(-7); I(-8); }
  if (v >= 3) C(12, 11, 10);
  // PNG interlace flag, background, filter and compression 9.
  U8(1); C(15, 14, 13); U8(2); I(9);
  if (v >= 23) { L({"k"}); L({"s"}); }
  if (v >= 27) U8(1);
  if (v >= 3) {
    // TGA position, flags, texts, date as a double, background, aspect ratio, gamma and grey-level
    // flag.
    I(29); I(30); U8(0); S("tdesc"); S("tauth"); D(45000.5); S("tname"); C(18, 17, 16); D(1.5); D(1.8); U8(1);
  }
  // The last integer before the text is the item's byte length, which the oversized-count test
  // replaces.
  if (v >= 4 && !Hooked("iptc")) { I(0); I(1); I(2); I(5); I(5); Raw("title", 5); }
  if (v >= 5) L({"pxm"});
  if (v >= 6) { I(31); I(32); }
  // PostScript paper size, compression and title, then PDF paper size and compression.
  if (v >= 14) { I(100); I(200); U8(3); S("ps"); I(300); I(400); U8(5); }
  if (v >= 15) { S("t"); S("a"); S("s"); S("k"); S("c"); S("p"); }
  if (v >= 18) I(33);
  // Profiles as a length and bytes, input first; the hook replaces the input profile's length with
  // an oversized one.
  if (v >= 17 && !Hooked("icc")) { I(2); Raw("in", 2); I(4); Raw("out!", 4); }
  // RAW decoding options, gamma and colour scales, flags and camera name, from version 18.
  if (v >= 18) { U8(1); D(0.45); D(1.25); D(1.5); D(1.75); U8(0); U8(1); U8(1); U8(1); S("Cam"); U8(1); }
  if (v >= 22) U8(1);
  if (v >= 21) { I(34); I(35); }
  // BMPRAW channel order, planes, row alignment and skip bytes.
  if (v >= 23) { U8(1); U8(1); I(32); I(36); }
  return b_;
}

// The hook defaults to none, which gives the plain stream.
Bytes Build(Integer Version, Override Hook = nullptr) { return Builder(Version, std::move(Hook)).Build(); }

// A record holding the values the builder writes.
void FillSample(TIOParamsVals& p) {
  p.FILENAME = "pic.tif";
  p.FILETYPE = 20;
  p.BITSPERSAMPLE = 16;
  p.SAMPLESPERPIXEL = 4;
  p.WIDTH = 640;
  p.HEIGHT = 480;
  p.DPIX = 150;
  p.DPIY = 151;
  p.SetColorMapCount(2);
  p.ColorMap[0] = TRGB{1, 2, 3};
  p.ColorMap[1] = TRGB{4, 5, 6};
  p.IMAGEINDEX = 7;
  p.IMAGECOUNT = 8;
  p.GETTHUMBNAIL = true;
  p.TIFF_COMPRESSION = ioTIFF_LZW;
  p.TIFF_IMAGEINDEX = 9;
  p.TIFF_PHOTOMETINTEPRET = ioTIFF_BLACKISZERO;
  p.TIFF_PLANARCONF = 2;
  p.TIFF_XPOS = 11;
  p.TIFF_YPOS = 12;
  p.TIFF_DOCUMENTNAME = "doc";
  p.TIFF_IMAGEDESCRIPTION = "desc";
  p.TIFF_PAGENAME = "page";
  p.TIFF_PAGENUMBER = 3;
  p.TIFF_PAGECOUNT = 4;
  p.TIFF_IMAGECOUNT = 13;
  p.TIFF_ORIENTATION = 6;
  p.TIFF_JPEGQUALITY = 77;
  p.TIFF_JPEGCOLORSPACE = ioJPEG_CMYK;
  p.TIFF_FILLORDER = 2;
  p.GIF_VERSION = "GIF87a";
  p.GIF_IMAGEINDEX = 14;
  p.GIF_XPOS = 15;
  p.GIF_YPOS = 16;
  p.GIF_DELAYTIME = 17;
  p.GIF_TRANSPARENT = true;
  p.GIF_TRANSPCOLOR = TRGB{1, 2, 3};
  p.GIF_INTERLACED = true;
  p.GIF_WINWIDTH = 18;
  p.GIF_WINHEIGHT = 19;
  p.GIF_BACKGROUND = TRGB{4, 5, 6};
  p.GIF_RATIO = 20;
  p.GIF_IMAGECOUNT = 21;
  p.GIF_CommentLines.Add("c1");
  p.GIF_CommentLines.Add("c2");
  p.GIF_Disposal = ioGIF_RestorePrev;
  p.JPEG_COLORSPACE = ioJPEG_YCbCrK;
  p.JPEG_QUALITY = 55;
  p.JPEG_DCTMETHOD = ioJPEG_FLOAT;
  p.JPEG_OPTIMALHUFFMAN = true;
  p.JPEG_SMOOTH = 22;
  p.JPEG_PROGRESSIVE = true;
  p.JPEG_SCALE = ioJPEG_QUARTER;
  p.JPEG_Markers.AddMarker(0xE1, "exif", 4);
  p.JPEG_ORIGINALWIDTH = 23;
  p.JPEG_ORIGINALHEIGHT = 24;
  p.JPEG_ENABLEADJUSTORIENTATION = true;
  p.JPEG_GETEXIFTHUMBNAIL = true;
  p.J2000_COLORSPACE = ioJ2000_YCbCr;
  p.J2000_RATE = 0.25;
  p.J2000_SCALABLEBY = ioJ2000_Resolution;
  p.PCX_VERSION = 3;
  p.PCX_COMPRESSION = ioPCX_UNCOMPRESSED;
  p.BMP_VERSION = ioBMP_BMOS2V2;
  p.BMP_COMPRESSION = ioBMP_RLE;
  p.BMP_HANDLETRANSPARENCY = true;
  p.ICO_IMAGEINDEX = 25;
  p.ICO_BACKGROUND = TRGB{7, 8, 9};
  for (Integer i = 0; i < 16; ++i) {
    p.ICO_PageSizes[i] = TSize{i + 1, i + 2};
    p.ICO_PageBitCounts[i] = i * 2;
  }
  p.CUR_IMAGEINDEX = 26;
  p.CUR_XHOTSPOT = 27;
  p.CUR_YHOTSPOT = 28;
  p.CUR_BACKGROUND = TRGB{10, 11, 12};
  p.PNG_INTERLACED = true;
  p.PNG_BACKGROUND = TRGB{13, 14, 15};
  p.PNG_FILTER = ioPNG_FILTER_PAETH;
  p.PNG_COMPRESSION = 9;
  p.PNG_TextKeywords.Add("k");
  p.PNG_TextStrings.Add("s");
  p.PSD_LOADLAYERS = true;
  p.TGA_XPOS = 29;
  p.TGA_YPOS = 30;
  p.TGA_COMPRESSED = false;
  p.TGA_DESCRIPTOR = "tdesc";
  p.TGA_AUTHOR = "tauth";
  p.TGA_DATE = 45000.5;
  p.TGA_IMAGENAME = "tname";
  p.TGA_BACKGROUND = TRGB{16, 17, 18};
  p.TGA_ASPECTRATIO = 1.5;
  p.TGA_GAMMA = 1.8;
  p.TGA_GRAYLEVEL = true;
  p.IPTC_Records.AddStringItem(2, 5, "title");
  p.PXM_CommentLines.Add("pxm");
  p.AVI_FrameCount = 31;
  p.AVI_FrameDelayTime = 32;
  p.PS_PAPERWIDTH = 100;
  p.PS_PAPERHEIGHT = 200;
  p.PS_COMPRESSION = ioPS_JPEG;
  p.PS_TITLE = "ps";
  p.PDF_PAPERWIDTH = 300;
  p.PDF_PAPERHEIGHT = 400;
  p.PDF_COMPRESSION = ioPDF_LZW;
  p.PDF_TITLE = "t";
  p.PDF_AUTHOR = "a";
  p.PDF_SUBJECT = "s";
  p.PDF_KEYWORDS = "k";
  p.PDF_CREATOR = "c";
  p.PDF_PRODUCER = "p";
  p.DCX_IMAGEINDEX = 33;
  // The profiles get the same short byte strings the builder writes, so the written sizes match
  // too.
  p.GetInputICC()->LoadFromBuffer("in", 2);
  p.GetOutputICC()->LoadFromBuffer("out!", 4);
  p.RAW_HALFSIZE = true;
  p.RAW_GAMMA = 0.45;
  p.RAW_BRIGHT = 1.25;
  p.RAW_REDSCALE = 1.5;
  p.RAW_BLUESCALE = 1.75;
  p.RAW_QUICKINTERPOLATE = false;
  p.RAW_USEAUTOWB = true;
  p.RAW_USECAMERAWB = true;
  p.RAW_FOURCOLORRGB = true;
  p.RAW_CAMERA = "Cam";
  p.RAW_GETEXIFTHUMBNAIL = true;
  p.RAW_AUTOADJUSTCOLORS = true;
  p.MEDIAFILE_FRAMECOUNT = 34;
  p.MEDIAFILE_FRAMEDELAYTIME = 35;
  p.BMPRAW_ChannelOrder = coBGR;
  p.BMPRAW_Planes = plPlanar;
  p.BMPRAW_RowAlignBits = 32;
  p.BMPRAW_SkipBytes = 36;
}

// Returns exactly the bytes SaveToStream writes into an empty memory stream.
Bytes ParamSave(TIOParamsVals& p) {
  TMemoryStream s;
  p.SaveToStream(&s);
  const auto* m = static_cast<const Byte*>(s.GetMemory());
  return Bytes(m, m + s.GetSize());
}

void ParamLoad(TIOParamsVals& p, const Bytes& b) {
  TMemoryStream s;
  // The write is skipped for an empty buffer, leaving the stream empty; the position is rewound so
  // the reader starts at the version.
  if (!b.empty()) s.WriteBuffer(b.data(), static_cast<Int64>(b.size()));
  s.SetPosition(0);
  p.LoadFromStream(&s);
}

String Join(const TStringList& l) { return l.GetCommaText(); }
// A profile's raw bytes as text, or a marker string when there is no profile, so a missing profile
// and an empty one read differently.
String Icc(const std::unique_ptr<TLKICC>& i) {
  return i ? String(i->GetRaw().begin(), i->GetRaw().end()) : String("<none>");
}

// What each stream item reads back as, with the first version carrying it.
struct Check {
  // First stream version that carries the item; in older versions the item must read as it does in
  // a fresh record.
  Integer since;
  const char* name;
  std::function<String(TIOParamsVals&)> get;
  String want;
};

// Reads the item through the record's keyword lookup, so it is compared in its text form.
std::function<String(TIOParamsVals&)> Kw(const char* key) {
  return [key](TIOParamsVals& p) { return p.GetProperty(key); };
}

std::vector<Check> Checks() {
  std::vector<Check> c;
  auto kw = [&c](Integer since, const char* key, const char* want) { c.push_back({since, key, Kw(key), want}); };
  kw(0, "FILENAME", "pic.tif");
  kw(0, "FILETYPE", "20");
  kw(0, "BITSPERSAMPLE", "16");
  kw(0, "SAMPLESPERPIXEL", "4");
  kw(0, "WIDTH", "640");
  kw(0, "HEIGHT", "480");
  kw(0, "DPIX", "150");
  kw(0, "DPIY", "151");
  kw(0, "COLORMAPCOUNT", "2");
  // Entry 1 is the second colour; its text lists red, green, blue, so C(6, 5, 4) reads "6,5,4".
  kw(0, "COLORMAPITEM1", "6,5,4");
  kw(25, "IMAGEINDEX", "7");
  kw(25, "IMAGECOUNT", "8");
  kw(25, "GETTHUMBNAIL", "1");
  kw(0, "TIFF_COMPRESSION", "5");
  kw(0, "TIFF_IMAGEINDEX", "9");
  kw(0, "TIFF_PHOTOMETINTEPRET", "1");
  kw(0, "TIFF_PLANARCONF", "2");
  kw(0, "TIFF_XPOS", "11");
  kw(0, "TIFF_YPOS", "12");
  kw(0, "TIFF_DOCUMENTNAME", "doc");
  kw(0, "TIFF_IMAGEDESCRIPTION", "desc");
  kw(0, "TIFF_PAGENAME", "page");
  kw(0, "TIFF_PAGENUMBER", "3");
  kw(0, "TIFF_PAGECOUNT", "4");
  kw(4, "TIFF_IMAGECOUNT", "13");
  kw(6, "TIFF_ORIENTATION", "6");
  kw(10, "TIFF_JPEGQUALITY", "77");
  kw(16, "TIFF_JPEGCOLORSPACE", "3");
  kw(26, "TIFF_FILLORDER", "2");
  kw(0, "GIF_VERSION", "GIF87a");
  kw(0, "GIF_IMAGEINDEX", "14");
  kw(0, "GIF_XPOS", "15");
  kw(0, "GIF_YPOS", "16");
  kw(0, "GIF_DELAYTIME", "17");
  kw(0, "GIF_TRANSPARENT", "1");
  kw(0, "GIF_TRANSPCOLOR", "3,2,1");
  kw(0, "GIF_INTERLACED", "1");
  kw(0, "GIF_WINWIDTH", "18");
  kw(0, "GIF_WINHEIGHT", "19");
  kw(0, "GIF_BACKGROUND", "6,5,4");
  kw(0, "GIF_RATIO", "20");
  kw(4, "GIF_IMAGECOUNT", "21");
  c.push_back({9, "GIF_CommentLines", [](TIOParamsVals& p) { return Join(p.GIF_CommentLines); }, "c1,c2"});
  c.push_back({12, "GIF_Disposal", [](TIOParamsVals& p) { return IntToStr(Integer{p.GIF_Disposal}); }, "3"});
  kw(0, "JPEG_COLORSPACE", "4");
  kw(0, "JPEG_QUALITY", "55");
  kw(0, "JPEG_DCTMETHOD", "2");
  kw(0, "JPEG_OPTIMALHUFFMAN", "1");
  kw(0, "JPEG_SMOOTH", "22");
  kw(0, "JPEG_PROGRESSIVE", "1");
  kw(1, "JPEG_SCALE", "3");
  c.push_back({4, "JPEG_Markers",
               [](TIOParamsVals& p) {
                 String s;
                 for (Integer i = 0; i < p.JPEG_Markers.GetCount(); ++i)
                   s += IntToStr(Integer{p.JPEG_Markers.GetMarkerType(i)}) + ":" +
                        String(reinterpret_cast<const char*>(p.JPEG_Markers.GetMarkerData(i)),
                               static_cast<std::size_t>(p.JPEG_Markers.GetMarkerLength(i)));
                 return s;
               },
               "225:exif"});
  kw(7, "JPEG_ORIGINALWIDTH", "23");
  kw(7, "JPEG_ORIGINALHEIGHT", "24");
  kw(20, "JPEG_ENABLEADJUSTORIENTATION", "1");
  kw(20, "JPEG_GETEXIFTHUMBNAIL", "1");
  kw(8, "J2000_COLORSPACE", "2");
  kw(8, "J2000_RATE", "0.25");
  kw(8, "J2000_SCALABLEBY", "1");
  kw(0, "PCX_VERSION", "3");
  kw(0, "PCX_COMPRESSION", "0");
  kw(0, "BMP_VERSION", "3");
  kw(0, "BMP_COMPRESSION", "1");
  kw(28, "BMP_HANDLETRANSPARENCY", "1");
  kw(1, "ICO_IMAGEINDEX", "25");
  kw(3, "ICO_BACKGROUND", "9,8,7");
  // Compares the last page's size and bit count plus the first page's width, which is 1 here but
  // 64 in a fresh record.
  c.push_back({11, "ICO_Pages",
               [](TIOParamsVals& p) {
                 return IntToStr(p.ICO_PageSizes[15].cx) + "x" + IntToStr(p.ICO_PageSizes[15].cy) + "/" +
                        IntToStr(p.ICO_PageBitCounts[15]) + "/" + IntToStr(p.ICO_PageSizes[0].cx);
               },
               "16x17/30/1"});
  kw(1, "CUR_IMAGEINDEX", "26");
  kw(1, "CUR_XHOTSPOT", "27");
  kw(1, "CUR_YHOTSPOT", "28");
  kw(3, "CUR_BACKGROUND", "12,11,10");
  kw(0, "PNG_INTERLACED", "1");
  kw(0, "PNG_BACKGROUND", "15,14,13");
  kw(0, "PNG_FILTER", "2");
  kw(0, "PNG_COMPRESSION", "9");
  c.push_back({23, "PNG_Text",
               [](TIOParamsVals& p) { return Join(p.PNG_TextKeywords) + "=" + Join(p.PNG_TextStrings); }, "k=s"});
  kw(27, "PSD_LOADLAYERS", "1");
  kw(3, "TGA_XPOS", "29");
  kw(3, "TGA_YPOS", "30");
  kw(3, "TGA_COMPRESSED", "0");
  kw(3, "TGA_DESCRIPTOR", "tdesc");
  kw(3, "TGA_AUTHOR", "tauth");
  c.push_back({3, "TGA_DATE", [](TIOParamsVals& p) { return FloatToStr(p.TGA_DATE); }, "45000.5"});
  kw(3, "TGA_IMAGENAME", "tname");
  kw(3, "TGA_BACKGROUND", "18,17,16");
  kw(3, "TGA_ASPECTRATIO", "1.5");
  kw(3, "TGA_GAMMA", "1.8");
  kw(3, "TGA_GRAYLEVEL", "1");
  c.push_back({4, "IPTC_Records", [](TIOParamsVals& p) { return p.IPTC_Records.GetStrings(0); }, "title"});
  c.push_back({5, "PXM_CommentLines", [](TIOParamsVals& p) { return Join(p.PXM_CommentLines); }, "pxm"});
  c.push_back({6, "AVI",
               [](TIOParamsVals& p) { return IntToStr(p.AVI_FrameCount) + "," + IntToStr(p.AVI_FrameDelayTime); },
               "31,32"});
  kw(14, "PS_PAPERWIDTH", "100");
  kw(14, "PS_PAPERHEIGHT", "200");
  kw(14, "PS_COMPRESSION", "3");
  kw(14, "PS_TITLE", "ps");
  kw(14, "PDF_PAPERWIDTH", "300");
  kw(14, "PDF_PAPERHEIGHT", "400");
  kw(14, "PDF_COMPRESSION", "5");
  kw(15, "PDF_TITLE", "t");
  kw(15, "PDF_AUTHOR", "a");
  kw(15, "PDF_SUBJECT", "s");
  kw(15, "PDF_KEYWORDS", "k");
  kw(15, "PDF_CREATOR", "c");
  kw(15, "PDF_PRODUCER", "p");
  kw(18, "DCX_IMAGEINDEX", "33");
  // The annotation container has no bytes of its own: from version 13 the
  // reader makes an empty one.
  c.push_back({13, "ImagingAnnot", [](TIOParamsVals& p) { return String(p.ImagingAnnot ? "made" : "none"); }, "made"});
  c.push_back({17, "InputICC", [](TIOParamsVals& p) { return Icc(p.InputICC); }, "in"});
  c.push_back({17, "OutputICC", [](TIOParamsVals& p) { return Icc(p.OutputICC); }, "out!"});
  kw(18, "RAW_HALFSIZE", "1");
  kw(18, "RAW_GAMMA", "0.45");
  kw(18, "RAW_BRIGHT", "1.25");
  kw(18, "RAW_REDSCALE", "1.5");
  kw(18, "RAW_BLUESCALE", "1.75");
  kw(18, "RAW_QUICKINTERPOLATE", "0");
  kw(18, "RAW_USEAUTOWB", "1");
  kw(18, "RAW_USECAMERAWB", "1");
  kw(18, "RAW_FOURCOLORRGB", "1");
  kw(18, "RAW_CAMERA", "Cam");
  kw(18, "RAW_GETEXIFTHUMBNAIL", "1");
  kw(22, "RAW_AUTOADJUSTCOLORS", "1");
  kw(21, "MEDIAFILE_FRAMECOUNT", "34");
  kw(21, "MEDIAFILE_FRAMEDELAYTIME", "35");
  c.push_back({23, "BMPRAW",
               [](TIOParamsVals& p) {
                 return IntToStr(Integer{p.BMPRAW_ChannelOrder}) + "," + IntToStr(Integer{p.BMPRAW_Planes}) + "," +
                        IntToStr(p.BMPRAW_RowAlignBits) + "," + IntToStr(p.BMPRAW_SkipBytes);
               },
               "1,1,32,36"});
  return c;
}

class ParamStreamTest : public ::testing::Test {
 protected:
  // A fixed clock, so any value taken from the current time is the same on every run.
  void SetUp() override { SetNowFunction([] { return EncodeDate(2026, 3, 14) + 0.25; }); }
  // Restores the normal clock for later tests.
  void TearDown() override { SetNowFunction(nullptr); }
};

// The writer emits version 29, so a filled record must match the hand-built version 29 byte for
// byte.
TEST_F(ParamStreamTest, WriterMatchesTheHandBuiltCurrentVersion) {
  TIOParamsVals p;
  FillSample(p);
  EXPECT_EQ(ParamSave(p), Build(29));
}

TEST_F(ParamStreamTest, DefaultRecordStartAndEmptyForms) {
  TIOParamsVals p;
  const Bytes b = ParamSave(p);
  Integer head[3];
  // The first 12 bytes are the version, then the file name length and the file type of a fresh
  // record, both 0.
  std::memcpy(head, b.data(), 12);
  EXPECT_EQ(head[0], 29);
  EXPECT_EQ(head[1], 0);
  EXPECT_EQ(head[2], 0);
  // Saving made both profiles (the output one with the sRGB profile, which
  // has no bytes to write) ...
  ASSERT_TRUE(p.InputICC);
  ASSERT_TRUE(p.OutputICC);
  EXPECT_TRUE(p.OutputICC->IsSRGB());
  // ... and reading it back leaves an output profile holding nothing.
  TIOParamsVals q;
  ParamLoad(q, b);
  ASSERT_TRUE(q.OutputICC);
  EXPECT_FALSE(q.OutputICC->IsValid());
  // Saving again gives the same bytes, so an output profile holding nothing writes the same as the
  // sRGB default.
  EXPECT_EQ(ParamSave(q), b);
}

// For each version the whole stream must be consumed, and each item must hold the builder's value
// or, for versions before the one that introduced it, a fresh record's value.
TEST_F(ParamStreamTest, EveryVersionReadsExactlyTheItemsItCarries) {
  const std::vector<Check> checks = Checks();
  TIOParamsVals fresh;
  for (Integer v = 0; v <= 29; ++v) {
    TIOParamsVals p;
    const Bytes b = Build(v);
    TMemoryStream s;
    s.WriteBuffer(b.data(), static_cast<Int64>(b.size()));
    s.SetPosition(0);
    ASSERT_NO_THROW(p.LoadFromStream(&s)) << "version " << v;
    // Ending exactly at the stream's size shows that the reader took every item and nothing
    // beyond.
    EXPECT_EQ(s.GetPosition(), s.GetSize()) << "version " << v;
    for (const Check& c : checks) {
      // Items newer than the version are compared with an untouched record.
      const String want = v >= c.since ? c.want : c.get(fresh);
      EXPECT_EQ(c.get(p), want) << c.name << " in version " << v;
    }
  }
}

// Fields set before loading are reset when the stream lacks them, not left as they were.
TEST_F(ParamStreamTest, VersionZeroSkipsTheOldIconAndCursorValues) {
  TIOParamsVals p;
  p.ICO_IMAGEINDEX = 4;
  p.CUR_IMAGEINDEX = 4;
  p.CUR_XHOTSPOT = 4;
  ParamLoad(p, Build(0));
  EXPECT_EQ(p.ICO_IMAGEINDEX, 0);
  EXPECT_EQ(p.CUR_IMAGEINDEX, 0);
  EXPECT_EQ(p.CUR_XHOTSPOT, 0);
  EXPECT_EQ(p.CUR_YHOTSPOT, 0);
  EXPECT_EQ(p.PNG_COMPRESSION, 9);  // the items after the skipped ones line up
}

// A version above 29 is read with the version 29 layout, so the last item still lines up.
TEST_F(ParamStreamTest, LaterVersionsReadAsTheCurrentOne) {
  TIOParamsVals p;
  Bytes b = Build(29);
  const Integer future = 40;
  // Only the leading 4-byte version is patched.
  std::memcpy(b.data(), &future, 4);
  ParamLoad(p, b);
  EXPECT_EQ(p.BMPRAW_SkipBytes, 36);
}

// Loading stores fields directly: the owner hears nothing, DPI does not reach the EXIF resolution,
// TIFF orientation does not reach EXIF orientation, and EXIF and XMP data the stream does not hold
// stay as they were.
TEST_F(ParamStreamTest, ReadingStoresFieldsWithoutTheSetters) {
  struct Owner : TIOParamsOwner {
    Integer told = 0;
    bool GetParamsBitmapSize(Integer&, Integer&) override { return false; }
    void ParamsDPIXChanged(Integer) override { ++told; }
    void ParamsDPIYChanged(Integer) override { ++told; }
  } owner;
  TIOParamsVals p(&owner);
  // Discards the constructor's notifications, so only those from loading are counted.
  owner.told = 0;
  p.EXIF_XRESOLUTION = 300.0;
  p.EXIF_ORIENTATION = 8;
  p.EXIF_MAKE = "Maker";
  p.XMP_INFO = "<xmp/>";
  ParamLoad(p, Build(29));
  EXPECT_EQ(p.DPIX, 150);
  EXPECT_EQ(p.EXIF_XRESOLUTION, 300.0);
  EXPECT_EQ(p.TIFF_ORIENTATION, 6);
  EXPECT_EQ(p.EXIF_ORIENTATION, 8);
  EXPECT_EQ(owner.told, 0);
  EXPECT_EQ(p.EXIF_MAKE, "Maker");
  EXPECT_EQ(p.XMP_INFO, "<xmp/>");
  // The generic and TIFF indexes keep their separate stored values instead of being made equal.
  EXPECT_EQ(p.IMAGEINDEX, 7);
  EXPECT_EQ(p.TIFF_IMAGEINDEX, 9);
}

// Every prefix shorter than the full stream must throw EReadError, leave the stream at its start
// and leave the record as it was before.
TEST_F(ParamStreamTest, TruncatedStreamsAreRefusedAndChangeNothing) {
  const Bytes good = Build(29);
  TIOParamsVals p;
  const Bytes before = ParamSave(p);
  for (std::size_t n = 0; n < good.size(); ++n) {
    TMemoryStream s;
    s.WriteBuffer(good.data(), static_cast<Int64>(n));
    s.SetPosition(0);
    EXPECT_THROW(p.LoadFromStream(&s), EReadError) << n;
    // The reader puts the stream back where it started.
    EXPECT_EQ(s.GetPosition(), 0) << n;
  }
  EXPECT_EQ(ParamSave(p), before);
}

// A count or length that is negative, or larger than the bytes left, must throw EReadError. The
// record keeps its earlier quality and empty file name.
TEST_F(ParamStreamTest, HugeOrNegativeCountsAreRefused) {
  // Appends an integer in the same 4-byte form the builder uses.
  auto int32 = [](Bytes& out, Integer x) {
    const auto* c = reinterpret_cast<const Byte*>(&x);
    out.insert(out.end(), c, c + 4);
  };
  struct Case {
    const char* name;
    Override hook;
  };
  const Case cases[] = {
      {"negative version", [&](const std::string& t, Bytes& o) { return t == "version" && (int32(o, -1), true); }},
      {"file name longer than the stream",
       [&](const std::string& t, Bytes& o) { return t == "filename" && (int32(o, 0x7FFFFFF0), true); }},
      {"negative file name length",
       [&](const std::string& t, Bytes& o) { return t == "filename" && (int32(o, -2), true); }},
      {"palette of 2^31-1 entries",
       [&](const std::string& t, Bytes& o) { return t == "palette" && (int32(o, 0x7FFFFFFF), true); }},
      {"negative palette count",
       [&](const std::string& t, Bytes& o) { return t == "palette" && (int32(o, -3), true); }},
      {"comment list count",
       [&](const std::string& t, Bytes& o) { return t == "gifcomments" && (int32(o, 0x40000000), true); }},
      {"marker count",
       [&](const std::string& t, Bytes& o) {
         // The marker item starts with a flag byte before its count, so the hook writes both to
         // place the huge count where the reader expects it.
         if (t != "markers") return false;
         o.push_back(0);
         int32(o, 0x7FFFFFFF);
         return true;
       }},
      {"IPTC item length",
       [&](const std::string& t, Bytes& o) {
         if (t != "iptc") return false;
         int32(o, 0);
         int32(o, 1);
         int32(o, 2);
         int32(o, 5);
         int32(o, 0x7FFFFFFF);
         return true;
       }},
      {"profile size", [&](const std::string& t, Bytes& o) { return t == "icc" && (int32(o, 0x7FFFFFFF), true); }},
  };
  for (const Case& c : cases) {
    TIOParamsVals p;
    // A non-default value that must survive the failed load.
    p.JPEG_QUALITY = 61;
    TMemoryStream s;
    const Bytes b = Build(29, c.hook);
    s.WriteBuffer(b.data(), static_cast<Int64>(b.size()));
    s.SetPosition(0);
    EXPECT_THROW(p.LoadFromStream(&s), EReadError) << c.name;
    EXPECT_EQ(p.JPEG_QUALITY, 61) << c.name;
    // The file name comes early in the stream, so an empty name shows that values read before the
    // failure were not kept.
    EXPECT_EQ(p.FILENAME, "") << c.name;
  }
}

TEST_F(ParamStreamTest, FileRoundTripAndOpenErrors) {
  const String dir = GetTempFolder();
  // The process id in the name keeps parallel runs from sharing one file.
  const String name = dir + "lkparams_test_" + IntToStr(static_cast<Integer>(::getpid())) + ".prm";
  TIOParamsVals p, q;
  FillSample(p);
  p.SaveToFile(name);
  q.LoadFromFile(name);
  EXPECT_EQ(ParamSave(q), Build(29));
  // Saving again replaces the file in one step.
  p.JPEG_QUALITY = 12;
  p.SaveToFile(name);
  q.LoadFromFile(name);
  EXPECT_EQ(q.JPEG_QUALITY, 12);
  EXPECT_TRUE(DeleteFile(name));
  // Opening the deleted file raises EFOpenError, and saving into a missing folder raises
  // EFCreateError.
  EXPECT_THROW(q.LoadFromFile(name), EFOpenError);
  EXPECT_THROW(p.SaveToFile(dir + "no_such_folder_xyz/params.prm"), EFCreateError);
}

}  // namespace

// A palette of one entry comes back as it was and the items after it stay
// in step; a record read from a stream without a palette has none,
// whatever it held before.
TEST_F(ParamStreamTest, APaletteOfOneEntryOrNoneReadsBack) {
  // Two records go into one stream back to back, so the second load also shows that the first
  // stopped exactly at its own end.
  TIOParamsVals one;
  one.SetColorMapCount(1);
  one.ColorMap[0] = TRGB{7, 8, 9};
  one.JPEG_QUALITY = 33;
  TMemoryStream s;
  one.SaveToStream(&s);
  TIOParamsVals none;
  none.SaveToStream(&s);
  s.SetPosition(0);
  TIOParamsVals back;
  back.LoadFromStream(&s);
  ASSERT_EQ(back.COLORMAPCOUNT, 1);
  ASSERT_EQ(back.ColorMap.size(), 1u);
  // TRGB's first field is blue, so {7, 8, 9} reads back with b 7 and r 9.
  EXPECT_EQ(back.ColorMap[0].b, 7);
  EXPECT_EQ(back.ColorMap[0].g, 8);
  EXPECT_EQ(back.ColorMap[0].r, 9);
  EXPECT_EQ(back.JPEG_QUALITY, 33);
  // The second record was saved without a palette, and loading it empties the palette read before.
  back.LoadFromStream(&s);
  EXPECT_EQ(back.COLORMAPCOUNT, 0);
  EXPECT_TRUE(back.ColorMap.empty());
}

// A palette of 4096 entries (12-bit samples) takes more bytes than all the
// items after it, and reads back whole.
TEST_F(ParamStreamTest, APaletteLongerThanTheItemsAfterItReadsBack) {
  TIOParamsVals none;
  TMemoryStream plain;
  none.SaveToStream(&plain);
  // The plain record's stream must be under 4096 bytes, so the palette alone (3 bytes per entry,
  // 12288 in all) outweighs everything after it.
  ASSERT_LT(plain.GetSize(), 4096);
  TIOParamsVals wide;
  wide.SetColorMapCount(4096);
  // Entry i stores the low byte of i, i>>4 and i>>8; for 4095 that is 0xFF, 0xFF, 0x0F, which the
  // checks on b and r read back.
  for (int i = 0; i < 4096; ++i) wide.ColorMap[size_t(i)] = TRGB{Byte(i), Byte(i >> 4), Byte(i >> 8)};
  wide.JPEG_QUALITY = 41;
  TIOParamsVals back;
  {
    TMemoryStream s;
    wide.SaveToStream(&s);
    s.SetPosition(0);
    back.LoadFromStream(&s);
  }
  ASSERT_EQ(back.COLORMAPCOUNT, 4096);
  ASSERT_EQ(back.ColorMap.size(), 4096u);
  EXPECT_EQ(back.ColorMap[4095].b, 0xFF);
  EXPECT_EQ(back.ColorMap[4095].r, 0x0F);
  EXPECT_EQ(back.JPEG_QUALITY, 41);
}
