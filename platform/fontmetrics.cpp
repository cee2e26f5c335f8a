/*
 * Measures a font by opening it in the Qt Gui backend, reading its metrics and closing it again.
 */
#include "platform/fontmetrics.h"

#include <algorithm>

#include "platform/backends/qtgui_backend.h"

TLKFontMetrics GetFontMetrics(const TFont& Font) {
  ILKQtGuiBackend& Gui = LKQtGuiApplication("Text");
  TLKQtFont* f = Gui.OpenFont(FontSpecOf(Font));
  const TLKQtFontMetrics m = Gui.Metrics(f);
  Gui.CloseFont(f);
  TLKFontMetrics r;
  r.Height = m.Height;
  r.Ascent = m.Ascent;
  // Cell height less pixel size, never negative: height 15 and pixel size 13 give 2.
  r.InternalLeading = std::max(0, m.Height - m.PixelSize);
  return r;
}
