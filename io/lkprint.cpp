// Printing of the I/O component: placement of the picture on a page of any
// canvas, and the print-preview settings with their stored form and
// keywords. What needs the process-wide printer (its page, the preview of
// it, the print forms) is in io/lkprint_printer.cpp.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/lkbitmap.h"
#include "core/lkioglobals.h"
#include "core/lkstreams.h"
#include "core/lkutils.h"
#include "io/lkprintparams.h"
#include "io/lumerakio.h"
#include "platform/atomicfile.h"
#include "platform/graphics.h"
#include "platform/sysutils.h"

namespace {

// Reals of the keywords: "." or "," as the decimal separator, 0 otherwise.
double KeywordReal(const String& V) { return LKStrToFloatDef(V, 0.0); }

// Any text TryStrToInt refuses, the empty string included, gives 0 rather than an error, so
// SetProperty can range-check the result without a failure path.
Integer KeywordInt(const String& V) {
  Integer n = 0;
  return TryStrToInt(V, n) ? n : 0;
}

// The stored reals: 8-byte little-endian IEEE doubles.
void PutReal(Byte* P, double V) {
  // The double's bit pattern is copied whole into a 64-bit integer and sent out lowest byte first,
  // so the stored form is little-endian on any host; 1.0 (bits 0x3FF0000000000000) becomes six
  // zero bytes, then 0xF0, 0x3F.
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(V);
  for (int i = 0; i < 8; ++i) P[i] = static_cast<Byte>(bits >> (8 * i));
}

// Byte i goes back to bits 8i to 8i+7, the inverse of PutReal; the result may be NaN or infinite,
// which LoadFromBytes checks for.
double GetReal(const Byte* P) {
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(P[i]) << (8 * i);
  return std::bit_cast<double>(bits);
}

// Control characters are dropped and the rest upper-cased, so "marginTop" and "MARGINTOP" with a
// trailing line break both match "MARGINTOP".
String KeywordName(const String& Keyword) { return UpperCase(LKRemoveCtrlChars(Keyword)); }

// A picture with transparent parts prints as it shows: composed over the
// white paper. Null when the picture has no alpha channel or is opaque
// everywhere (it prints as it is); otherwise a 24-bit copy composed over
// white.
std::unique_ptr<TLKBitmap> OverPaper(TLKBitmap* Bitmap) {
  // No alpha channel: null at once, and the caller prints the bitmap itself.
  if (!Bitmap->GetHasAlphaChannel()) return nullptr;
  TLKBitmap* alpha = Bitmap->GetAlphaChannel();
  const Integer w = Bitmap->GetWidth(), h = Bitmap->GetHeight();
  // An alpha channel that is missing or not the picture's size is not applied; the picture prints
  // unchanged.
  if (alpha == nullptr || alpha->GetWidth() != w || alpha->GetHeight() != h) return nullptr;
  bool opaque = true;
  // The scan stops at the first alpha byte below 255; the outer loop tests the flag too, so it
  // ends with the inner one.
  for (Integer y = 0; y < h && opaque; ++y) {
    const Byte* a = static_cast<const Byte*>(alpha->GetScanLine(y));
    for (Integer x = 0; x < w; ++x)
      if (a[x] != 255) {
        opaque = false;
        break;
      }
  }
  // An opaque picture needs no copy, so a large picture is only duplicated when the blend changes
  // it.
  if (opaque) return nullptr;
  auto paper = std::make_unique<TLKBitmap>();
  paper->Assign(Bitmap);
  // The copy is forced to 24-bit RGB so each scan line holds three bytes a pixel for the loop
  // below; the weights still come from the source's alpha channel, not the copy's.
  if (paper->GetPixelFormat() != lk24RGB) paper->SetPixelFormat(lk24RGB);
  paper->RemoveAlphaChannel();
  for (Integer y = 0; y < h; ++y) {
    const Byte* a = static_cast<const Byte*>(alpha->GetScanLine(y));
    Byte* p = static_cast<Byte*>(paper->GetScanLine(y));
    for (Integer x = 0; x < w; ++x, p += 3) {
      // Each channel moves toward white by the transparency, rounded: p=0 at k=128 gives (0 +
      // 255*127 + 127) / 255 = 127, k=0 gives 255 whatever p is, and k=255 gives p back unchanged.
      const Integer k = a[x];
      for (Integer c = 0; c < 3; ++c) p[c] = Byte((p[c] * k + 255 * (255 - k) + 127) / 255);
    }
  }
  // The caller owns the copy and must keep it alive while it draws from it.
  return paper;
}

}  // namespace

Integer LKPrintDevicePixels(double Dpi, double Inches) {
  const double v = std::trunc(Dpi * Inches);
  if (!(v == v)) return 0;
  if (v > 1e9) return 1000000000;
  if (v < -1e9) return -1000000000;
  return static_cast<Integer>(v);
}

