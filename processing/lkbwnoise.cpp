/*
 * Two noise cleaners for 1-bit bitmaps. Both unpack the picture into one byte per pixel, work on
 * that array, and pack it back row by row. _LKRemoveIsolatedPixels1Bit counts pixels of one colour
 * around each pixel of a span and flips pixels whose count is small. _kf_kfill alternates OFF and
 * ON fill passes over windows of 3 up to MaxWindow pixels across. It decides each window by
 * looking its ring of border pixels up in tables that BuildTables fills in advance. Marker values
 * in a work map record which pass filled each pixel. The TLumerakProc methods run these through
 * RunImageProcessing.
 */
#include "processing/lkbwnoise.h"

#include <cstring>
#include <vector>

#include "core/lkbitmap.h"
#include "processing/lkfilterkit.h"
#include "core/lkprocutils.h"
#include "processing/lumerakproc.h"

namespace {

// The 1-bit picture as one byte per pixel (1 set, 0 clear) and back.
std::vector<Byte> Unpack(TLKBitmap* b) {
  const Integer W = b->GetWidth(), H = b->GetHeight();
  std::vector<Byte> px(static_cast<size_t>(W) * H);
  for (Integer y = 0; y < H; ++y) {
    const Byte* row = static_cast<const Byte*>(b->GetScanLine(y));
    for (Integer x = 0; x < W; ++x) px[static_cast<size_t>(y) * W + x] = _GetPixelbw(row, x) ? 1 : 0;
  }
  return px;
}

void Pack(TLKBitmap* b, const std::vector<Byte>& px) {
  const Integer W = b->GetWidth(), H = b->GetHeight();
  std::vector<Byte> row(static_cast<size_t>(b->GetRowLen()));
  for (Integer y = 0; y < H; ++y) {
    // The row is read before its pixels are set, so the bits past W keep what the bitmap held.
    lkfilter::ReadRow(b, y, row.data(), row.size());
    for (Integer x = 0; x < W; ++x) _SetPixelbw(row.data(), x, px[static_cast<size_t>(y) * W + x]);
    lkfilter::WriteRow(b, y, row.data(), row.size());
  }
}

// Decision tables of one window size: entry p says whether a ring pattern p
// (bit 1 = ON) lets the core be filled ON, and OFF.
struct KTables {
  Integer K = 0;
  // On and Off hold one entry for each ring pattern of a K-wide window, 2^(4K-4) each: 256 for K =
  // 3.
  std::vector<Byte> On, Off;
};

KTables BuildTables(Integer k, bool connectivity, bool allOff) {
  // Up to 2^24 patterns for k = 7: each is decided with a few masks and bit
  // counts instead of a walk round its ring.
  const Integer bits = 4 * k - 4;
  // A ring of k has 4k - 4 positions, numbered clockwise from the top-left corner, with corners at
  // 0, k-1, 2k-2 and 3k-3.
  const Cardinal all = (Cardinal{1} << bits) - 1;
  const Integer corners[4] = {0, k - 1, 2 * k - 2, 3 * k - 3};
  Cardinal cornerMask = 0;
  for (Integer p : corners) cornerMask |= Cardinal{1} << p;
  // Positions 2..bits-1 that are no corner; their predecessor is the
  // position before, or the one before the corner that precedes them.
  const Cardinal scanned = (all & ~Cardinal{3}) & ~cornerMask;
  const Cardinal afterCorner = (cornerMask << 1) & scanned, afterOther = scanned & ~afterCorner;
  KTables t;
  t.K = k;
  t.On.resize(size_t{1} << bits);
  t.Off.resize(size_t{1} << bits);
  const Integer th = 3 * k - 4;
  for (Cardinal pat = 0; pat <= all; ++pat) {
    auto bit = [&](Integer p) { return (pat >> (((p % bits) + bits) % bits)) & 1; };
    const Integer ones = __builtin_popcount(pat), r = __builtin_popcount(pat & cornerMask);
    // pred marks which scanned positions have an ON predecessor. Position p's predecessor is p-1,
    // or p-2 when p-1 is a corner, so corners are stepped over when runs are joined.
    const Cardinal pred = ((pat << 1) & afterOther) | ((pat << 2) & afterCorner);
    // c counts ON runs around the ring; position 1, whose predecessor wraps to bits-1, is handled
    // next, and a corner adds a run only when both its neighbours are OFF. Example for k = 3 with
    // only positions 1 and 5 ON: position 5 starts a run, position 1 starts another, so c = 2.
    Integer c = __builtin_popcount(pat & scanned & ~pred);
    if (bit(1) && !bit(bits - 1)) ++c;
    for (Integer p : corners)
      if (bit(p) && !bit(p - 1) && !bit(p + 1)) ++c;
    // A pattern with more than one run keeps both entries 0 and never fills.
    if (connectivity && c > 1) continue;
    const Integer offs = bits - ones;
    // The threshold th = 3k - 4 is 5 for k = 3: the core fills ON when more than 5 of the 8 ring
    // pixels are ON, or exactly 5 with 2 ON corners. r counts ON corners in both tables.
    t.On[pat] = ones > th || (ones == th && r == 2);
    t.Off[pat] = allOff ? (ones == 0 || (offs == th && r == 2)) : (offs > th || (offs == th && r == 2));
  }
  return t;
}

}  // namespace

