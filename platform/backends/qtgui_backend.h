// What the platform's text on bitmaps (platform/graphics.cpp, fontmetrics.cpp)
// and its clipboard (platform/clipboard.cpp) ask of the Qt Gui module,
// lkbackend_qtgui.so (qtgui_module.cpp): fonts resolved to the machine's
// faces, their metrics, text measured and rasterised into a mask, and the
// desktop's clipboard. Everything crosses as plain data: UTF-8 strings, the
// font's description, pixel buffers and byte vectors. Both sides are built
// from this header; the version goes up when it changes.
//
// Everything here needs the process's QGuiApplication: the platform asks
// HasApplication first and makes no other call without one.
#pragma once

#include <vector>

#include "platform/system.h"

constexpr int kLKQtGuiBackendVersion = 1;
#define LK_QTGUI_BACKEND_FILE "lkbackend_qtgui.so"
#define LK_QTGUI_BACKEND_KIND "qtgui"

/// What a font is resolved from (TFont's fields that choose the face and
/// its size; colour, character set and orientation aside). Height as in
/// TFont: < 0 the character height in pixels, > 0 the cell height, 0 the
/// default size.
struct TLKFontSpec {
  String Name;  // UTF-8
  Integer Height = 0;
  bool Bold = false, Italic = false, Underline = false, StrikeOut = false, Fixed = false;
};

/// A font the module resolved; made by OpenFont, freed by CloseFont.
struct TLKQtFont;

/// Cell height (ascent plus descent), ascent and the pixel size the font
/// was resolved to.
struct TLKQtFontMetrics {
  Integer Height = 0;
  Integer Ascent = 0;
  Integer PixelSize = 0;
};

/// One format handed to the clipboard. Text: Bytes is UTF-8; Data: the
/// bytes under Mime; Image: Width x Height pixels, rows of Width x 3 bytes
/// (blue, green, red), top row first.
struct TLKClipItem {
  enum TKind : Byte { Text, Data, Image };
  TKind Kind = Data;
  String Mime;
  std::vector<Byte> Bytes;
  Integer Width = 0, Height = 0;
};

class ILKQtGuiBackend {
 public:
  /// Whether the process has a QGuiApplication.
  virtual bool HasApplication() = 0;

  /// The face Spec names (or the machine's stand-in), unsmoothed and fully
  /// hinted; a positive height gets the largest size whose cell fits it.
  virtual TLKQtFont* OpenFont(const TLKFontSpec& Spec) = 0;
  virtual void CloseFont(TLKQtFont* Font) = 0;
  virtual TLKQtFontMetrics Metrics(const TLKQtFont* Font) = 0;
  /// The advance width of Text (UTF-8).
  virtual Integer Advance(const TLKQtFont* Font, const String& Text) = 0;
  /// Text drawn without smoothing with its cell's top-left corner at the
  /// origin, turned counter-clockwise about it by Orientation tenths of a
  /// degree, seen through the box Left, Top, Width x Height: Bits gets one
  /// byte a pixel, row by row, 1 where a glyph covers the pixel, else 0.
  virtual void TextMask(const TLKQtFont* Font, const String& Text, Integer Orientation, Integer Left, Integer Top,
                        Integer Width, Integer Height, Byte* Bits) = 0;

  /// On the application's thread, with a clipboard to reach.
  virtual bool ClipboardUsable() = 0;
  /// Replaces the clipboard's contents with Items, set in their order (a
  /// later item of the same kind and type replaces an earlier one).
  virtual void ClipboardSet(const std::vector<TLKClipItem>& Items) = 0;
  virtual void ClipboardClear() = 0;
  virtual bool ClipboardHasText() = 0;
  virtual bool ClipboardHasImage() = 0;
  virtual bool ClipboardHasFormat(const String& Mime) = 0;
  /// The clipboard's text (UTF-8); empty without.
  virtual String ClipboardText() = 0;
  /// The bytes under Mime; empty without.
  virtual std::vector<Byte> ClipboardData(const String& Mime) = 0;
  /// The clipboard's image as an Image item's pixels; false without one.
  virtual bool ClipboardImage(Integer& Width, Integer& Height, std::vector<Byte>& Pixels) = 0;

 protected:
  ~ILKQtGuiBackend() = default;
};

/// The module, loaded on first use (in the platform library, graphics.cpp);
/// null with the reason in Error when it cannot be loaded.
ILKQtGuiBackend* LKQtGuiBackend(String& Error);
/// The module for a use that needs the running application: raises
/// EInvalidOperation "<What> cannot be used: <reason>" when the module cannot
/// be loaded, "<What> needs a running application" without a QGuiApplication.
ILKQtGuiBackend& LKQtGuiApplication(const String& What);