// ---------------------------------------------------------------------------
// Settings

void TIOPrintPreviewParams::SaveToStream(TStream* Stream) const {
  // Layout: four margins at 0 to 31, Position at 32, Size at 33, then Width, Height, Gamma at 34,
  // 42, 50; seven 8-byte reals and two bytes make the 58 of StreamSize.
  Byte form[StreamSize];
  PutReal(form + 0, MarginTop);
  PutReal(form + 8, MarginLeft);
  PutReal(form + 16, MarginRight);
  PutReal(form + 24, MarginBottom);
  form[32] = Position;
  form[33] = Size;
  PutReal(form + 34, Width);
  PutReal(form + 42, Height);
  PutReal(form + 50, Gamma);
  // One buffered write, so the stream grows by exactly StreamSize bytes or WriteBuffer fails.
  Stream->WriteBuffer(form, StreamSize);
}

bool TIOPrintPreviewParams::LoadFromBytes(const Byte* Data, size_t Count) {
  // A short or damaged form is refused as a whole: half-read settings
  // would print with margins from one use and sizes from another.
  if (!Data || Count < static_cast<size_t>(StreamSize)) return false;
  // All seven reals are decoded and checked before any field changes, which is what keeps a
  // refused form from leaving the settings half-loaded.
  double reals[7];
  // The offsets mirror SaveToStream; the jump from 24 to 34 steps over the two enumeration bytes.
  const size_t offsets[7] = {0, 8, 16, 24, 34, 42, 50};
  for (int i = 0; i < 7; ++i) {
    reals[i] = GetReal(Data + offsets[i]);
    if (!std::isfinite(reals[i])) return false;
  }
  // Position must lie in 0..8 and Size in 0..3, the ranges of their enumerations.
  if (Data[32] > ppBottomRight || Data[33] > psSpecifiedSize) return false;
  MarginTop = reals[0];
  MarginLeft = reals[1];
  MarginRight = reals[2];
  MarginBottom = reals[3];
  Position = static_cast<TIOPrintPreviewPosition>(Data[32]);
  Size = static_cast<TIOPrintPreviewSize>(Data[33]);
  Width = reals[4];
  Height = reals[5];
  Gamma = reals[6];
  return true;
}

bool TIOPrintPreviewParams::LoadFromStream(TStream* Stream) {
  // The start is kept so a refused or short form puts the stream back; on success it sits
  // StreamSize bytes further on.
  const Int64 start = Stream->Position();
  Byte form[StreamSize];
  const Integer got = Stream->Read(form, StreamSize);
  if (got != StreamSize || !LoadFromBytes(form, StreamSize)) {
    Stream->SetPosition(start);
    return false;
  }
  return true;
}

void TIOPrintPreviewParams::SaveToFile(const String& FileName) const {
  // The form goes through SaveToStream into WriteFileAtomically, which gives the
  // replace-only-when-complete behaviour the header describes.
  WriteFileAtomically(FileName, [this](TStream* S) { SaveToStream(S); });
}

bool TIOPrintPreviewParams::LoadFromFile(const String& FileName) {
  // Failures to open the file are not caught here; they reach the caller as exceptions.
  TFileStream f(FileName, fmOpenRead);
  return LoadFromStream(&f);
}

String TIOPrintPreviewParams::GetProperty(const String& Keyword) const {
  const String k = KeywordName(Keyword);
  if (k == "MARGINTOP") return LKFloatToStr(MarginTop);
  if (k == "MARGINLEFT") return LKFloatToStr(MarginLeft);
  if (k == "MARGINRIGHT") return LKFloatToStr(MarginRight);
  if (k == "MARGINBOTTOM") return LKFloatToStr(MarginBottom);
  // Enumerations are given as their numbers: Position ppCenter gives "4", Size psFitToPage gives
  // "1".
  if (k == "POSITION") return IntToStr(static_cast<Integer>(Position));
  if (k == "SIZE") return IntToStr(static_cast<Integer>(Size));
  if (k == "WIDTH") return LKFloatToStr(Width);
  if (k == "HEIGHT") return LKFloatToStr(Height);
  if (k == "GAMMA") return LKFloatToStr(Gamma);
  return "";
}