void _LKRemoveIsolatedPixels1Bit(TLKBitmap* Bitmap, Integer X1, Integer Y1, Integer X2, Integer Y2, Integer Colour,
                                 Integer Maximum) {
  if (!Bitmap || Maximum == 0 || Bitmap->GetPixelFormat() != lk1g) return;
  const lkfilter::Span s = lkfilter::ClampExclusive(Bitmap->GetWidth(), Bitmap->GetHeight(), X1, Y1, X2, Y2);
  if (s.Empty()) return;
  const Integer W = Bitmap->GetWidth();
  std::vector<Byte> px = Unpack(Bitmap);
  const Byte colour = Colour != 0 ? 1 : 0;
  // The count grid has a one-cell margin on each side, so pixels on the span's edges have slots
  // for every neighbour.
  const Integer cw = s.Cols() + 2;
  std::vector<Integer> count(static_cast<size_t>(cw) * (s.Rows() + 2), 0);
  // Each pixel of the colour adds 1 to the 3x3 block around itself, itself included; pixels
  // outside the span are not counted.
  for (Integer y = s.Y1; y <= s.YE; ++y)
    for (Integer x = s.X1; x <= s.XE; ++x)
      if (px[static_cast<size_t>(y) * W + x] == colour)
        for (Integer dy = 0; dy < 3; ++dy)
          for (Integer dx = 0; dx < 3; ++dx) ++count[static_cast<size_t>(y - s.Y1 + dy) * cw + (x - s.X1 + dx)];
  for (Integer y = s.Y1; y <= s.YE; ++y)
    for (Integer x = s.X1; x <= s.XE; ++x) {
      const Integer c = count[static_cast<size_t>(y - s.Y1 + 1) * cw + (x - s.X1 + 1)];
      // All counts are taken before any pixel flips. A pixel of the colour has a count of at least
      // 1, so Maximum = 1 removes only pixels with no same-coloured neighbour in the span.
      if (c > 0 && c <= Maximum) px[static_cast<size_t>(y) * W + x] = 1 - colour;
    }
  Pack(Bitmap, px);
}

