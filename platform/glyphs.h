// Small pictures on buttons. A glyph is the desktop icon theme's picture of
// its kind where the theme has one, else a 16 x 16 picture drawn here in the
// buttons' text colour, so a button shows its glyph on every desktop, also
// without an icon theme. The position glyphs are always drawn here: a page
// with its third marked where a picture is placed.
#pragma once

#include "platform/stdctrls.h"

enum TLKGlyph : Integer {
  lkgNone,
  lkgRefresh,  ///< a turning arrow: do it again
  lkgPlay,     ///< a triangle pointing right: start playing
  lkgStop,     ///< a square: stop playing
  /// The nine places of a picture on a page, row by row from the top left.
  lkgPosTopLeft,
  lkgPosTopCenter,
  lkgPosTopRight,
  lkgPosCenterLeft,
  lkgPosCenter,
  lkgPosCenterRight,
  lkgPosBottomLeft,
  lkgPosBottomCenter,
  lkgPosBottomRight,
};

/// Shows Glyph on Button (lkgNone takes it away) beside the button's caption,
/// if it has one. A radio button without caption shows the glyph alone, in
/// its indicator's place, on the highlight colour while it is checked.
/// Controls that are no buttons are left as they are.
void LKSetButtonGlyph(TWidgetControl* Button, TLKGlyph Glyph);

/// Whether the desktop's icon theme has a picture for Glyph (else the drawn
/// one is shown).
bool LKGlyphFromTheme(TLKGlyph Glyph);
