/*
 * Reduces a bitmap's colours and returns the result as a BMP file in a memory stream, which
 * ReduceBitmapColors loads back into the bitmap. ReduceBitmapToStream picks the path. A bitmap
 * already in the wanted format is saved as it is, and 1- and 4-bit targets go through the bitmap's
 * own format change. 8- and 24-bit targets read the pixels as 24-bit RGB and write the file
 * themselves through WriteFile. For 8 bits, one of six reduction methods builds the indices and
 * palette, and gDefaultReductionMethod chooses it for the colour-count entry points.
 */
#include "app/RxReduce.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <vector>

#include "core/lkbytereader.h"
#include "platform/forms.h"

// The method ReduceBitmapColorsToStream passes on; it matters for 8-bit targets and, when it is
// rdGrayscale, for 24-bit ones.
TReductionMethod gDefaultReductionMethod = rdExactColors;

namespace {

// Nearest level of a 4-, 6-, 7- and 8-level scale for every channel value;
// a value half-way between two levels takes the lower one.
template <std::size_t N>
std::array<Byte, 256> NearestLevels(const std::array<Byte, N>& Levels) {
  // Each entry holds the level's index, not its value; with kLevels7 a value of 64 lies 21 from
  // both 43 and 85 and gets index 1.
  std::array<Byte, 256> t{};
  for (int v = 0; v < 256; ++v) {
    int best = 0;
    for (std::size_t i = 1; i < N; ++i)
      if (std::abs(v - Levels[i]) < std::abs(v - Levels[best])) best = int(i);
    t[v] = Byte(best);
  }
  return t;
}

const std::array<Byte, 4> kLevels4 = {0, 85, 170, 255};
const std::array<Byte, 6> kLevels6 = {0, 51, 102, 153, 204, 255};
const std::array<Byte, 7> kLevels7 = {0, 43, 85, 128, 170, 213, 255};
const std::array<Byte, 8> kLevels8 = {0, 36, 73, 109, 146, 182, 219, 255};
const std::array<Byte, 256> kNear4 = NearestLevels(kLevels4);
const std::array<Byte, 256> kNear6 = NearestLevels(kLevels6);
const std::array<Byte, 256> kNear7 = NearestLevels(kLevels7);
const std::array<Byte, 256> kNear8 = NearestLevels(kLevels8);

struct Rgb {
  Byte R, G, B;
};

/// Eight-bit indices, their palette and the colours-used field.
struct Indexed {
  std::vector<Byte> Index;
  std::array<TRGBQuad, 256> Palette{};
  Cardinal ColorsUsed = 0;
};

// TRGBQuad's byte order is blue, green, red, then a reserved byte left at 0.
TRGBQuad Quad(int R, int G, int B) { return TRGBQuad{Byte(B), Byte(G), Byte(R), 0}; }

void FillGrey(Indexed& Out, int From) {
  for (int i = From; i < 256; ++i) Out.Palette[i] = Quad(128, 128, 128);
}

std::vector<Rgb> Pixels24(TBitmap* Bitmap) {
  TBitmap copy;
  copy.Assign(Bitmap);
  // The pixels come from a 24-bit copy, so Bitmap is left unchanged; each scan line holds blue,
  // green, red per pixel, which the loop turns into R, G, B.
  if (copy.GetPixelFormat() != pf24bit) copy.SetPixelFormat(pf24bit);
  const Integer w = copy.GetWidth(), h = copy.GetHeight();
  // Pixels are stored row by row, pixel (x, y) at y * w + x.
  std::vector<Rgb> px(std::size_t(w) * h);
  for (Integer y = 0; y < h; ++y) {
    const Byte* row = copy.ScanLine(y);
    for (Integer x = 0; x < w; ++x) px[std::size_t(y) * w + x] = Rgb{row[3 * x + 2], row[3 * x + 1], row[3 * x]};
  }
  return px;
}

// ---- exact colours

constexpr int kHashSlots = 5191;
constexpr int kMaxColors = 2049;

struct ColorCount {
  Rgb C;
  Cardinal Count;
};

// Counts distinct colours in an open-addressed table of kHashSlots slots with linear probing that
// wraps to slot 0, and slotOf records each pixel's table row. A pass that meets kMaxColors
// distinct colours stops, masks one more low bit and starts over, so only a complete pass reaches
// the palette. As slots outnumber the largest table, a probe always finds the colour or an empty
// slot.
Indexed ExactColors(const std::vector<Rgb>& Px, int Wanted) {
  Byte mask[3] = {255, 255, 255};  // red, green, blue
  std::vector<ColorCount> table;
  std::vector<int> slots(kHashSlots);
  std::vector<int> slotOf(Px.size());
  for (;;) {
    table.clear();
    std::fill(slots.begin(), slots.end(), -1);
    bool full = false;
    for (std::size_t i = 0; i < Px.size() && !full; ++i) {
      const Rgb c{Byte(Px[i].R & mask[0]), Byte(Px[i].G & mask[1]), Byte(Px[i].B & mask[2])};
      int h = int((unsigned(c.R + c.G) * unsigned(c.B + c.G) * unsigned(c.R + c.B)) % kHashSlots);
      for (;;) {
        const int e = slots[h];
        if (e < 0) {
          if (int(table.size()) == kMaxColors) {
            full = true;
            break;
          }
          slots[h] = int(table.size());
          table.push_back(ColorCount{c, 1});
          slotOf[i] = slots[h];
          break;
        }
        if (table[e].C.R == c.R && table[e].C.G == c.G && table[e].C.B == c.B) {
          ++table[e].Count;
          slotOf[i] = e;
          break;
        }
        h = h == kHashSlots - 1 ? 0 : h + 1;
      }
    }
    // Masks go 255, 254, 252 and so on, down to 0 at worst, where every pixel is one colour and
    // the table surely fits.
    if (!full) break;
    // One bit less precision, in turn blue, red, green.
    if (mask[0] < mask[1]) mask[1] = Byte(mask[1] << 1);
    else if (mask[2] < mask[0]) mask[0] = Byte(mask[0] << 1);
    else mask[2] = Byte(mask[2] << 1);
  }
  std::vector<int> order(table.size());
  std::iota(order.begin(), order.end(), 0);
  // Most frequent colours come first; stable_sort keeps colours of equal count in the order they
  // were first met.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return table[a].Count > table[b].Count; });
  Indexed out;
  const int kept = std::min<int>(Wanted, int(order.size()));
  for (int i = 0; i < kept; ++i) {
    const Rgb& c = table[order[i]].C;
    out.Palette[i] = Quad(c.R, c.G, c.B);
  }
  for (int i = kept; i < 256; ++i) out.Palette[i] = Quad(128, 128, 128);
  // Every table colour to its palette entry: its own, or the nearest one.
  std::vector<Byte> entry(table.size());
  // Colours beyond the palette go to the entry nearest in squared RGB distance, the first of
  // equals: (10,10,10) against entries (0,0,0) and (20,20,20), both at 300, takes the first.
  for (int i = 0; i < int(order.size()); ++i) {
    if (i < kept) {
      entry[order[i]] = Byte(i);
      continue;
    }
    const Rgb& c = table[order[i]].C;
    int best = 0;
    long bestD = -1;
    for (int p = 0; p < Wanted && p < 256; ++p) {
      const TRGBQuad& q = out.Palette[p];
      const long d = long(c.R - q.rgbRed) * (c.R - q.rgbRed) + long(c.G - q.rgbGreen) * (c.G - q.rgbGreen) +
                     long(c.B - q.rgbBlue) * (c.B - q.rgbBlue);
      if (bestD < 0 || d < bestD) bestD = d, best = p;
    }
    entry[order[i]] = Byte(best);
  }
  out.Index.resize(Px.size());
  for (std::size_t i = 0; i < Px.size(); ++i) out.Index[i] = entry[slotOf[i]];
  out.ColorsUsed = Cardinal(Wanted);
  return out;
}

// ---- median cut

// Cells of the colour cube by the top four bits of each channel, cell
// r << 8 | g << 4 | b.
constexpr int kCells = 4096;

// Axis 0 is red, 1 green, 2 blue; for cell 0x3A7, axis 1 gives 10.
int CellValue(int Cell, int Axis) { return (Cell >> (8 - 4 * Axis)) & 15; }
int CellOf(const Rgb& P) { return (P.R >> 4) << 8 | (P.G >> 4) << 4 | (P.B >> 4); }

/// Sorts Cells[Lo..Hi] by their value on Axis: quicksort, runs of at most
/// seven cells by insertion.
void SortCells(std::vector<int>& Cells, int Lo, int Hi, int Axis) {
  // Hoare partitioning around the middle cell's value; afterwards cells Lo..j are at most the
  // pivot and i..Hi at least it.
  while (Hi - Lo >= 7) {
    const int pivot = CellValue(Cells[std::size_t(Lo + (Hi - Lo) / 2)], Axis);
    int i = Lo, j = Hi;
    while (i <= j) {
      while (CellValue(Cells[std::size_t(i)], Axis) < pivot) ++i;
      while (CellValue(Cells[std::size_t(j)], Axis) > pivot) --j;
      if (i <= j) std::swap(Cells[std::size_t(i++)], Cells[std::size_t(j--)]);
    }
    // The shorter side by recursion, the longer one in this loop.
    if (j - Lo < Hi - i) {
      SortCells(Cells, Lo, j, Axis);
      Lo = i;
    } else {
      SortCells(Cells, i, Hi, Axis);
      Hi = j;
    }
  }
  for (int k = Lo + 1; k <= Hi; ++k) {
    const int cell = Cells[std::size_t(k)];
    int m = k - 1;
    for (; m >= Lo && CellValue(Cells[std::size_t(m)], Axis) > CellValue(cell, Axis); --m)
      Cells[std::size_t(m + 1)] = Cells[std::size_t(m)];
    Cells[std::size_t(m + 1)] = cell;
  }
}

struct Box {
  std::vector<int> Cells;
  // Pixels counts the pixels in the box's cells; Lo and Hi bound the box per axis in channel
  // values and start at the whole range.
  Cardinal Pixels = 0;
  int Lo[3] = {0, 0, 0}, Hi[3] = {255, 255, 255};
};

/// Up to 256 boxes of cells: the box with the largest extent on any axis
/// (among boxes of more than one cell; the first box and axis on a tie) is
/// cut across that axis where its pixels are halved.
Indexed MedianCut(const std::vector<Rgb>& Px) {
  std::vector<Cardinal> count(kCells);
  for (const Rgb& p : Px) ++count[std::size_t(CellOf(p))];
  std::vector<Box> boxes(1);
  // The first box holds every non-empty cell, in cell order.
  for (int c = 0; c < kCells; ++c)
    if (count[std::size_t(c)]) boxes[0].Cells.push_back(c), boxes[0].Pixels += count[std::size_t(c)];
  while (boxes.size() < 256) {
    int which = -1, axis = 0, extent = -1;
    for (int b = 0; b < int(boxes.size()); ++b) {
      if (boxes[std::size_t(b)].Cells.size() <= 1) continue;
      for (int a = 0; a < 3; ++a) {
        const int e = boxes[std::size_t(b)].Hi[a] - boxes[std::size_t(b)].Lo[a];
        if (e > extent) extent = e, which = b, axis = a;
      }
    }
    // The loop stops once every box holds a single cell, so fewer than 256 boxes can come out.
    if (which < 0) break;
    Box& old = boxes[std::size_t(which)];
    SortCells(old.Cells, 0, int(old.Cells.size()) - 1, axis);
    // At least one cell stays and at least one moves.
    std::size_t keep = 1;
    Cardinal sum = count[std::size_t(old.Cells[0])];
    // Cells stay while their running count is within half the box's pixels: counts 5, 3, 4, 8 (20
    // pixels) keep the first two (8), since adding 4 gives 12, over 10.
    while (keep + 1 < old.Cells.size() && sum + count[std::size_t(old.Cells[keep])] <= old.Pixels / 2)
      sum += count[std::size_t(old.Cells[keep++])];
    Box cut;
    cut.Cells.assign(old.Cells.begin() + long(keep), old.Cells.end());
    old.Cells.resize(keep);
    cut.Pixels = old.Pixels - sum;
    old.Pixels = sum;
    std::copy(old.Lo, old.Lo + 3, cut.Lo);
    std::copy(old.Hi, old.Hi + 3, cut.Hi);
    // The new bounds are the edge cells' lowest channel values, 16 times the cell value.
    cut.Lo[axis] = 16 * CellValue(cut.Cells.front(), axis);
    old.Hi[axis] = 16 * CellValue(old.Cells.back(), axis);
    boxes.push_back(std::move(cut));
  }
  // Entries past the boxes stay black.
  Indexed out;
  std::vector<Byte> boxOf(kCells);
  for (std::size_t b = 0; b < boxes.size(); ++b) {
    int sum[3] = {0, 0, 0};
    for (int c : boxes[b].Cells) {
      boxOf[std::size_t(c)] = Byte(b);
      for (int a = 0; a < 3; ++a) sum[a] += CellValue(c, a);
    }
    const int n = std::max<int>(1, int(boxes[b].Cells.size()));
    int v[3];
    // Each channel is 16 times the mean cell value plus 15 / n; one cell of value 8 gives 143, the
    // top of that cell's range, and one cell of value 0 gives 15, which the next step makes black.
    for (int a = 0; a < 3; ++a) v[a] = (16 * sum[a] + 15) / n;
    // Near-black boxes are black.
    if (v[0] <= 16 && v[1] <= 16 && v[2] <= 16) v[0] = v[1] = v[2] = 0;
    out.Palette[b] = Quad(v[0], v[1], v[2]);
  }
  out.Index.resize(Px.size());
  // Each pixel takes its cell's box; there are at most 256 boxes, so the byte index fits.
  for (std::size_t i = 0; i < Px.size(); ++i) out.Index[i] = boxOf[std::size_t(CellOf(Px[i]))];
  out.ColorsUsed = Cardinal(boxes.size());
  return out;
}

// ---- fixed cubes, interleave, grey

Indexed Truncate(const std::vector<Rgb>& Px, bool SixCube) {
  Indexed out;
  out.Index.resize(Px.size());
  // The 6x6x6 cube fills entries 0 to 215 at 36r + 6g + b of the level numbers, and grey fills the
  // rest; pure red (255,0,0) maps to 36 * 5 = 180.
  if (SixCube) {
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b) out.Palette[36 * r + 6 * g + b] = Quad(kLevels6[r], kLevels6[g], kLevels6[b]);
    FillGrey(out, 216);
    for (std::size_t i = 0; i < Px.size(); ++i)
      out.Index[i] = Byte(36 * kNear6[Px[i].R] + 6 * kNear6[Px[i].G] + kNear6[Px[i].B]);
    out.ColorsUsed = 216;
  } else {
    // Seven red, eight green and four blue levels give 224 entries at 32r + 4g + b, the largest
    // being 32 * 6 + 4 * 7 + 3 = 223.
    for (int r = 0; r < 7; ++r)
      for (int g = 0; g < 8; ++g)
        for (int b = 0; b < 4; ++b) out.Palette[32 * r + 4 * g + b] = Quad(kLevels7[r], kLevels8[g], kLevels4[b]);
    FillGrey(out, 224);
    for (std::size_t i = 0; i < Px.size(); ++i)
      out.Index[i] = Byte(32 * kNear7[Px[i].R] + 4 * kNear8[Px[i].G] + kNear4[Px[i].B]);
    out.ColorsUsed = 224;
  }
  return out;
}