void _kf_kfill(TLKBitmap* Bitmap, bool ConnectivityCheck, bool AllOffRule, Integer MaxPasses, Integer MaxWindow,
               bool Invert) {
  if (!Bitmap || Bitmap->GetPixelFormat() != lk1g || Bitmap->IsEmpty()) return;
  const Integer W = Bitmap->GetWidth(), H = Bitmap->GetHeight();
  // ON markers start at 254 and fall, OFF markers start at 1 and rise, and each pass moves one of
  // them by one. With at most 252 passes the two never meet.
  MaxPasses = std::min(MaxPasses, 252);
  const Integer maxK = std::clamp(MaxWindow, 3, 7);
  // A picture under 3 pixels in either direction has no interior to fill.
  if (MaxPasses < 1 || W < 3 || H < 3) return;
  std::vector<Byte> px = Unpack(Bitmap);
  // Work map: 255 ON, 0 OFF, the outer ring OFF; fills carry their pass's
  // marker.
  std::vector<Byte> map(px.size());
  auto M = [&](Integer x, Integer y) -> Byte& { return map[static_cast<size_t>(y) * W + x]; };
  for (Integer y = 0; y < H; ++y)
    for (Integer x = 0; x < W; ++x) {
      // Invert swaps which stored value counts as ON; the write-back swaps it again.
      const bool on = (px[static_cast<size_t>(y) * W + x] != 0) != Invert;
      M(x, y) = (x == 0 || y == 0 || x == W - 1 || y == H - 1) ? 0 : (on ? 255 : 0);
    }
  std::vector<KTables> tables;
  for (Integer k = 3; k <= maxK; ++k) tables.push_back(BuildTables(k, ConnectivityCheck, AllOffRule));

  Integer onMarker = 254, offMarker = 1;
  // One step at (x, y); returns the pixels filled.
  auto step = [&](Integer x, Integer y, bool onPass) -> Integer {
    const Integer m = onPass ? onMarker : offMarker;
    // In an ON pass, pixels below the marker may be filled; in an OFF pass, pixels above it may.
    auto qualifies = [&](Integer v) { return onPass ? v < m : v > m; };
    if (!qualifies(M(x, y))) return 0;
    Integer size = 3;
    // The window grows while its core, the (k-2)-square, is all fillable and stays inside the
    // interior, so its ring may lie on the outer ring. Even sizes extend right and down. Example:
    // k = 4 has core x..x+1, ring x-1..x+2.
    for (Integer k = 4; k <= maxK; ++k) {
      const Integer lo = (k - 1) / 2;
      const Integer cx0 = x - lo + 1, cy0 = y - lo + 1, cx1 = cx0 + k - 3, cy1 = cy0 + k - 3;
      if (cx0 < 1 || cy0 < 1 || cx1 > W - 2 || cy1 > H - 2) break;
      bool all = true;
      for (Integer j = cy0; j <= cy1 && all; ++j)
        for (Integer i = cx0; i <= cx1 && all; ++i) all = qualifies(M(i, j));
      if (!all) break;
      size = k;
    }
    // The largest window found is tried first, then the size below it.
    for (Integer k = size; k >= std::max(3, size - 1); --k) {
      const Integer lo = (k - 1) / 2, x0 = x - lo, y0 = y - lo, x1 = x0 + k - 1, y1 = y0 + k - 1;
      // The ring, bit 0 at the top-left corner, clockwise.
      Integer pat = 0, bit = 0;
      auto add = [&](Integer i, Integer j) {
        const Integer v = M(i, j);
        // A pixel filled in the current pass reads as its former value here. In an ON pass, marker
        // m is not above m, so it reads OFF; in an OFF pass, it is at least m, so it reads ON.
        if (onPass ? v > m : v >= m) pat |= 1 << bit;
        ++bit;
      };
      for (Integer i = x0; i <= x1; ++i) add(i, y0);
      for (Integer j = y0 + 1; j <= y1; ++j) add(x1, j);
      for (Integer i = x1 - 1; i >= x0; --i) add(i, y1);
      for (Integer j = y1 - 1; j > y0; --j) add(x0, j);
      const KTables& t = tables[static_cast<size_t>(k - 3)];
      if (!(onPass ? t.On : t.Off)[static_cast<size_t>(pat)]) continue;
      Integer filled = 0;
      for (Integer j = y0 + 1; j < y1; ++j)
        for (Integer i = x0 + 1; i < x1; ++i)
          if (qualifies(M(i, j))) {
            M(i, j) = static_cast<Byte>(m);
            ++filled;
          }
      return filled;
    }
    return 0;
  };

  // Pass 1: OFF over the interior, recording each row's runs of ON pixels.
  std::vector<std::vector<std::pair<Integer, Integer>>> runs(static_cast<size_t>(H));
  std::vector<Integer> fills;
  Integer passFill = 0;
  for (Integer y = 1; y <= H - 2; ++y) {
    auto& row = runs[static_cast<size_t>(y)];
    bool inRun = false;
    for (Integer x = 1; x <= W - 2; ++x) {
      // The test reads the pixel before this column's step, so it sees the picture as it was
      // before this pixel's fill.
      const bool on = M(x, y) > offMarker;
      if (on && !inRun) {
        // A run that starts 4 or fewer columns past the end of the last one is merged into it.
        if (!row.empty() && x - row.back().second <= 4)
          row.back().second = x;
        else
          row.push_back({x, x});
        inRun = true;
      } else if (on) {
        row.back().second = x;
      } else {
        inRun = false;
      }
      passFill += step(x, y, false);
    }
    // The row's last run is stretched to the right edge of the interior.
    if (!row.empty()) row.back().second = W - 2;
  }
  fills.push_back(passFill);
  --onMarker;
  // The columns later passes visit in each row.
  std::vector<std::vector<Integer>> visit(static_cast<size_t>(H));
  for (Integer y = 1; y <= H - 2; ++y) {
    std::vector<Byte> mark(static_cast<size_t>(W), 0);
    for (auto [a, b] : runs[static_cast<size_t>(y)])
      for (Integer x = std::max(1, a - (maxK - 2)); x <= std::min(W - 2, b + (maxK - 2)); ++x) mark[static_cast<size_t>(x)] = 1;
    for (Integer x = 1; x <= W - 2; ++x)
      if (mark[static_cast<size_t>(x)]) visit[static_cast<size_t>(y)].push_back(x);
  }
  bool onPass = true;
  for (Integer pass = 2; pass <= MaxPasses; ++pass) {
    // The passes stop after two passes in a row fill nothing.
    if (fills.size() >= 2 && fills[fills.size() - 1] == 0 && fills[fills.size() - 2] == 0) break;
    passFill = 0;
    for (Integer y = 1; y <= H - 2; ++y)
      for (Integer x : visit[static_cast<size_t>(y)]) passFill += step(x, y, onPass);
    fills.push_back(passFill);
    if (onPass)
      ++offMarker;
    else
      --onMarker;
    // The kind switches when the pass before this one filled something.
    if (fills[fills.size() - 2] > 0) onPass = !onPass;
  }
  // Only the interior is written back, so the outer ring keeps its original pixels.
  for (Integer y = 1; y <= H - 2; ++y)
    for (Integer x = 1; x <= W - 2; ++x) {
      const Integer v = M(x, y);
      bool on;
      if (v <= offMarker) on = false;
      else if (v >= onMarker) on = true;
      else continue;
      px[static_cast<size_t>(y) * W + x] = on != Invert ? 1 : 0;
    }
  Pack(Bitmap, px);
}

// --- Component methods ---------------------------------------------------------

void TLumerakProc::RemoveIsolatedPixels(Integer Colour, Integer Maximum) {
  if (Maximum == 0) return;
  RunImageProcessing({lk1g}, "RemoveIsolatedPixels", [&](TLKBitmap* b, Integer x1, Integer y1, Integer x2, Integer y2) {
    _LKRemoveIsolatedPixels1Bit(b, x1, y1, x2, y2, Colour, Maximum);
  });
}

void TLumerakProc::RemoveNoise(Integer Passes, bool Invert) {
  if (!MakeConsistentBitmap({lk1g}) || Passes == 0) return;
  RunImageProcessing({lk1g}, "RemoveNoise", [&](TLKBitmap* b, Integer, Integer, Integer, Integer) {
    // The connectivity check and all-OFF rule are on, and windows are capped at 3. The region
    // arguments are ignored, so the whole bitmap is processed.
    _kf_kfill(b, true, true, Passes, 3, Invert);
  });
}
