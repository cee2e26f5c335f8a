// Memo objects drawn into a picture through a vector drawing, shared by the
// memo drawing tests and their helper that draws with no widget
// application.
#pragma once

#include <cstdint>
#include <functional>

#include "core/lkbitmap.h"
#include "views/lkrichtext.h"
#include "views/lkvectdrawing.h"

namespace memoscene {

// FNV-1a over a 24-bit picture's pixels.
inline uint64_t Digest(TLKBitmap& B) {
  uint64_t h = 1469598103934665603ull;
  for (Integer y = 0; y < B.GetHeight(); ++y) {
    const Byte* row = static_cast<const Byte*>(B.GetScanLine(y));
    for (Integer i = 0; i < B.GetWidth() * 3; ++i) {
      h ^= row[i];
      h *= 1099511628211ull;
    }
  }
  return h;
}

// Styles per character, made with the editor's own commands; the font is
// unlocked so that they show.
inline void Styled(TLKVObject& O, const std::function<void(TLKRichText&)>& Edit) {
  TFont f;
  LKLogFontToFont(*O.LogFont, O.PenColor, f);
  TLKRichText r;
  r.Text = *O.Text;
  r.Init(lkcharinfo::Make(f, O.BrushColor, O.BrushStyle, O.TextAlign));
  Edit(r);
  O.MemoCharIndex = r.StyleIndex;
  O.MemoCharInfos = r.Styles;
  O.HasMemoCharInfos = true;
  O.FontLocked = false;
}

// Two memos, one of styled characters on a filled box, one plain and
// centred on the picture, drawn into a white 200 x 120 picture; the FNV-1a
// digest of its pixels.
inline uint64_t DrawDigest() {
  TLKVectDrawing d;
  Integer h = d.AddNewObject();
  d.SetObjKind(h, lkkMEMO);
  d.SetObjRect(h, TRect{4, 4, 120, 70});
  d.SetObjText(h, "Bold and plain\nwords that wrap over lines");
  d.SetObjFontHeight(h, -13);
  d.SetObjPenColor(h, clNavy);
  d.SetObjBrushStyle(h, bsSolid);
  d.SetObjBrushColor(h, RGB(250, 240, 200));
  Styled(*d.GetObj(h), [](TLKRichText& r) {
    r.SelStart = 0;
    r.SelEnd = 4;
    r.SwitchFontStyle(fsBold);
  });
  h = d.AddNewObject();
  d.SetObjKind(h, lkkMEMO);
  d.SetObjRect(h, TRect{60, 72, 196, 116});
  d.SetObjText(h, "centred on the picture");
  d.SetObjTextAlign(h, lkjCenter);
  d.SetObjFontHeight(h, -12);
  d.SetObjPenColor(h, clMaroon);
  TLKBitmap b(200, 120, lk24RGB);
  b.Fill(255);
  d.DrawObjectsToBitmap(&b, false);
  return Digest(b);
}

}  // namespace memoscene