void TIOPrintPreviewParams::SetProperty(const String& Keyword, const String& Value) {
  const String k = KeywordName(Keyword);
  // Control characters are removed from the value too, so a line break left over from a text file
  // does not spoil the number.
  const String v = LKRemoveCtrlChars(Value);
  if (k == "MARGINTOP") MarginTop = KeywordReal(v);
  else if (k == "MARGINLEFT") MarginLeft = KeywordReal(v);
  else if (k == "MARGINRIGHT") MarginRight = KeywordReal(v);
  else if (k == "MARGINBOTTOM") MarginBottom = KeywordReal(v);
  else if (k == "WIDTH") Width = KeywordReal(v);
  else if (k == "HEIGHT") Height = KeywordReal(v);
  else if (k == "GAMMA") Gamma = KeywordReal(v);
  else if (k == "POSITION" || k == "SIZE") {
    // The one-byte fields hold only their enumerations' values; anything
    // else would be stored and read back as a layout that does not exist.
    const Integer n = KeywordInt(v);
    // A number outside the range falls back to the first member: "9" or "-1" for POSITION gives
    // ppTopLeft, and text that is no integer gives 0, which is ppTopLeft as well.
    if (k == "POSITION") Position = (n >= 0 && n <= ppBottomRight) ? static_cast<TIOPrintPreviewPosition>(n) : ppTopLeft;
    else Size = (n >= 0 && n <= psSpecifiedSize) ? static_cast<TIOPrintPreviewSize>(n) : psNormal;
  }
}

void LKSetPrintLogFile(const String& FileName) {
  // The name is stored before the file is tried; an empty name is simply stored and nothing is
  // opened.
  lkgPrintLogFileName = FileName;
  if (FileName.empty()) return;
  // Mode "w" creates the file or truncates an existing one; it is closed at once, and only the
  // name is kept for LKPrintLogWrite.
  std::FILE* f = std::fopen(FileName.c_str(), "w");
  if (!f) {
    // The name is cleared before the throw, so later log writes are not aimed at a file that could
    // not be made.
    lkgPrintLogFileName.clear();
    throw EFCreateError("Cannot create file \"" + FileName + "\"");
  }
  std::fclose(f);
}

String LKGetPrintLogFile() { return lkgPrintLogFileName; }

// ---------------------------------------------------------------------------
// Printing

void TLumerakIO::PrintImagePosEx(TCanvas* Canvas, double DpiX, double DpiY, double X, double Y, double Width,
                                 double Height, double Gamma) {
  LKPrintLogWrite("TLumerakIO.PrintImagePosEx: begin");
  // When MakeConsistentBitmap fails, nothing is drawn, and the end line is not logged.
  if (!MakeConsistentBitmap({})) return;
  TLKBitmap* bitmap = GetLKBitmap();
  // The composed copy lives in this unique_ptr until the function returns, which keeps the
  // redirected bitmap pointer valid through RenderToCanvas.
  const std::unique_ptr<TLKBitmap> paper = OverPaper(bitmap);
  if (paper) bitmap = paper.get();
  // X, Y, Width and Height are inches; each axis uses its own resolution, so a 2-inch width at 300
  // dpi is 600 device pixels.
  const Integer left = LKPrintDevicePixels(DpiX, X), top = LKPrintDevicePixels(DpiY, Y);
  const Integer width = LKPrintDevicePixels(DpiX, Width), height = LKPrintDevicePixels(DpiY, Height);
  // The filter is used only when the picture shrinks horizontally: 1000 pixels into 500 device
  // pixels gives a ratio of 0.5 and filters. Same size or larger prints with rfNone. The width
  // test guards the division.
  if (FPrintingFilter != rfNone && bitmap->GetWidth() > 0 &&
      static_cast<double>(width) / bitmap->GetWidth() < 1.0) {
    LKPrintLogWrite("TLumerakIO.PrintImagePosEx: calling RenderToCanvas with subsampling filter");
    bitmap->RenderToCanvas(Canvas, left, top, width, height, FPrintingFilter, Gamma);
  } else {
    LKPrintLogWrite("TLumerakIO.PrintImagePosEx: calling RenderToCanvas without subsampling filter");
    bitmap->RenderToCanvas(Canvas, left, top, width, height, rfNone, Gamma);
  }
  LKPrintLogWrite("TLumerakIO.PrintImagePosEx: end");
}