Indexed Interleave(const std::vector<Rgb>& Px, Integer Width) {
  Indexed out;
  // Three ramps of 64 entries (red, green, blue), each stepping by 4; entries 192 to 255 stay
  // black and ColorsUsed stays 0.
  for (int i = 0; i < 64; ++i) {
    out.Palette[i] = Quad(4 * i, 0, 0);
    out.Palette[64 + i] = Quad(0, 4 * i, 0);
    out.Palette[128 + i] = Quad(0, 0, 4 * i);
  }
  out.Index.resize(Px.size());
  for (std::size_t i = 0; i < Px.size(); ++i) {
    const std::size_t x = i % std::size_t(Width), y = i / std::size_t(Width);
    // Each pixel keeps one channel, chosen by (x + y) mod 3, so neighbours cycle through the
    // three; at x = 1, y = 0 a green of 200 gives entry 50 + 64 = 114, whose colour is green 200.
    switch ((x + y) % 3) {
      case 0: out.Index[i] = Byte(Px[i].R / 4); break;
      case 1: out.Index[i] = Byte(Px[i].G / 4 + 64); break;
      default: out.Index[i] = Byte(Px[i].B / 4 + 128); break;
    }
  }
  return out;
}

// The weights sum to 256, so the shift divides by 256: white gives 256 * 255 >> 8 = 255.
Byte Grey(const Rgb& P) { return Byte((77 * P.R + 150 * P.G + 29 * P.B) >> 8); }

