// What the window library adds to the window-less graphics: the Qt font a
// TFont draws with, and bitmaps copied to and from Qt images, for controls,
// icons and dragging. Nothing below the window library calls them, so the
// window-less libraries need no Qt Gui.
#include <QFont>
#include <QImage>
#include <cstring>

#include "platform/backends/qtgui_font.h"
#include "platform/canvas_raster.h"
#include "platform/graphics.h"

// Converts a TFont to a QFont, and TBitmap pixels to and from QImage. The font goes through its
// font spec to lkqtgui's FontOf. ToQImage makes an RGB32 or ARGB32 image, reading 24- and 32-bit
// rows byte by byte and other depths through the raster helpers and the bitmap's palette.
// FromQImage picks a pixel format from the Qt format and builds a palette for indexed images. It
// then reallocates the bitmap, copies every row and calls Changed().
QFont FontToQFont(const TFont& Font) { return lkqtgui::FontOf(FontSpecOf(Font)); }

QImage TBitmap::ToQImage(bool WithAlpha) const {
  // Alpha is kept only when asked for and the bitmap is pf32bit; otherwise every pixel gets
  // opacity 255.
  const bool alpha = WithAlpha && FPixelFormat == pf32bit;
  QImage img(FWidth, FHeight, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  const Integer bits = SurfaceBitsPerPixel();
  for (Integer y = 0; y < FHeight; ++y) {
    const Byte* src = ScanLine(y);
    QRgb* dst = reinterpret_cast<QRgb*>(img.scanLine(y));
    if (bits == 24 || bits == 32) {  // the common formats, byte by byte
      const Integer step = bits / 8;
      for (Integer x = 0; x < FWidth; ++x, src += step)
        dst[x] = qRgba(src[2], src[1], src[0], alpha ? src[3] : 255);
      continue;
    }
    for (Integer x = 0; x < FWidth; ++x) {
      const TColor c = raster::ValueToColor(raster::ReadValue(src, x, bits), bits, FPalette);
      const int a = alpha ? src[4 * x + 3] : 255;
      dst[x] = qRgba(GetRValue(c), GetGValue(c), GetBValue(c), a);
    }
  }
  return img;
}

void TBitmap::FromQImage(const QImage& Image) {
  QImage src = Image;
  TPixelFormat fmt;
  std::vector<TRGBQuad> table;
  switch (Image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
      // MonoLSB is repacked as Mono, so the 1-bit rows can be copied below without reordering
      // bits.
      src = Image.convertToFormat(QImage::Format_Mono);
      fmt = pf1bit;
      break;
    case QImage::Format_Indexed8:
      fmt = pf8bit;
      break;
    case QImage::Format_Grayscale8:
      fmt = pf8bit;
      break;
    default:
      if (Image.hasAlphaChannel()) {
        src = Image.convertToFormat(QImage::Format_ARGB32);
        fmt = pf32bit;
      } else {
        src = Image.convertToFormat(QImage::Format_RGB32);
        fmt = pf24bit;
      }
      break;
  }
  if (fmt == pf1bit || fmt == pf8bit) {
    // A 1-bit palette has 2 entries and an 8-bit one has 256; entries beyond Qt's color table stay
    // zero.
    const Integer n = fmt == pf1bit ? 2 : 256;
    table.assign(static_cast<std::size_t>(n), TRGBQuad{});
    const QList<QRgb> ct = src.colorTable();
    for (Integer i = 0; i < n; ++i) {
      if (src.format() == QImage::Format_Grayscale8) {
        // Grayscale images have no color table, so entry i is the grey level i.
        table[i] = TRGBQuad{static_cast<Byte>(i), static_cast<Byte>(i), static_cast<Byte>(i), 0};
      } else if (i < ct.size()) {
        table[i] = TRGBQuad{static_cast<Byte>(qBlue(ct[i])), static_cast<Byte>(qGreen(ct[i])),
                            static_cast<Byte>(qRed(ct[i])), 0};
      }
    }
  }
  FPixelFormat = fmt;
  // The 24- and 32-bit formats build no table here, so they take the default table for their
  // format.
  FPalette = table.empty() ? DefaultColorTable(fmt) : table;
  Reallocate(src.width(), src.height(), fmt, false);
  for (Integer y = 0; y < FHeight; ++y) {
    const uchar* s = src.constScanLine(y);
    Byte* d = ScanLine(y);
    if (fmt == pf1bit) {
      // One bit per pixel, rounded up to whole bytes: a width of 10 copies 2 bytes.
      std::memcpy(d, s, static_cast<std::size_t>((FWidth + 7) / 8));
    } else if (fmt == pf8bit) {
      std::memcpy(d, s, static_cast<std::size_t>(FWidth));
    } else {
      const QRgb* p = reinterpret_cast<const QRgb*>(s);
      // RGB32 sources are stored as 3 bytes per pixel and ARGB32 sources as 4, with the alpha byte
      // last.
      const Integer step = fmt == pf32bit ? 4 : 3;
      for (Integer x = 0; x < FWidth; ++x) {
        d[step * x] = static_cast<Byte>(qBlue(p[x]));
        d[step * x + 1] = static_cast<Byte>(qGreen(p[x]));
        d[step * x + 2] = static_cast<Byte>(qRed(p[x]));
        if (step == 4) d[4 * x + 3] = static_cast<Byte>(qAlpha(p[x]));
      }
    }
  }
  Changed();
}