void TLumerakIO::PrintImageEx(TCanvas* Canvas, double DpiX, double DpiY, double PageWidth, double PageHeight,
                              double MarginLeft, double MarginTop, double MarginRight, double MarginBottom,
                              TLKVerticalPos VerticalPos, TLKHorizontalPos HorizontalPos, TLKSize Size,
                              double SpecWidth, double SpecHeight, double Gamma) {
  LKPrintLogWrite("TLumerakIO.PrintImageEx: begin");
  if (!MakeConsistentBitmap({})) return;
  TLKBitmap* bitmap = GetLKBitmap();
  double picDpiX, picDpiY;
  // An attached control's resolution wins over the one in the I/O parameters.
  if (GetAttachedLumerak()) {
    picDpiX = GetAttachedLumerak()->GetDpiX();
    picDpiY = GetAttachedLumerak()->GetDpiY();
  } else {
    picDpiX = GetIOParams()->DPIX;
    picDpiY = GetIOParams()->DPIY;
  }
  // A resolution of 1 or less counts as unknown and takes the device's, so lksNORMAL then prints
  // one picture pixel per device pixel.
  if (picDpiX <= 1) picDpiX = DpiX;
  if (picDpiY <= 1) picDpiY = DpiY;
  // An image control's picture is printed from 1 or 24 bits a pixel.
  if (FImageControl != nullptr && FVclBitmap != nullptr) {
    const TPixelFormat pf = FVclBitmap->GetPixelFormat();
    if (pf != pf1bit && pf != pf24bit) {
      // After the control's bitmap is converted, the component's bitmap is built from it again, so
      // what prints has the new format.
      FVclBitmap->SetPixelFormat(pf24bit);
      bitmap->EncapsulateTBitmap(FVclBitmap, false);
    }
  }
  LKPrintLogWrite("TLumerakIO.PrintImageEx: setting page sizes");
  // The room inside the margins, in inches: an 8.5-inch page with 1-inch margins either side
  // leaves 6.5.
  const double aw = PageWidth - (MarginLeft + MarginRight);
  const double ah = PageHeight - (MarginTop + MarginBottom);
  // A layout that places the picture nowhere sensible is refused, not
  // printed somewhere or nowhere: margins that are negative or leave no
  // room on the page, and a specified size that is not above zero.
  SetAborted(false);
  // NaN fails both tests, so a margin that is not a number counts as leaving no room.
  const auto room = [](double V) { return std::isfinite(V) && V >= 0; };
  // The !(aw > 0) form also refuses NaN, which plain aw <= 0 would let through.
  if (!room(MarginLeft) || !room(MarginTop) || !room(MarginRight) || !room(MarginBottom) || !(aw > 0) ||
      !(ah > 0) || !std::isfinite(aw) || !std::isfinite(ah)) {
    SetAbortedWith("Print: the margins leave no room on the page");
    LKPrintLogWrite("TLumerakIO.PrintImageEx: refused, the margins leave no room on the page");
    return;
  }
  if (Size == lksSPECIFIEDSIZE &&
      (!(SpecWidth > 0) || !(SpecHeight > 0) || !std::isfinite(SpecWidth) || !std::isfinite(SpecHeight))) {
    SetAbortedWith("Print: the specified size must be above zero");
    LKPrintLogWrite("TLumerakIO.PrintImageEx: refused, the specified size is not above zero");
    return;
  }
  double w = 0, h = 0;
  switch (Size) {
    case lksNORMAL:
      // Own size: pixels over the picture's resolution, so 600 pixels at 300 dpi print 2 inches
      // wide.
      w = bitmap->GetWidth() / picDpiX;
      h = bitmap->GetHeight() / picDpiY;
      break;
    case lksFITTOPAGE: {
      // The picture is measured at the device resolution, then scaled by the smaller ratio so it
      // fills one side: a=4, b=2 in a 6-by-6 room gives f=min(1.5, 3)=1.5, so 6 by 3. An empty
      // bitmap leaves w and h at 0.
      const double a = bitmap->GetWidth() / DpiX, b = bitmap->GetHeight() / DpiY;
      if (a > 0 && b > 0) {
        const double f = std::min(aw / a, ah / b);
        w = a * f;
        h = b * f;
      }
      break;
    }
    case lksFITTOPAGESTRETCH:
      // Stretching fills the whole room and ignores the aspect ratio.
      w = aw;
      h = ah;
      break;
    case lksSPECIFIEDSIZE:
      w = SpecWidth;
      h = SpecHeight;
      break;
  }
  double x = 0, y = 0;
  switch (HorizontalPos) {
    case lkhpLEFT: x = MarginLeft; break;
    // Centring splits the spare room evenly; a picture larger than the room gets a negative share,
    // so with aw=6, w=8 and a 1-inch margin, x is 0.
    case lkhpCENTER: x = (aw - w) / 2 + MarginLeft; break;
    case lkhpRIGHT: x = MarginLeft + aw - w; break;
  }
  switch (VerticalPos) {
    case lkvpTOP: y = MarginTop; break;
    case lkvpCENTER: y = (ah - h) / 2 + MarginTop; break;
    case lkvpBOTTOM: y = MarginTop + ah - h; break;
  }
  // The layout so far is in inches; PrintImagePosEx turns it into device pixels at the device's
  // resolution.
  PrintImagePosEx(Canvas, DpiX, DpiY, x, y, w, h, Gamma);
  LKPrintLogWrite("TLumerakIO.PrintImageEx: end");
}