Indexed Grayscale(const std::vector<Rgb>& Px) {
  Indexed out;
  // Entry i is grey level i, so a pixel's index is its grey value.
  for (int i = 0; i < 256; ++i) out.Palette[i] = Quad(i, i, i);
  out.Index.resize(Px.size());
  for (std::size_t i = 0; i < Px.size(); ++i) out.Index[i] = Grey(Px[i]);
  return out;
}

// ---- the file

void ReducePut16(std::vector<Byte>& B, unsigned V) {
  Byte b[2];
  LKPutLE16(b, Word(V));
  B.insert(B.end(), b, b + 2);
}
void Put32(std::vector<Byte>& B, Cardinal V) {
  Byte b[4];
  LKPutLE32(b, V);
  B.insert(B.end(), b, b + 4);
}

/// A bottom-up file of Bits (8 or 24) per pixel; Row(y, dst) fills row y.
template <class RowFn>
std::unique_ptr<TMemoryStream> WriteFile(Integer W, Integer H, int Bits, const TRGBQuad* Palette, Cardinal ColorsUsed,
                                         RowFn Row) {
  // Rows are padded to whole 4-byte words: 5 pixels take 8 bytes at 8 bits and 16 bytes at 24
  // bits.
  const std::size_t rowBytes = std::size_t((W * Bits + 31) / 32 * 4);
  // 8 bits carry 256 four-byte palette entries (1024 bytes) and 24 bits carry none, so Palette may
  // then be null.
  const Cardinal paletteBytes = Bits <= 8 ? 4u << Bits : 0;
  // Pixel data starts after the 14-byte file header, the 40-byte info header and the palette: at
  // 1078 for 8 bits.
  const Cardinal offset = 14 + 40 + paletteBytes;
  std::vector<Byte> b;
  b.reserve(offset + rowBytes * std::size_t(H));
  b.push_back('B');
  b.push_back('M');
  // File size, reserved, pixel offset, then the info header: its size, width, a positive height
  // (rows stored bottom-up), one plane, bit count, no compression, image size, two zero
  // resolutions, colours used and zero important colours.
  Put32(b, Cardinal(offset + rowBytes * std::size_t(H)));
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, 40);
  Put32(b, Cardinal(W));
  Put32(b, Cardinal(H));
  ReducePut16(b, 1);
  ReducePut16(b, unsigned(Bits));
  Put32(b, 0);
  Put32(b, Cardinal(rowBytes * std::size_t(H)));
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, ColorsUsed);
  Put32(b, 0);
  for (Cardinal i = 0; i < paletteBytes / 4; ++i) {
    b.push_back(Palette[i].rgbBlue);
    b.push_back(Palette[i].rgbGreen);
    b.push_back(Palette[i].rgbRed);
    b.push_back(0);
  }
  std::vector<Byte> row(rowBytes);
  // Rows go out bottom first, y = H - 1 first, and each row buffer is zeroed so its padding bytes
  // are 0.
  for (Integer y = H - 1; y >= 0; --y) {
    std::fill(row.begin(), row.end(), 0);
    Row(y, row.data());
    b.insert(b.end(), row.begin(), row.end());
  }
  auto s = std::make_unique<TMemoryStream>();
  s->WriteBuffer(b.data(), Int64(b.size()));
  s->SetPosition(0);
  return s;
}

}  // namespace

