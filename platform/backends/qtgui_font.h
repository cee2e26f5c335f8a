// The Qt font a font description resolves to, shared by the Qt Gui module
// (text on bitmaps) and the window library's FontToQFont, so that text on
// a bitmap and in a control come from the same face at the same size.
// Needs the process's QGuiApplication.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <algorithm>

#include "platform/backends/qtgui_backend.h"

namespace lkqtgui {

inline QFont BaseFont(const TLKFontSpec& Spec, Integer PixelSize) {
  QFont f(QString::fromStdString(Spec.Name));
  f.setPixelSize(std::max(PixelSize, 1));
  f.setBold(Spec.Bold);
  f.setItalic(Spec.Italic);
  f.setUnderline(Spec.Underline);
  f.setStrikeOut(Spec.StrikeOut);
  if (Spec.Fixed) f.setFixedPitch(true);
  f.setStyleStrategy(QFont::NoAntialias);
  f.setHintingPreference(QFont::PreferFullHinting);
  return f;
}

/// The font of Spec: pixel size from the height, no antialiasing, so drawn
/// text has hard edges like the desktop's default text.
inline QFont FontOf(const TLKFontSpec& Spec) {
  // Heights come from stored files and the clipboard too; beyond the
  // largest size drawn, glyphs would cost gigabytes to render.
  constexpr Integer kLargest = 2000;
  const Integer h = Spec.Height;
  if (h < 0) return BaseFont(Spec, h < -kLargest ? kLargest : -h);
  if (h == 0) return BaseFont(Spec, 16);
  // A positive height is the whole cell: the largest size whose line fits
  // (line heights grow with the size, so a binary search finds it).
  const Integer cell = std::min(h, kLargest);
  Integer lo = 1, hi = cell;
  while (lo < hi) {
    const Integer mid = (lo + hi + 1) / 2;
    if (QFontMetrics(BaseFont(Spec, mid)).height() <= cell) lo = mid;
    else hi = mid - 1;
  }
  return BaseFont(Spec, lo);
}

}  // namespace lkqtgui