// Restores the default cursor, tells the user, and ends the operation with EAbort; when Screen or
// Application is null, that step is skipped.
void NotImplemented() {
  if (Screen) Screen->SetCursor(crDefault);
  if (Application) Application->MessageBox("Function not yet implemented", String(), MB_OK | MB_ICONINFORMATION);
  throw EAbort("");
}

std::unique_ptr<TMemoryStream> ReduceBitmapToStream(TBitmap* Bitmap, TPixelFormat Format, TReductionMethod Method) {
  if (!Bitmap || Bitmap->GetEmpty()) throw EInvalidGraphic("Bitmap image is not valid");
  // Any other format ends in NotImplemented's EAbort.
  if (Format != pf1bit && Format != pf4bit && Format != pf8bit && Format != pf24bit) NotImplemented();
  // A bitmap already in the target format is saved unchanged, except under rdGrayscale, which goes
  // on to the conversion below.
  if (Bitmap->GetPixelFormat() == Format && Method != rdGrayscale) {
    auto s = std::make_unique<TMemoryStream>();
    Bitmap->SaveToStream(s.get());
    s->SetPosition(0);
    return s;
  }
  const Integer w = Bitmap->GetWidth(), h = Bitmap->GetHeight();
  // 1- and 4-bit targets use the bitmap's own format change on a copy; Method plays no part.
  if (Format == pf1bit || Format == pf4bit) {
    TBitmap copy;
    copy.Assign(Bitmap);
    copy.SetPixelFormat(Format);
    auto s = std::make_unique<TMemoryStream>();
    copy.SaveToStream(s.get());
    s->SetPosition(0);
    return s;
  }
  const std::vector<Rgb> px = Pixels24(Bitmap);
  // 24-bit output copies the pixels, or under rdGrayscale writes the grey value into all three
  // channels.
  if (Format == pf24bit) {
    const bool grey = Method == rdGrayscale;
    return WriteFile(w, h, 24, nullptr, 0, [&](Integer y, Byte* dst) {
      for (Integer x = 0; x < w; ++x) {
        const Rgb& p = px[std::size_t(y) * w + x];
        const Byte g = Grey(p);
        dst[3 * x] = grey ? g : p.B;
        dst[3 * x + 1] = grey ? g : p.G;
        dst[3 * x + 2] = grey ? g : p.R;
      }
    });
  }
  Indexed ix;
  switch (Method) {
    case rdExactColors: ix = ExactColors(px, 256); break;
    case rdMedianCut: ix = MedianCut(px); break;
    case rdTruncate7R8G4B: ix = Truncate(px, false); break;
    case rdTruncate6R6G6B: ix = Truncate(px, true); break;
    case rdChannelInterleave: ix = Interleave(px, w); break;
    case rdGrayscale: ix = Grayscale(px); break;
  }
  // Index rows are stored top row first, and WriteFile asks for them from the bottom, so each file
  // row y gets index row y.
  return WriteFile(w, h, 8, ix.Palette.data(), ix.ColorsUsed, [&](Integer y, Byte* dst) {
    std::memcpy(dst, ix.Index.data() + std::size_t(y) * w, std::size_t(w));
  });
}

std::unique_ptr<TMemoryStream> ReduceBitmapColorsToStream(TBitmap* Bitmap, Integer Colors) {
  // The smallest format holding Colors: 2 gives pf1bit, 16 pf4bit, 17 pf8bit and 300 pf24bit.
  const TPixelFormat f = Colors <= 2 ? pf1bit : Colors <= 16 ? pf4bit : Colors <= 256 ? pf8bit : pf24bit;
  return ReduceBitmapToStream(Bitmap, f, gDefaultReductionMethod);
}

void ReduceBitmapColors(TBitmap* Bitmap, Integer Colors) {
  // A null bitmap or a count of 0 or less leaves the bitmap untouched; otherwise the reduced file
  // replaces its contents, and an exception from the reduction leaves the bitmap as it was.
  if (!Bitmap || Colors <= 0) return;
  auto s = ReduceBitmapColorsToStream(Bitmap, Colors);
  Bitmap->LoadFromStream(s.get());
}
