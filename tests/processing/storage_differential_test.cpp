// Every storage kind gives the same pixels: each routine of the image buffer
// and the processing routines, and each pixel method of the processing
// component, runs on the same odd-sized picture with a partial alpha channel
// held in memory, in a temporary file, in a class-library bitmap and in a
// caller's memory block. The picture's rows are written through GetScanLine
// (the last one is still mapped when the routine starts); everything a
// routine leaves is read back through GetRow and compared byte for byte with
// what memory storage gives. The routines of the buffer's own roads (copies,
// conversions, drawing, the raw form, DIBs, the clipboard, lent bitmaps and
// canvases) run on every pixel format they take, on the empty picture and
// on pictures of one row and of one column too; those that take a second
// picture also run with the second picture in another storage kind.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/core/bitmap_fixtures.h"
#include "core/lkbitmap.h"
#include "core/lkbwconv.h"
#include "core/lkcolorconv.h"
#include "core/lkdibbitmap.h"
#include "core/lkdibcopy.h"
#include "core/lkfilterresample.h"
#include "core/lkicc.h"
#include "core/lkioglobals.h"
#include "core/lkmask.h"
#include "core/lkquantizer.h"
#include "core/lkresample.h"
#include "core/lkturns.h"
#include "core/lkvirtualimagelist.h"
#include "platform/graphics.h"
#include "processing/lkadjustcolors.h"
#include "processing/lkclipboard.h"
#include "processing/lkcolorops.h"
#include "processing/lkcolorreduce.h"
#include "processing/lkcolortools.h"
#include "processing/lkcompare.h"
#include "processing/lkconvolve.h"
#include "processing/lkcorners.h"
#include "processing/lkedges.h"
#include "processing/lkenhance.h"
#include "processing/lkfft.h"
#include "processing/lkgaussian.h"
#include "processing/lkhistogram.h"
#include "processing/lkmagicwand.h"
#include "processing/lkmedian.h"
#include "processing/lkredeye.h"
#include "processing/lkrotate.h"
#include "processing/lkshadows.h"
#include "processing/lkwhitebalance.h"
#include "processing/lumerakproc.h"
#include "testview.h"

namespace {

// OutsideMemory: memory storage over a block of the caller's
// (EncapsulateMemory); an empty picture there is in memory storage.
enum class DiffStore { Memory, File, ClassLibrary, OutsideMemory };

// The reference run is memory for the picture and for the other pictures, so that pair is skipped
// later. The pairing of mixed rows indexes into this order (after class-library storage may be
// dropped), so reordering it changes which pairs of kinds each row meets.
constexpr DiffStore kDiffStores[] = {DiffStore::Memory, DiffStore::File, DiffStore::ClassLibrary,
                                     DiffStore::OutsideMemory};

// Names each storage kind for the note of a misplaced picture and for failure messages;
// OutsideMemory falls to the default branch.
const char* DiffStoreName(DiffStore s) {
  switch (s) {
    case DiffStore::Memory:
      return "memory";
    case DiffStore::File:
      return "file";
    case DiffStore::ClassLibrary:
      return "class-library";
    default:
      return "outside memory";
  }
}

// The formats class-library storage holds as they are (16-bit grey is held
// as 8 bits there, by design).
bool DiffClassLibraryFormat(TLKPixelFormat f) { return f == lk1g || f == lk8p || f == lk8g || f == lk24RGB; }

// The caller's blocks of OutsideMemory pictures; they outlive the pictures.
struct DiffBlocks {
  // Each block is owned here and freed only when the DiffBlocks object goes. DiffRunCase declares
  // its DiffBlocks before the view, so the view and its pictures are destroyed first.
  std::vector<std::unique_ptr<Byte[]>> blocks;
  // Hands out a new zero-initialised block of n bytes that stays put while further blocks are
  // added, because the vector moves only the owning pointers.
  Byte* New(size_t n) {
    blocks.push_back(std::make_unique<Byte[]>(n));
    return blocks.back().get();
  }
};

// Odd sizes leave padding: a 1-bit row of 37 pixels fills 5 bytes with 3 spare bits, and a 24-bit
// row is 111 bytes, not a multiple of four.
constexpr Integer kDiffW = 37;
// 23 rows, odd as well, so no routine can split the picture into equal halves.
constexpr Integer kDiffH = 23;

// Bytes of one row that hold pixels (spare bits of a 1-bit row cleared).
size_t DiffPixelBytes(TLKBitmap* b, Integer w) {
  return (static_cast<size_t>(w) * static_cast<size_t>(b->GetBitCount()) + 7) / 8;
}

// A picture in the given storage: a light border, a gradient, a red patch
// and noise; alpha varies, with opaque and clear areas. Every row is written
// through GetScanLine.
void DiffFill(TLKBitmap& b, DiffStore store, TLKPixelFormat format, Integer w = kDiffW, Integer h = kDiffH,
              Integer seed = 0, DiffBlocks* blocks = nullptr) {
  // The location is set before allocation so that the picture's pixels are created in
  // class-library storage.
  if (store == DiffStore::ClassLibrary) b.SetLocation(lkTBitmap);
  if (store == DiffStore::OutsideMemory && blocks != nullptr && w > 0 && h > 0) {
    // The block length is the padded row length for the format's bit count, with 32 as the
    // alignment argument, times the height.
    const Integer rowLen = LKBitmapRowLen(w, LKPixelFormatBitCount(format), 32);
    b.EncapsulateMemory(blocks->New(static_cast<size_t>(rowLen) * static_cast<size_t>(h)), w, h, format, true);
  } else {
    // Memory and File pictures come from the same call; the MinFileSizeGuard in effect decides
    // whether the pixels go to a file.
    b.Allocate(w, h, format);
  }
  // The palette is built from i, so it is the same in every run. The Byte casts wrap, for example
  // i = 100 gives entry (44, 155, 188).
  if (format == lk8p)
    for (Integer i = 0; i < 256; ++i)
      b.SetPalette(i, TRGB{static_cast<Byte>(i * 3), static_cast<Byte>(255 - i), static_cast<Byte>(i * 7)});
  // Only these n bytes of each row are written, so row padding holds whatever the storage gives
  // and is never compared.
  const size_t n = DiffPixelBytes(&b, w);
  for (Integer y = 0; y < h; ++y) {
    // Every row is written through GetScanLine, and the last row's mapping is left in place when
    // the routine starts.
    auto* row = static_cast<Byte*>(b.GetScanLine(y));
    // 1-bit rows: the bytes are cleared first so the spare bits start at zero. Pixels are packed
    // from the high bit, so x = 10 sets bit 0x20 of byte 1.
    if (format == lk1g) {
      std::memset(row, 0, n);
      for (Integer x = 0; x < w; ++x)
        if ((x * x + 3 * y + seed) % 5 < 2 || (x > 10 && x < 20 && y > 5 && y < 15))
          row[x >> 3] |= static_cast<Byte>(0x80 >> (x & 7));
      // Each format branch ends its row here, so the byte pattern below is never applied on top of
      // it.
      continue;
    }
    // 24-bit pixels are laid out blue, green, red. A three-pixel border of 248 to 250 grey
    // surrounds a red patch (red 230, green 20, blue 30) at x 20 to 25 and y 8 to 12, and a
    // gradient fills the rest.
    if (format == lk24RGB) {
      for (Integer x = 0; x < w; ++x) {
        Byte* p = row + 3 * x;  // blue, green, red
        const bool border = x < 3 || y < 3 || x >= w - 3 || y >= h - 3;
        const bool patch = x >= 20 && x < 26 && y >= 8 && y < 13;
        // The border test comes first, so the border wins wherever it overlaps the patch; at width
        // 37 and height 23 the two do not overlap.
        if (border) {
          p[0] = p[1] = p[2] = static_cast<Byte>(250 - (x + y + seed) % 3);
        } else if (patch) {
          p[0] = 30, p[1] = 20, p[2] = 230;
        } else {
          p[0] = static_cast<Byte>((x * y * 5 + seed) & 255);
          p[1] = static_cast<Byte>(y * 11 + x);
          p[2] = static_cast<Byte>(x * 7 + ((x * 31 + y * 17) % 13));
        }
      }
      continue;
    }
    // Every other format gets a byte pattern reduced modulo 251, and the seed shifts it so a
    // second operand differs from the picture.
    for (size_t i = 0; i < n; ++i) row[i] = static_cast<Byte>((i * 37 + static_cast<size_t>(y) * 101 + seed) % 251);
    // Float pixels are overwritten with values from 0 to 1, for example x = 2 and y = 1 give 33 /
    // 99, so the picture never contains NaN or huge values from raw byte patterns.
    if (format == lk32f) {
      auto* f = reinterpret_cast<float*>(row);
      for (Integer x = 0; x < w; ++x) f[x] = static_cast<float>((x * 13 + y * 7) % 100) / 99.0f;
    }
  }
  // Reading GetAlphaChannel returns the alpha bitmap, which is then filled row by row through
  // GetScanLine like the pixels.
  TLKBitmap* alpha = b.GetAlphaChannel();
  for (Integer y = 0; y < h; ++y) {
    auto* row = static_cast<Byte*>(alpha->GetScanLine(y));
    // The first four columns are opaque and take priority. The rows after h - 4 are clear, which
    // are rows 20 to 22 at height 23. For one-row pictures (h = 1) every row is after h - 4 = -3,
    // so only the first four pixels stay opaque.
    for (Integer x = 0; x < w; ++x)
      row[x] = x < 4 ? 255 : y > h - 4 ? 0 : static_cast<Byte>((x * 13 + y * 29 + seed) % 256);
  }
  // The channel is explicitly marked as not full, since it was written through raw rows and holds
  // partial alpha.
  alpha->SetFull(false);
}

// What a routine left, as text lines: sizes, format, palette, every row
// read through GetRow, the alpha rows, then the routine's own notes.
class DiffRecord {
 public:
  // Every observation is one line, so a comparison of two records shows exactly which observation
  // differs.
  void Note(const std::string& line) { lines_.push_back(line); }
  // Twelve digits make numeric results print the same way in every run, and small
  // storage-dependent differences in a double still show.
  void Note(const std::string& name, double v) {
    std::ostringstream s;
    s.precision(12);
    s << name << " " << v;
    Note(s.str());
  }
  // An empty or absent bitmap gives one line. Otherwise the record holds a header of size and
  // format, the palette for lk8p, each row, and the alpha rows when the bitmap has an alpha
  // channel.
  void Bitmap(const std::string& name, TLKBitmap* b) {
    if (b == nullptr || b->IsEmpty()) {
      Note(name + " empty");
      return;
    }
    std::ostringstream s;
    s << name << " " << b->GetWidth() << "x" << b->GetHeight() << " format " << int(b->GetPixelFormat());
    Note(s.str());
    if (b->GetPixelFormat() == lk8p) {
      std::string pal;
      for (Integer i = 0; i < b->GetPaletteLen(); ++i) {
        const TRGB c = b->GetPalette(i);
        // Each palette entry becomes six hex digits, red then green then blue, all joined into one
        // line.
        pal += Hex(&c.r, 1) + Hex(&c.g, 1) + Hex(&c.b, 1);
      }
      Note(name + " palette " + pal);
    }
    Rows(name, b);
    if (b->GetHasAlphaChannel()) Rows(name + " alpha", b->GetAlphaChannel());
  }
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  // Two lowercase hex digits per byte, high nibble first; for example byte 0xA7 gives "a7".
  static std::string Hex(const Byte* p, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
      s += digits[p[i] >> 4];
      s += digits[p[i] & 15];
    }
    return s;
  }
  // Reads through GetRow rather than scan lines, so the rows pass through the storage's read path
  // instead of the one the fill used.
  void Rows(const std::string& name, TLKBitmap* b) {
    const Integer w = b->GetWidth(), h = b->GetHeight();
    const size_t n = DiffPixelBytes(b, w);
    std::vector<Byte> bytes(n);
    for (Integer y = 0; y < h; ++y) {
      const auto* row = static_cast<const Byte*>(b->GetRow(y));
      // The bytes are copied out before FreeRow is called, so the recorded bytes come from the
      // copy taken while the row was obtained.
      std::memcpy(bytes.data(), row, n);
      b->FreeRow(b->GetMappedRowCount() - 1);
      // The spare bits of a 1-bit row are masked off. For w = 37, w % 8 = 5, so the mask is 0xFF
      // << 3 = 0xF8 and the 3 unused bits of the fifth byte are ignored.
      if (b->GetBitCount() == 1 && w % 8 != 0) bytes[n - 1] &= static_cast<Byte>(0xFF << (8 - w % 8));
      Note(name + " row " + std::to_string(y) + " " + Hex(bytes.data(), n));
    }
  }
  // Lines in the order noted; two runs match only when both lists are equal element by element.
  std::vector<std::string> lines_;
};

// What one row of the table is given: the picture, the processing
// component working on it (no undo, so nothing copies the picture first),
// the storage of the picture and of the other pictures the row makes, and
// the record of what it leaves.
struct DiffRun {
  // The picture is the view's first layer; routines that replace or move its pixels are still
  // recorded through the view afterwards.
  TLKBitmap& pic;
  // Attached either to the picture or, for selection rows, to the whole view.
  TLumerakProc& proc;
  DiffStore store;
  // Storage of every bitmap made through Other and Empty. It equals store except for the mixed
  // pairings chosen in the test.
  DiffStore otherStore;
  DiffRecord& out;
  // The caller's blocks of OutsideMemory pictures, shared with Other so that second operands in
  // that kind get a block as well.
  DiffBlocks& blocks;
  // The row's shape, which can be 0 x 0, one row or one column; the road lambdas derive all
  // positions from these values.
  Integer w = kDiffW, h = kDiffH;  // the picture's size
  // Keeps every made bitmap alive until the run ends, after the final record of the picture.
  std::vector<std::unique_ptr<TLKBitmap>> owned;
  // Another picture (a second operand), in the other pictures' storage.
  TLKBitmap* Other(TLKPixelFormat format = lk24RGB, Integer width = kDiffW, Integer height = kDiffH) {
    // Seed 3 makes the second operand's pixels differ from the picture's (seed 0) while staying
    // the same in every storage.
    owned.push_back(std::make_unique<TLKBitmap>());
    DiffFill(*owned.back(), otherStore, format, width, height, 3, &blocks);
    return owned.back().get();
  }
  // An empty bitmap in the other pictures' storage, for results.
  TLKBitmap* Empty() {
    // Only class-library storage needs its location set; file and memory placement of an empty
    // bitmap follow the guard active when it is allocated.
    owned.push_back(std::make_unique<TLKBitmap>());
    if (otherStore == DiffStore::ClassLibrary) owned.back()->SetLocation(lkTBitmap);
    return owned.back().get();
  }
};

struct DiffCase {
  const char* name;
  TLKPixelFormat format;
  std::function<void(DiffRun&)> op;
  // A row marked false is never run in ClassLibrary storage, neither for the picture nor for the
  // other pictures (see the filtering in the test).
  bool classLibrary = true;  // false: the routine's formats have no class-library form
  // Such rows attach the component to the view with a rectangle selected, rather than to the bare
  // picture.
  bool selection = false;    // the picture is a view's, with a rectangle selected
  // Also runs with the other pictures in another storage kind than the
  // picture's: for each kind of the picture one other kind, which turns with
  // the row's name and pixel format, so that a row over several formats
  // meets every pair of kinds, and the rows together meet each pair often.
  bool mixed = false;
  // Size of the picture for this row; only road rows change it.
  Integer w = kDiffW, h = kDiffH;
  // Appended to the row's name, so the four shapes of one road row get distinct test names.
  const char* shape = "";  // the picture's shape, in the test's name
};

// One run of a row; the test provides the temporary folder.
std::vector<std::string> DiffRunCase(const DiffCase& c, DiffStore store, DiffStore otherStore) {
  // For the File store every new picture is kept in a file, otherwise in memory; the setting
  // covers the allocation of the picture below.
  bitmap_test::MinFileSizeGuard settings(store == DiffStore::File ? bitmap_test::kAllInFiles
                                                                  : bitmap_test::kAllInMemory);
  // Declared before the view so the blocks outlive the pictures that wrap them.
  DiffBlocks blocks;
  DiffRecord out;
  // A 1 x 1 view of the row's format whose first layer is freed and refilled. Selection rows need
  // the picture to belong to a view with a mask.
  TTestView view(1, 1, c.format);
  TLKBitmap& pic = *view.Layers[0];
  pic.FreeImage();
  // Seed 0 for the picture; second operands use seed 3.
  DiffFill(pic, store, c.format, c.w, c.h, 0, &blocks);
  // Confirms the picture really went to the chosen storage. If it did not, the record is one note
  // that cannot match memory's record, so the row fails instead of quietly comparing memory with
  // memory.
  const TLKLocation want = store == DiffStore::File ? lkFile : store == DiffStore::ClassLibrary ? lkTBitmap : lkMemory;
  const bool outside = store == DiffStore::OutsideMemory && c.w > 0 && c.h > 0;
  if (pic.GetLocation() != want || pic.GetMemoryEncapsulated() != outside) {
    out.Note(std::string("picture not in ") + DiffStoreName(store) + " storage");
    return out.Lines();
  }
  // The pictures made from here on (the row's and the routine's own) go to
  // the other pictures' storage.
  bitmap_test::MinFileSizeGuard memoryOthers(otherStore == DiffStore::File ? bitmap_test::kAllInFiles
                                                                           : bitmap_test::kAllInMemory);
  TLumerakProc proc;
  // Without undo the component has no reason to copy the picture before changing it, so each
  // change is made on the storage under test.
  proc.SetAutoUndo(false);
  // The mask matches the picture's usual size and selects the box from (5, 4) to (30, 18); the
  // component then works through the view and its selection.
  if (c.selection) {
    view.Mask.AllocateBits(kDiffW, kDiffH, 1);
    view.SelectRect(5, 4, 30, 18);
    proc.SetAttachedLumerak(&view);
  } else {
    proc.SetAttachedLKBitmap(&pic);
  }
  // w and h are copied from the case so shape rows see their own size; owned starts empty.
  DiffRun run{pic, proc, store, otherStore, out, blocks, c.w, c.h, {}};
  // An exception becomes a note, so a routine that raises in one storage and not in another shows
  // as a differing line, and the picture is still recorded.
  try {
    c.op(run);
  } catch (const std::exception& e) {
    out.Note(std::string("raised ") + e.what());
  }
  // The picture is read from the view after the routine, together with its alpha channel when it
  // has one.
  out.Bitmap("picture", view.GetLKBitmap());
  return out.Lines();
}

// A row that also runs with its other pictures in every other storage kind.
DiffCase DiffMixed(DiffCase c) {
  // Marks a row to be run as well with the other pictures in a storage kind different from the
  // picture's.
  c.mixed = true;
  return c;
}

// Takes red, green, blue and gives them to TRGB's braces in reverse order.
TRGB DiffRgb(Byte r, Byte g, Byte b) { return TRGB{b, g, r}; }

// Each histogram item becomes R, G, B and grey counts separated by commas, with items ending in
// semicolons, on one line.
void DiffHistogram(DiffRun& r, const THistogram& h) {
  std::string s;
  for (const THistogramItem& i : h.Items)
    s += std::to_string(i.R) + "," + std::to_string(i.G) + "," + std::to_string(i.B) + "," + std::to_string(i.Gray) +
         ";";
  r.out.Note("histogram " + s);
}

// A copy drawn or stretched into a new 24-bit bitmap of the run's storage.
TLKBitmap* DiffCanvas(DiffRun& r, Integer w, Integer h) {
  // A 24-bit target in the other pictures' storage, filled with 0x404040 first so that any pixel a
  // routine does not draw is known and the same in every storage.
  TLKBitmap* d = r.Empty();
  d->Allocate(w, h, lk24RGB);
  d->Fill(0x404040);
  return d;
}

// Turns a loop counter back into the filter type, so every filter from rfTriangle to rfProjectWB
// can be tried.
TResampleFilter DiffFilter(Integer f) { return static_cast<TResampleFilter>(f); }

// A row whose routine writes into a new bitmap of the run's storage,
// allocated at w x h in destFormat; that bitmap is compared too.
DiffCase DiffInto(const char* name, TLKPixelFormat format, Integer w, Integer h, TLKPixelFormat destFormat,
              std::function<void(TLKBitmap*, TLKBitmap*)> routine) {
  // The lambda copies name, sizes and routine, so the case still works after DiffInto returns; the
  // destination is allocated in the other pictures' storage before the routine runs.
  return {name, format, [=](DiffRun& r) {
            TLKBitmap* d = r.Empty();
            d->Allocate(w, h, destFormat);
            routine(&r.pic, d);
            r.out.Bitmap("dest", d);
          }};
}

// --- The image buffer and the routines of the core --------------------------

std::vector<DiffCase> DiffCoreCases() {
  // Rows of the image buffer and core routines; each row's lambda records what it produces beyond
  // the picture, which is always recorded afterwards.
  std::vector<DiffCase> t = {
      {"ReadOnly", lk24RGB, [](DiffRun&) {}},
      {"ReadOnly1Bit", lk1g, [](DiffRun&) {}},
      {"ReadOnly8Bit", lk8g, [](DiffRun&) {}},
      DiffMixed({"AssignCopy", lk24RGB,
       [](DiffRun& r) {
         // Assign into a bitmap of the other storage, checking a copy that crosses storage kinds
         // in mixed runs.
         TLKBitmap* d = r.Empty();
         d->Assign(&r.pic);
         r.out.Bitmap("copy", d);
       }}),
      DiffMixed({"AssignImage", lk24RGB,
       [](DiffRun& r) {
         TLKBitmap* d = r.Empty();
         d->AssignImage(&r.pic);
         r.out.Bitmap("copy", d);
       }}),
      {"SwitchTo", lk24RGB,
       [](DiffRun& r) {
         // A plain local bitmap receives the pixels; the picture's record afterwards shows what
         // SwitchTo left behind in the source.
         TLKBitmap d;
         r.pic.SwitchTo(&d);
         r.out.Bitmap("moved", &d);
       }},
      {"CopyAndConvertFormat", lk24RGB,
       [](DiffRun& r) {
         // The destination is allocated at the source's size first; a
         // class-library destination is left alone by design.
         TLKBitmap* d = r.owned.emplace_back(std::make_unique<TLKBitmap>()).get();
         d->Allocate(kDiffW, kDiffH, lk8g);
         d->CopyAndConvertFormat(&r.pic);
         r.out.Bitmap("copy", d);
       }},
      {"Fill", lk24RGB, [](DiffRun& r) { r.pic.Fill(0x123456); }},
      {"FillRect", lk24RGB, [](DiffRun& r) { r.pic.FillRect(3, 4, 30, 19, 0x654321); }},
      {"PixelAccess", lk24RGB,
       [](DiffRun& r) {
         // Every second row and third column: the first two colour fields are exchanged and the
         // alpha is flipped with 0x5a, for example 255 becomes 165.
         for (Integer y = 0; y < kDiffH; y += 2)
           for (Integer x = 0; x < kDiffW; x += 3) {
             const TRGB c = r.pic.GetPixels(x, y);
             r.pic.SetPixels_lk24RGB(x, y, TRGB{c.g, c.r, c.b});
             r.pic.SetAlpha(x, y, static_cast<Byte>(r.pic.GetAlpha(x, y) ^ 0x5a));
           }
       }},
      DiffMixed({"DibCopies", lk24RGB,
       [](DiffRun& r) {
         // The DIB is 4 pixels wider and 2 taller than the picture. After the round trip the same
         // DIB is merged back at offset (5, 3).
         TLKDibbitmap dib;
         dib.AllocateBits(kDiffW + 4, kDiffH + 2, 24);
         r.pic.CopyToTDibBitmap(&dib, 0, 0, kDiffW, kDiffH);
         TLKBitmap* d = r.Empty();
         d->CopyFromTDibBitmap(&dib);
         r.out.Bitmap("from dib", d);
         r.pic.MergeFromTDibBitmap(&dib, 5, 3);
       }}),
      {"MaskCopies", lk1g,
       [](DiffRun& r) {
         // Mask round trip: the 1-bit picture goes to a mask and back into a new 1-bit bitmap of
         // the picture's size.
         TLKMask mask;
         r.pic.CopyToTLKMask(&mask);
         TLKBitmap* d = r.Empty();
         d->Allocate(kDiffW, kDiffH, lk1g);
         d->CopyFromTLKMask(&mask);
         r.out.Bitmap("from mask", d);
       }},
      DiffMixed({"CopyRectTo", lk24RGB,
       [](DiffRun& r) {
         // The target is a filled second operand, so the parts CopyRectTo leaves alone show the
         // seed-3 pattern in every storage.
         TLKBitmap* d = r.Other();
         r.pic.CopyRectTo(d, 2, 3, 5, 1, 25, 17);
         r.out.Bitmap("dest", d);
       }}),
      DiffMixed({"MergeAlphaRectTo", lk24RGB,
       [](DiffRun& r) {
         TLKBitmap* d = r.Other();
         r.pic.MergeAlphaRectTo(d, 2, 3, 5, 1, 25, 17);
         r.out.Bitmap("dest", d);
       }}),
      DiffMixed({"CopyWithMask", lk24RGB,
       [](DiffRun& r) {
         // An 8-bit mask with values (x * 9 + y * 5) % 256, covering the whole range, so
         // CopyWithMask1 and CopyWithMask2 meet many mask levels.
         TLKMask mask;
         mask.AllocateBits(kDiffW, kDiffH, 8);
         for (Integer y = 0; y < kDiffH; ++y)
           for (Integer x = 0; x < kDiffW; ++x) mask.SetPixel(x, y, (x * 9 + y * 5) % 256);
         TLKBitmap* d1 = r.Other();
         r.pic.CopyWithMask1(d1, &mask, 0x00ff00);
         r.out.Bitmap("mask1", d1);
         TLKBitmap* d2 = r.Other();
         r.pic.CopyWithMask2(d2, &mask);
         r.out.Bitmap("mask2", d2);
       }}),
      // New rows and columns hold what each storage gives (allocation never
      // clears pixels): only the picture kept is compared.
      {"SetWidthHeight", lk24RGB,
       [](DiffRun& r) {
         // The width narrows to 29 and the height grows from 23 to 31. The new rows 23 to 30 are
         // filled, pixels and alpha, before the record is made.
         r.pic.SetWidth(29);
         r.pic.SetHeight(31);
         r.pic.FillRect(0, kDiffH, 28, 30, 0x777777);
         r.pic.GetAlphaChannel()->FillRect(0, kDiffH, 28, 30, 99);
       }},
      {"SetWidthWider", lk24RGB,
       [](DiffRun& r) {
         // Width grows from 37 to 41; columns 37 to 40 are filled so storage-given contents do not
         // enter the comparison.
         r.pic.SetWidth(41);
         r.pic.FillRect(kDiffW, 0, 40, kDiffH - 1, 0x777777);
         r.pic.GetAlphaChannel()->FillRect(kDiffW, 0, 40, kDiffH - 1, 99);
       }},
      {"Resize", lk24RGB, [](DiffRun& r) { r.pic.Resize(45, 19, 0x102030, 77, lkhCenter, lkvBottom); }},
      {"MoveRegion", lk24RGB, [](DiffRun& r) { r.pic.MoveRegion(2, 2, 20, 15, 9, 5, 0x0000ff); }},
      {"SetBitAlignment", lk24RGB, [](DiffRun& r) { r.pic.SetBitAlignment(8); }},
      DiffMixed({"RenderToTLKBitmapEx", lk24RGB,
       [](DiffRun& r) {
         // The drawing reads parts of the picture at alpha 200 onto a larger canvas, so blending
         // with the 0x404040 fill shows in the record.
         TLKBitmap* d = DiffCanvas(r, 51, 40);
         r.pic.RenderToTLKBitmapEx(d, 3, 2, 45, 35, 1, 1, 33, 20, 200, rfNone, lklNormal);
         r.out.Bitmap("drawn", d);
       }}),
      DiffMixed({"RenderToTBitmapEx", lk24RGB,
       [](DiffRun& r) {
         // The class-library bitmap is the same for every run; copying it back into a bitmap of
         // the other storage makes its pixels comparable.
         TBitmap vcl(40, 30, pf24bit);
         r.pic.RenderToTBitmapEx(&vcl, 0, 0, 40, 30, 0, 0, kDiffW, kDiffH, 255, rfNone, lklAverage);
         TLKBitmap* d = r.Empty();
         d->CopyFromTBitmap(&vcl);
         r.out.Bitmap("drawn", d);
       }}),
      DiffMixed({"StretchRectTo", lk24RGB,
       [](DiffRun& r) {
         TLKBitmap* d = DiffCanvas(r, 50, 41);
         r.pic.StretchRectTo(d, 1, 2, 45, 37, 2, 1, 30, 20, rfNone, 200);
         r.out.Bitmap("drawn", d);
       }}),
      {"ConvertBWOrdered", lk24RGB,
       [](DiffRun& r) {
         // Each conversion routine gets a fresh progress record that the test does not read.
         TProgressRec p;
         _ConvertToBWOrdered(&r.pic, p);
       }},
      {"ConvertBWThreshold", lk24RGB,
       [](DiffRun& r) {
         TProgressRec p;
         _ConvertToBWThreshold(&r.pic, 120, p);
       }},
      {"ConvertBWThresholdEx", lk24RGB,
       [](DiffRun& r) {
         // The result goes into an empty bitmap of the other storage, so the routine must allocate
         // it there.
         TProgressRec p;
         TLKBitmap* d = r.Empty();
         _ConvertToBWThresholdEx(&r.pic, d, 100, p);
         r.out.Bitmap("dest", d);
       }},
      {"Conv1to24Ex", lk1g,
       [](DiffRun& r) {
         TProgressRec p;
         TLKBitmap* d = r.Empty();
         _Conv1to24Ex(&r.pic, d, p);
         r.out.Bitmap("dest", d);
       }},
      {"MediaContrastAndLuminance", lk24RGB,
       [](DiffRun& r) {
         // Both measures are recorded as text lines; the histogram uses 256 luminance bins.
         Integer red = 0, green = 0, blue = 0;
         _GetMediaContrastRGB(&r.pic, red, green, blue);
         r.out.Note("contrast " + std::to_string(red) + " " + std::to_string(green) + " " + std::to_string(blue));
         std::vector<Integer> h(256);
         _GetLuminanceHistogram(&r.pic, h.data());
         std::string s;
         for (Integer v : h) s += std::to_string(v) + ",";
         r.out.Note("luminance " + s);
       }},
      {"ChangeYCbCrCoefficients", lk24RGB,
       [](DiffRun& r) { LKChangeYCbCrCoefficients(&r.pic, 0.299, 0.587, 0.114, 0.2126, 0.7152, 0.0722); }},
      DiffInto("ResampleAlphaEx", lk8g, 29, 41, lk8g,
               [](TLKBitmap* s, TLKBitmap* d) { _ResampleAlphaEx(s, d, rfBicubic); }),
      DiffInto("Resample1bitEx", lk1g, 31, 45, lk24RGB,
               [](TLKBitmap* s, TLKBitmap* d) { _Resample1bitEx(s, d, rfTriangle); }),
      DiffInto("ResampleLinear1BitEx", lk1g, 37, 46, lk24RGB,
               [](TLKBitmap* s, TLKBitmap* d) { _ResampleLinear1BitEx(s, d); }),
      DiffInto("ResampleLinearAlpha", lk8g, 37, 46, lk8g,
               [](TLKBitmap* s, TLKBitmap* d) { _ResampleLinearAlpha(s, d); }),
      {"SetAlpha0Color", lk24RGB, [](DiffRun& r) { _LKSetAlpha0Color(&r.pic, DiffRgb(1, 2, 3)); }},
      DiffInto("ResampleLKBitmap", lk24RGB, 41, 29, lk24RGB,
               [](TLKBitmap* s, TLKBitmap* d) { _LKResampleLKBitmap(s, d, rfMitchell); }),
      {"ResampleLKBitmap2", lk24RGB, [](DiffRun& r) { _LKResampleLKBitmap2(&r.pic, rfBicubic, 37, 46); }},
      DiffInto("QResampleAndFree", lk24RGB, 37, 46, lk24RGB,
               [](TLKBitmap* s, TLKBitmap* d) { LKQResampleAndFree(s, d, 1); }),
      DiffInto("ResampleProject1Bit", lk1g, 19, 12, lk1g,
               [](TLKBitmap* s, TLKBitmap* d) { _ResampleProject1Bit(s, d, true); }),
      DiffInto("SubResample1bitFiltered", lk1g, 17, 11, lk24RGB,
               [](TLKBitmap* s, TLKBitmap* d) { _SubResample1bitFilteredEx(s, 1, 1, 35, 21, d); }),
      DiffMixed(DiffInto("BmpStretchEx", lk24RGB, 37, 46, lk24RGB,
                         [](TLKBitmap* s, TLKBitmap* d) { _LKBmpStretchEx(s, d); })),
      {"FlipHorizontal", lk24RGB, [](DiffRun& r) { _FlipEx(&r.pic, fdHorizontal); }},
      {"FlipVertical", lk24RGB, [](DiffRun& r) { _FlipEx(&r.pic, fdVertical); }},
      {"FlipVertical1Bit", lk1g, [](DiffRun& r) { _FlipEx(&r.pic, fdVertical); }},
      DiffInto("Rot90", lk24RGB, 1, 1, lk24RGB, [](TLKBitmap* s, TLKBitmap* d) { _Rot90Ex(s, d); }),
      DiffInto("Rot90Counter", lk24RGB, 1, 1, lk24RGB, [](TLKBitmap* s, TLKBitmap* d) { _Rot90oEx(s, d); }),
      DiffInto("Rot90Grey", lk8g, 1, 1, lk8g, [](TLKBitmap* s, TLKBitmap* d) { _Rot90Ex8(s, d); }),
      DiffInto("Rot90GreyCounter", lk8g, 1, 1, lk8g, [](TLKBitmap* s, TLKBitmap* d) { _Rot90oEx8(s, d); }),
      {"MedianCutQuantizer", lk24RGB,
       [](DiffRun& r) {
         // Only the first 16 entries are recorded, each packed as r + 256 g + 65536 b; for example
         // (1, 2, 3) gives 197121.
         TRGB pal[256] = {};
         TMedianCutState* q = CreateMedianCutQuantizer(&r.pic, pal, 255, 16);
         std::string s;
         for (Integer i = 0; i < 16; ++i) s += std::to_string(pal[i].r + 256 * pal[i].g + 65536 * pal[i].b) + ",";
         r.out.Note("palette " + s);
         // The index lookup runs only when a quantizer was created; the free call follows in
         // either case.
         if (q) r.out.Note("index", MedianCutFindIndex(q, DiffRgb(200, 10, 10)));
         FreeMedianCutQuantizer(q);
       }},
      {"IccApply", lk24RGB,
       [](DiffRun& r) {
         // Both profiles are sRGB, so the result depends on the pixels and the storage, not on a
         // colour change between profiles.
         TLKICC in, out;
         in.Assign_sRGBProfile();
         out.Assign_sRGBProfile();
         TLKBitmap* d = r.Empty();
         r.out.Note("applied", in.Apply(&r.pic, lkcmsBGR, d, lkcmsBGR, &out));
         r.out.Bitmap("dest", d);
       }},
      {"IccApply2", lk24RGB,
       [](DiffRun& r) {
         TLKICC in, out;
         in.Assign_sRGBProfile();
         out.Assign_sRGBProfile();
         r.out.Note("applied", in.Apply2(&r.pic, lkcmsBGR, lkcmsBGR, &out));
       }},
      {"LentImageBits", lk24RGB,
       [](DiffRun& r) {
         // The lent bitmap's pixels are read back through the list's raw bits. Those rows are
         // stored bottom row first, so row y of the copy is stored row h - 1 - y.
         TLKVirtualImageList list("DIFF");
         TLKVirtualImageInfo* image = list.AddLKBitmap(&r.pic);
         TLKBitmap* lent = list.GetBitmap(image);
         // A list that lends no bitmap records nothing here; the picture is still compared.
         if (lent == nullptr) return;
         lent->FillRect(0, 0, 4, 4, 0x00ff00);
         const auto* bits = static_cast<const Byte*>(list.GetImageBits(image));
         const auto* alpha = static_cast<const Byte*>(list.GetAlphaBits(image));
         const size_t rowLen = static_cast<size_t>(lent->GetRowLen());
         const size_t alphaLen = static_cast<size_t>(lent->GetAlphaChannel()->GetRowLen());
         TLKBitmap* copy = r.Empty();
         copy->Allocate(lent->GetWidth(), lent->GetHeight(), lk24RGB);
         TLKBitmap* copyAlpha = copy->GetAlphaChannel();
         for (Integer y = 0; y < lent->GetHeight(); ++y) {
           const size_t stored = static_cast<size_t>(lent->GetHeight() - 1 - y);
           std::memcpy(copy->GetScanLine(y), bits + stored * rowLen, DiffPixelBytes(copy, copy->GetWidth()));
           // Alpha rows are copied only when the list reports alpha bits, kDiffW bytes each; the
           // note records whether they existed.
           if (alpha) std::memcpy(copyAlpha->GetScanLine(y), alpha + stored * alphaLen, static_cast<size_t>(kDiffW));
         }
         r.out.Note("alpha bits", alpha != nullptr);
         r.out.Bitmap("bits", copy);
         list.ReleaseBitmap(lent, false);
       }},
  };
  // For every format a conversion from 24 bits and one back to 24 bits; only the class-library
  // formats also run in class-library storage.
  for (TLKPixelFormat f : bitmap_test::kFormats) {
    const bool vcl = f == lk1g || f == lk8p || f == lk8g || f == lk24RGB;
    t.push_back({"ConvertTo", lk24RGB, [f](DiffRun& r) { r.pic.ConvertToPixelFormat(f); }, vcl});
    t.push_back({"ConvertFrom", f, [](DiffRun& r) { r.pic.ConvertToPixelFormat(lk24RGB); }, vcl});
  }
  // Every filter of the 24-bit resampler, to a picture taller but not wider
  // (the rows interpolated from several source rows at once), to one wider
  // and shorter, and through the renderer's filtered road.
  for (Integer f = rfTriangle; f <= rfProjectWB; ++f) {
    // The filter is captured by value, so each of the three rows keeps its own filter.
    auto resample = [f](TLKBitmap* s, TLKBitmap* d) { _ResampleEx(s, d, DiffFilter(f)); };
    // Same width, 46 rows instead of 23: each result row is interpolated from several source rows.
    t.push_back(DiffInto("ResampleTaller", lk24RGB, kDiffW, 46, lk24RGB, resample));
    t.push_back(DiffInto("ResampleWider", lk24RGB, 53, 17, lk24RGB, resample));
    t.push_back({"RenderFiltered", lk24RGB, [f](DiffRun& r) {
                   TLKBitmap* d = DiffCanvas(r, 40, 50);
                   // The renderer stretches the picture to 37 x 46 on a 40 x 50 canvas with filter
                   // f, so its filtered path is compared across storage kinds.
                   r.pic.RenderToTLKBitmapEx(d, 0, 0, kDiffW, 46, 0, 0, kDiffW, kDiffH, 255, DiffFilter(f),
                                             lklNormal);
                   r.out.Bitmap("drawn", d);
                 }});
  }
  // The table is built fresh on each call; the test suite reads it once through DiffAllCases.
  return t;
}

// --- The processing component -----------------------------------------------

std::vector<DiffCase> DiffComponentCases() {
  using P = TLumerakProc;
  // Wraps a lambda that only needs the component into a row lambda; the copy of f lives inside the
  // returned lambda.
  auto call = [](std::function<void(P&)> f) { return [f](DiffRun& r) { f(r.proc); }; };
  // Rows of component methods. Each leaves its change in the picture, and results that are not
  // pixels are noted.
  std::vector<DiffCase> t = {
      {"Crop", lk24RGB, call([](P& p) { p.Crop(2, 3, 30, 19); })},
      {"AutoCrop", lk24RGB, call([](P& p) { p.AutoCrop(10, DiffRgb(250, 250, 250)); })},
      {"Fill", lk24RGB, call([](P& p) { p.Fill(DiffRgb(9, 99, 199)); })},
      {"PaintMark", lk24RGB, call([](P& p) { p.PaintMark(2, DiffRgb(255, 0, 0)); })},
      {"PaintPenMarker", lk24RGB, call([](P& p) { p.PaintPenMarker(22, 10, 9, 0x00ff00, 0x1e14e6, 40); })},
      {"MakeTile", lk24RGB, call([](P& p) { p.MakeTile(2, 3); })},
      {"Clear", lk24RGB, call([](P& p) { p.Clear(); })},
      {"FlipHorizontal", lk24RGB, call([](P& p) { p.Flip(fdHorizontal); })},
      {"FlipVertical", lk24RGB, call([](P& p) { p.Flip(fdVertical); })},
      {"ImageResize", lk24RGB, call([](P& p) { p.ImageResize(45, 30, lkhRight, lkvCenter); })},
      {"ResampleTo", lk24RGB,
       [](DiffRun& r) {
         // The resampled result goes to an empty bitmap of the other storage; the picture itself
         // is left as it was.
         TLKBitmap* d = r.Empty();
         r.proc.ResampleTo(d, 53, 31, rfLanczos3);
         r.out.Bitmap("target", d);
       }},
      {"GetHistogram", lk24RGB,
       [](DiffRun& r) {
         THistogram h;
         r.proc.GetHistogram(&h);
         DiffHistogram(r, h);
       }},
      {"CalcImageNumColors", lk24RGB, [](DiffRun& r) { r.out.Note("colours", r.proc.CalcImageNumColors()); }},
      {"GetDominantColor", lk24RGB,
       [](DiffRun& r) {
         // The share and the dominant colour are both noted; the colour is packed as r + 256 g +
         // 65536 b.
         TRGB c{};
         r.out.Note("share", r.proc.GetDominantColor(c));
         r.out.Note("colour", c.r + 256 * c.g + 65536 * c.b);
       }},
      {"CalcDensityHistogram", lk1g,
       [](DiffRun& r) {
         // One count per row and one per column of the 1-bit picture, recorded as one comma list:
         // rows first, then columns.
         std::vector<Integer> v(kDiffH), h(kDiffW);
         r.proc.CalcDensityHistogram(v.data(), h.data(), 100, 100);
         std::string s;
         for (Integer i : v) s += std::to_string(i) + ",";
         for (Integer i : h) s += std::to_string(i) + ",";
         r.out.Note("density " + s);
       }},
      {"Contrast", lk24RGB, call([](P& p) { p.Contrast(40); })},
      {"IntensityRGBall", lk24RGB, call([](P& p) { p.IntensityRGBall(10, -20, 30); })},
      {"Threshold", lk24RGB,
       call([](P& p) { p.Threshold(DiffRgb(60, 60, 60), DiffRgb(180, 180, 180), DiffRgb(0, 0, 0), DiffRgb(255, 255, 255)); })},
      {"Threshold2", lk24RGB, call([](P& p) { p.Threshold2(70, 160, true, false, true); })},
      {"HistEqualize", lk24RGB, call([](P& p) { p.HistEqualize(DiffRgb(20, 30, 40), DiffRgb(200, 210, 220)); })},
      {"HistAutoEqualize", lk24RGB, call([](P& p) { p.HistAutoEqualize(); })},
      {"GammaCorrect", lk24RGB, call([](P& p) { p.GammaCorrect(1.7, TLKChannels{lkcRed, lkcBlue}); })},
      {"WhiteBalanceCoef", lk24RGB, call([](P& p) { p.WhiteBalance_coef(1.1, 0.9, 1.2); })},
      {"WhiteBalanceGrayWorld", lk24RGB, call([](P& p) { p.WhiteBalance_GrayWorld(); })},
      {"WhiteBalanceWhiteAt", lk24RGB, call([](P& p) { p.WhiteBalance_WhiteAt(10, 10); })},
      {"WhiteBalanceAutoWhite", lk24RGB, call([](P& p) { p.WhiteBalance_AutoWhite(); })},
      {"AdjustGainOffset", lk24RGB, call([](P& p) { p.AdjustGainOffset(); })},
      {"CastColor", lk24RGB, call([](P& p) { p.CastColor(22, 10, DiffRgb(0, 0, 255), 30); })},
      {"CastAlpha", lk24RGB, call([](P& p) { p.CastAlpha(1, 1, 40, 10); })},
      {"Colorize", lk24RGB, call([](P& p) { p.Colorize(30, 60, 1.1); })},
      {"AutoEnhance1", lk24RGB, call([](P& p) { p.AutoEnhance1(20, 0.5, 1.0, 3); })},
      {"AutoEnhance2", lk24RGB, call([](P& p) { p.AutoEnhance2(3, 1, 1.5, 15, false); })},
      {"Negative", lk24RGB, call([](P& p) { p.Negative(); })},
      {"Negative1Bit", lk1g, call([](P& p) { p.Negative(); })},
      {"Negative48", lk48RGB, call([](P& p) { p.Negative(); }), false},
      {"NegativeThenFloydSteinberg", lk24RGB,
       call([](P& p) {
         // Two changes in a row, so the dithering works on pixels the negative has just written in
         // the storage under test.
         p.Negative();
         p.ConvertToBW_FloydSteinberg();
       })},
      {"ConvertToGray", lk24RGB, call([](P& p) { p.ConvertToGray(); })},
      {"CastColorRange", lk24RGB, call([](P& p) { p.CastColorRange(DiffRgb(0, 0, 0), DiffRgb(120, 255, 255), DiffRgb(1, 2, 3)); })},
      {"SetTransparentColors", lk24RGB,
       call([](P& p) { p.SetTransparentColors(DiffRgb(200, 0, 0), DiffRgb(255, 255, 255), 17); })},
      {"FillThenSetTransparentColors", lk24RGB,
       call([](P& p) {
         p.Fill(DiffRgb(240, 240, 240));
         p.SetTransparentColors(DiffRgb(230, 230, 230), DiffRgb(250, 250, 250), 9);
       })},
      DiffMixed({"MergeLKBitmap", lk24RGB, [](DiffRun& r) { r.proc.MergeLKBitmap(r.Other(), 40); }}),
      DiffMixed({"NegativeThenMerge", lk24RGB,
       [](DiffRun& r) {
         // The merged picture (11 x 7) is smaller than the target, so only part of the picture
         // changes.
         r.proc.Negative();
         r.proc.MergeLKBitmap(r.Other(lk24RGB, 11, 7), 70);
       }}),
      DiffMixed({"Merge", lk24RGB,
       [](DiffRun& r) {
         // The second operand goes through a class-library bitmap before Merge, so class-library
         // copying takes part in every storage.
         TBitmap other;
         r.Other()->CopyToTBitmap(&other);
         r.proc.Merge(&other, 55);
       }}),
      {"ChannelPictures", lk24RGB,
       [](DiffRun& r) {
         // The channel pictures made by the component are owned and freed here; the ones made by
         // the All variants are filled into empty bitmaps of the other storage.
         std::unique_ptr<TLKBitmap> red(r.proc.GetRGBChannel(0));
         r.out.Bitmap("red", red.get());
         std::unique_ptr<TLKBitmap> hue(r.proc.GetHSVChannel(0));
         r.out.Bitmap("hue", hue.get());
         TLKBitmap *a = r.Empty(), *b = r.Empty(), *c = r.Empty();
         r.proc.GetRGBChannelAll(a, b, c);
         r.out.Bitmap("rgb0", a), r.out.Bitmap("rgb1", b), r.out.Bitmap("rgb2", c);
         TLKBitmap *h = r.Empty(), *s = r.Empty(), *v = r.Empty();
         r.proc.GetHSVChannelAll(h, s, v);
         r.out.Bitmap("hsv0", h), r.out.Bitmap("hsv1", s), r.out.Bitmap("hsv2", v);
       }},
      {"AdjustBrightnessContrastSaturation", lk24RGB,
       call([](P& p) { p.AdjustBrightnessContrastSaturation(10, 20, -30); })},
      {"Contrast2", lk24RGB, call([](P& p) { p.Contrast2(0.6); })},
      {"AdjustSaturation", lk24RGB, call([](P& p) { p.AdjustSaturation(-40); })},
      {"AdjustTint", lk24RGB, call([](P& p) { p.AdjustTint(35); })},
      {"AdjustLumSatHistogram", lk24RGB, call([](P& p) { p.AdjustLumSatHistogram(0.7, 0.4); })},
      {"DisposeChannels", lk24RGB, call([](P& p) { p.DisposeChannels("GBR"); })},
      {"Intensity", lk24RGB, call([](P& p) { p.Intensity(40, 200, 50, true, true, true, false); })},
      {"Contrast3", lk24RGB, call([](P& p) { p.Contrast3(30, 10, true, false, true); })},
      {"ShiftChannel", lk24RGB, call([](P& p) { p.ShiftChannel(3, -2, 1, 77); })},
      {"ConvertToFew", lk24RGB, call([](P& p) { p.ConvertTo(2, lkOrdered); })},
      {"ConvertTo", lk24RGB, call([](P& p) { p.ConvertTo(16, lkThreshold); })},
      {"ConvertToPalette", lk24RGB,
       [](DiffRun& r) {
         // Eight palette entries, packed as r + 256 g + 65536 b, are recorded with the converted
         // picture.
         TRGB pal[8] = {};
         r.proc.ConvertToPalette(8, pal, lkOrdered);
         std::string s;
         for (const TRGB& c : pal) s += std::to_string(c.r + 256 * c.g + 65536 * c.b) + ",";
         r.out.Note("palette " + s);
       }},
      {"ConvertToBWOrdered", lk24RGB, call([](P& p) { p.ConvertToBWOrdered(); })},
      {"ConvertToBWThreshold", lk24RGB, call([](P& p) { p.ConvertToBWThreshold(110); })},
      {"ConvertToBWFloydSteinberg", lk24RGB, call([](P& p) { p.ConvertToBW_FloydSteinberg(); })},
      {"ConvertTo24Bit", lk1g, call([](P& p) { p.ConvertTo24Bit(); })},
      {"CalcImagePalette", lk24RGB,
       [](DiffRun& r) {
         TRGB pal[12] = {};
         r.proc.CalcImagePalette(pal, 12);
         std::string s;
         for (const TRGB& c : pal) s += std::to_string(c.r + 256 * c.g + 65536 * c.b) + ",";
         r.out.Note("palette " + s);
       }},
      {"TwoColoursTo1Bit", lk24RGB,
       [](DiffRun& r) {
         // The picture is filled with one colour and part of the last row with another, so it
         // holds exactly two colours before the 1-bit conversion.
         r.proc.Fill(DiffRgb(10, 20, 30));
         r.pic.FillRect(0, kDiffH - 1, 9, kDiffH - 1, 0xc0c0c0);
         TRGB first{}, second{};
         std::unique_ptr<TLKBitmap> bw(_ConvertTo1bitEx(&r.pic, first, second));
         r.out.Bitmap("two colours", bw.get());
       }},
      {"BumpMapping", lk24RGB, call([](P& p) { p.BumpMapping(15, 10, 20, 14, 60, DiffRgb(255, 255, 200)); })},
      {"Lens", lk24RGB, call([](P& p) { p.Lens(18, 11, 20, 16, 1.7); })},
      {"Wave", lk24RGB, call([](P& p) { p.Wave(4, 9, 30, true); })},
      {"RoundImage", lk24RGB, call([](P& p) { p.RoundImage(12, 9); })},
      {"RadialStretch", lk24RGB,
       call([](P& p) { p.RadialStretch(0, 0, 0.1, 0.9, 0, 0.05, 0, 0.95, 0.02, 0, 0, 0.98); })},
      {"RemoveRedEyes", lk24RGB, call([](P& p) { p.RemoveRedEyes(); })},
      {"AddSoftShadow", lk24RGB, call([](P& p) { p.AddSoftShadow(3, 4, 2, true, 0x202020); })},
      {"AddInnerShadow", lk24RGB, call([](P& p) { p.AddInnerShadow(3, 2, 2, 0x000040); })},
      {"CompareImages", lk24RGB,
       [](DiffRun& r) {
         // All ten measures are noted after the equality answer, followed by the difference
         // picture made by CompareWith.
         double v[10] = {};
         TLKBitmap* other = r.Other();
         r.out.Note("equal", r.proc.ComputeImageEquality(other, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8],
                                                          v[9]));
         for (double x : v) r.out.Note("measure", x);
         TLKBitmap* diff = r.Empty();
         r.out.Note("compare", r.proc.CompareWith(other, diff));
         r.out.Bitmap("difference", diff);
       }},
      {"HiddenData", lk24RGB,
       [](DiffRun& r) {
         // Text and then raw bytes are written into the pixels and read back, so the hidden data
         // must survive each storage's rows.
         r.out.Note("space", r.proc.GetHiddenDataSpace());
         r.out.Note("written", r.proc.WriteHiddenText("storage"));
         r.out.Note("read " + r.proc.ReadHiddenText());
         const char data[] = "0123456789";
         r.out.Note("written", r.proc.WriteHiddenData(data, 10));
         // One byte longer than the data read back, and zero-filled, so the printed bytes always
         // end in a terminator.
         char back[16] = {};
         r.out.Note("read", r.proc.ReadHiddenData(back, 16));
         r.out.Note(std::string("bytes ") + back);
       }},
      {"ClearHiddenText", lk24RGB, call([](P& p) { p.ClearHiddenText(); })},
      {"ApplyFilter", lk24RGB, call([](P& p) { p.ApplyFilter(TGraphFilter{{-1, -1, -1, -1, 9, -1, -1, -1, -1}, 1}); })},
      {"ApplyFilterPreset", lk24RGB, call([](P& p) { p.ApplyFilterPreset(2); })},
      {"HSLvar", lk24RGB, call([](P& p) { p.HSLvar(20, -10, 5); })},
      {"HSVvar", lk24RGB, call([](P& p) { p.HSVvar(-15, 10, -5); })},
      {"Blur", lk24RGB, call([](P& p) { p.Blur(1.5); })},
      {"BlurGrey", lk8g, call([](P& p) { p.Blur(2.5); })},
      {"Sharpen", lk24RGB, call([](P& p) { p.Sharpen(40, 2); })},
      {"AutoSharp", lk24RGB, call([](P& p) { p.AutoSharp(30, 0.5); })},
      {"MedianFilter", lk24RGB, call([](P& p) { p.MedianFilter(3, 5, 0, 10, 20, 5, mfMedianFilter); })},
      {"MedianSharpen", lk24RGB, call([](P& p) { p.MedianFilter(5, 3, 5, 10, 50, 5, mfSharpen); })},
      {"MedianEdgeExtract", lk24RGB, call([](P& p) { p.MedianFilter(3, 3, 0, 10, 20, 5, mfEdgeExtract); })},
      {"WallisFilter", lk24RGB, call([](P& p) { p.WallisFilter(20, 20, 128, 60, 2, 50, 20, false); })},
      {"WallisBinarize", lk24RGB, call([](P& p) { p.WallisFilter(30, 25, 120, 50, 1, 40, 10, true); })},
      {"Maximum", lk24RGB, call([](P& p) { p.Maximum(1); })},
      {"Minimum", lk24RGB, call([](P& p) { p.Minimum(1); })},
      {"Opening", lk24RGB, call([](P& p) { p.Opening(1); })},
      {"Closing", lk24RGB, call([](P& p) { p.Closing(1); })},
      {"Maximum1Bit", lk1g, call([](P& p) { p.Maximum(1); })},
      {"Closing1Bit", lk1g, call([](P& p) { p.Closing(1); })},
      {"FourierTransform", lk24RGB,
       [](DiffRun& r) {
         // A transform of 32 x 16 that is absent ends the row. Otherwise its spectrum is drawn
         // into a copy of the picture through a second component, and then the picture is rebuilt
         // from the transform.
         std::unique_ptr<TLKFtImage> ft(r.proc.FTCreateImage(lkitRGB, 32, 16));
         if (!ft) return;
         TLKBitmap* spectrum = r.Empty();
         spectrum->Assign(&r.pic);
         TLumerakProc other;
         other.SetAutoUndo(false);
         other.SetAttachedLKBitmap(spectrum);
         other.FTDisplayFrom(ft.get());
         r.out.Bitmap("spectrum", spectrum);
         r.proc.FTConvertFrom(ft.get());
       }},
      {"Rotate", lk24RGB, call([](P& p) { p.Rotate(17, false, lkrFast, 0x808080); })},
      {"RotateBilinear", lk24RGB, call([](P& p) { p.Rotate(-33, true, lkrBilinear, 0x808080); })},
      {"RotateBicubic", lk24RGB, call([](P& p) { p.Rotate(90, true, lkrBicubic, -1); })},
      {"EdgeDetect", lk24RGB, call([](P& p) { p.EdgeDetect_ShenCastan(0.9, 0.8, 7, 1, true); })},
      {"SkewDetection", lk1g,
       [](DiffRun& r) {
         // Three measurements of the 1-bit picture are noted; the picture itself must not change.
         r.out.Note("skew", r.proc.SkewDetection(30, 10, 0.5, false));
         r.out.Note("fine", r.proc.SkewDetectionFine(-2, 0.5, 4, false));
         r.out.Note("orientation", r.proc.CalcOrientation());
       }},
      {"RemoveIsolatedPixels", lk1g, call([](P& p) { p.RemoveIsolatedPixels(0, 2); })},
      {"RemoveNoise", lk1g, call([](P& p) { p.RemoveNoise(2, false); })},
      {"UndoRedo", lk24RGB,
       [](DiffRun& r) {
         // Undo is turned on for this row alone; the record of the undone picture must match the
         // original, and after Redo the final record must match the negative.
         r.proc.SetAutoUndo(true);
         r.proc.Negative();
         r.proc.Undo();
         r.out.Bitmap("undone", &r.pic);
         r.proc.Redo();
       }},
      {"Resample", lk24RGB, call([](P& p) { p.Resample(37, 46, rfBicubic); })},
      {"ResampleBilinear", lk24RGB, call([](P& p) { p.Resample(37, 46, rfBilinear); })},
      {"ResampleSmaller", lk24RGB, call([](P& p) { p.Resample(20, 13, rfLanczos3); })},
  };
  // Returned by value; each call builds new lambdas.
  return t;
}

// --- Processing routines no component method reaches -----------------------

std::vector<DiffCase> DiffRoutineCases() {
  // Routines called directly with the picture, without the component; some take a progress
  // callback, passed here as empty with a null pointer.
  std::vector<DiffCase> t = {
      {"QRotate", lk24RGB, [](DiffRun& r) { _LKQRotate(&r.pic, 23, 0x102030, lkrBicubic, {}, nullptr); }},
      {"QRotate8", lk8g, [](DiffRun& r) { _LKQRotate8(&r.pic, -41, 17, lkrBilinear); }},
      {"GRotate", lk24RGB, [](DiffRun& r) { LKGRotate(&r.pic, 12.5, 0x405060, {}, nullptr); }},
      {"RotateEx", lk24RGB, [](DiffRun& r) { _RotateEx(&r.pic, 31, true, DiffRgb(9, 8, 7), {}, nullptr); }},
      {"RotateEx8", lk8g, [](DiffRun& r) { _RotateEx8(&r.pic, -17, true, 200, {}, nullptr); }},
      {"Rotate8bit", lk8g, [](DiffRun& r) { _rotate8bit(&r.pic, 63, 5); }},
      {"Rotate1bit", lk1g,
       [](DiffRun& r) {
         // Turns the 1-bit picture by 21 degrees through the routine the component does not call.
         TProgressRec p;
         _rotate1bitEx(&r.pic, 21, 1, p);
       }},
      {"PatternSearch", lk24RGB,
       [](DiffRun& r) {
         // The pattern is a 9 x 7 copy of the picture at (18, 7), so a search that works should
         // find it there; the found box's corner is noted.
         TLKBitmap* pattern = r.Empty();
         pattern->Allocate(9, 7, lk24RGB);
         r.pic.CopyRectTo(pattern, 18, 7, 0, 0, 9, 7);
         TRect found{};
         r.out.Note("found", LKPatternSearch(&r.pic, pattern, found, 0.9, 2));
         r.out.Note("at " + std::to_string(found.Left) + "," + std::to_string(found.Top));
       }},
      {"FieldsWarp", lk24RGB,
       [](DiffRun& r) {
         // Two pairs of lines guide a warp with 3 frames; every frame made is recorded.
         const TLKLine first[2] = {{3, 3, 30, 5}, {5, 20, 25, 10}};
         const TLKLine second[2] = {{5, 4, 28, 9}, {4, 18, 30, 12}};
         std::vector<std::unique_ptr<TLKBitmap>> frames;
         LKFields_warp(&r.pic, first, second, 2, 3, frames);
         for (size_t i = 0; i < frames.size(); ++i) r.out.Bitmap("frame " + std::to_string(i), frames[i].get());
       }},
      {"LuminosityDiff", lk24RGB,
       [](DiffRun& r) {
         // The luminosity differences against a second operand are noted, and the three averages
         // are packed into one number with weights 1, 1000 and 1000000.
         Integer red = 0, green = 0, blue = 0;
         LKGetLuminosityDiff(&r.pic, r.Other(), red, green, blue);
         r.out.Note("diff " + std::to_string(red) + " " + std::to_string(green) + " " + std::to_string(blue));
         double avg[3] = {};
         LKGetAverageValues(&r.pic, avg);
         r.out.Note("average", avg[0] + 1000 * avg[1] + 1000000 * avg[2]);
       }},
      {"MagicWand", lk24RGB,
       [](DiffRun& r) {
         // The outline from (22, 10) inside the red patch is noted as points. Two further wand
         // calls then write into an 8-bit mask, which is copied to a picture so its values are
         // compared too.
         std::string s;
         for (const TPoint& p : _MakeMagicWandPoints(&r.pic, 22, 10, false, 20))
           s += std::to_string(p.X) + "," + std::to_string(p.Y) + ";";
         r.out.Note("outline " + s);
         TLKMask mask;
         mask.AllocateBits(kDiffW, kDiffH, 8);
         _MakeMagicWandPointsEx(&r.pic, 22, 10, true, 25, &mask, 200);
         _MakeMagicWandPointsEx2(&r.pic, 1, 1, 10, &mask, 90);
         TLKBitmap* m = r.Empty();
         m->Allocate(kDiffW, kDiffH, lk8g);
         for (Integer y = 0; y < kDiffH; ++y)
           for (Integer x = 0; x < kDiffW; ++x) m->SetPixels_lk8(x, y, static_cast<Byte>(mask.GetPixel(x, y)));
         r.out.Bitmap("mask", m);
         // Pixels picked out by the mask are cleared to green in the picture, which is compared
         // afterwards.
         _ClearSelMaskEx(&r.pic, &mask, 0x00ff00);
       }},
      {"SoftShadowRect", lk24RGB,
       [](DiffRun& r) { r.out.Note("shadow", _LKAddSoftShadowRect(&r.pic, 2.5, 3, 2, 5, 5, 25, 15)); }},
      {"SoftShadowRect2", lk24RGB, [](DiffRun& r) { _LKAddSoftShadowRect2(&r.pic, 4, 0.7, 2, 3, 4, 4, 24, 16); }},
      {"BitmapCompare", lk24RGB,
       [](DiffRun& r) {
         // The picture compared with its own copy and with a second operand. The later difference
         // measures use a further second operand, since each Other call makes a new one.
         TLKBitmap* copy = r.Empty();
         copy->Assign(&r.pic);
         r.out.Note("same", _BitmapCompareXEx(&r.pic, copy));
         r.out.Note("other", _BitmapCompareXEx(&r.pic, r.Other()));
         double v[10] = {};
         bool equal = false;
         _LKComputeDiff(&r.pic, r.Other(), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], equal);
         for (double x : v) r.out.Note("measure", x);
       }},
      {"ACE", lk24RGB, [](DiffRun& r) { LKACE(&r.pic, 16, 0.5, 1.0, 3, {}, nullptr); }},
      {"AdjustColors", lk24RGB, [](DiffRun& r) { LKAdjustColors(r.Other(), &r.pic); }},
      {"ApplyCoefficients", lk24RGB,
       [](DiffRun& r) {
         // Separate gains for the three channels, so each channel is scaled differently.
         const double c[3] = {1.2, 0.8, 1.05};
         LKApplyCoefficients(&r.pic, c, {}, nullptr);
       }},
      {"WhiteBalance2", lk24RGB, [](DiffRun& r) { LKWhiteBalance_2(&r.pic, {}, nullptr); }},
      {"WhiteBalance3", lk24RGB, [](DiffRun& r) { LKWhiteBalance_3(&r.pic, 12, 9, {}, nullptr); }},
      {"AutoSBHist", lk24RGB, [](DiffRun& r) { LKAutoSBHist(&r.pic, 0.6f, 0.3f, {}, nullptr); }},
      {"ApplyFilter8", lk8g,
       [](DiffRun& r) { _ApplyFilter8(&r.pic, TGraphFilter{{1, 2, 1, 2, 4, 2, 1, 2, 1}, 16}, 2, 2, 30, 20); }},
      {"GBlurRect8", lk8g, [](DiffRun& r) { _LKGBlurRect8(&r.pic, 3, 2, 33, 20, 1.3); }},
      {"GBlur", lk24RGB, [](DiffRun& r) { _LKGBlur(&r.pic, 2.2, {}, nullptr); }},
      {"Orientation", lk1g,
       [](DiffRun& r) {
         // Two measurements of the 1-bit picture; with range 10 and precision 0.5 the Hough
         // routine gives its measured angle or 0.
         r.out.Note("fitness", _LKCalcVertOrientationFitness(&r.pic));
         TProgressRec p;
         r.out.Note("hough", _lkhough(&r.pic, p, 10, 0.5));
       }},
  };
  // These rows use the usual size only; the road rows below add the other shapes.
  return t;
}

// --- The buffer's own roads on every format and shape -------------------------
// Each row runs on each format it takes at the usual size, and on the empty
// picture and pictures of one row and of one column in the formats of
// DiffShapeFormat; positions follow the picture's size.

struct DiffShape {
  // Used in the test name and for choosing formats in DiffShapeFormat.
  const char* name;
  Integer w, h;
};
// Usual size, empty, one row and one column; only the usual size is run in mixed pairings.
constexpr DiffShape kDiffShapes[] = {{"Usual", kDiffW, kDiffH}, {"Empty", 0, 0}, {"Row", kDiffW, 1}, {"Column", 1, kDiffH}};

// A road row before it is spread over formats and shapes; mixed marks rows that take a second
// picture.
struct DiffRoad {
  const char* name;
  std::vector<TLKPixelFormat> formats;
  std::function<void(DiffRun&)> op;
  bool mixed = false;
};

// Every format the fixtures know, copied into a vector.
const std::vector<TLKPixelFormat> kDiffEvery(std::begin(bitmap_test::kFormats), std::end(bitmap_test::kFormats));
// Only 1-bit and 24-bit pictures go through the DIB raster.
const std::vector<TLKPixelFormat> kDiffDib = {lk1g, lk24RGB};
// The formats run beside the usual size: one-row and one-column pictures of
// bits and of three bytes a pixel (both padded), and empty pictures of those
// and of a palette and a format class-library storage does not hold.
bool DiffShapeFormat(const DiffShape& shape, TLKPixelFormat f) {
  // The usual size takes every format. Example: the one-row shape with lk8g gives false, while the
  // empty shape with lk48RGB gives true.
  if (shape.w == kDiffW && shape.h == kDiffH) return true;
  return f == lk1g || f == lk24RGB || (shape.w == 0 && (f == lk8p || f == lk48RGB));
}

// A 24-bit bitmap of the other pictures' storage, larger than the picture,
// to draw into.
TLKBitmap* DiffDrawTarget(DiffRun& r) { return DiffCanvas(r, r.w + 6, r.h + 4); }

// Writes one pixel of each format through its own setter.
void DiffSetPixel(TLKBitmap& b, Integer x, Integer y) {
  // Each format has its own setter. Every change differs from the old value except where a
  // constant happens to equal it; formats not listed are left alone.
  switch (b.GetPixelFormat()) {
    case lk1g:
      // A 1-bit pixel is inverted, so the change always shows.
      b.SetPixels_lk1g(x, y, !b.GetPixels_lk1g(x, y));
      break;
    case lk8p:
    case lk8g:
      // Adding 77 wraps in the byte, for example 200 becomes 21.
      b.SetPixels_lk8(x, y, static_cast<Byte>(b.GetPixels_lk8(x, y) + 77));
      break;
    case lk16g:
      b.SetPixels_lk16g(x, y, static_cast<Word>(b.GetPixels_lk16g(x, y) ^ 0x1234));
      break;
    case lk32f:
      b.SetPixels_lk32f(x, y, 0.25f);
      break;
    case lk24RGB:
      b.SetPixels_lk24RGB(x, y, DiffRgb(1, 2, 3));
      break;
    case lk48RGB:
      b.SetPixels_lk48RGB(x, y, TRGB48{1000, 2000, 3000});
      break;
    case lkCMYK:
      b.SetPixels_lkCMYK(x, y, TCMYK{10, 20, 30, 40});
      break;
    case lkCIELab:
      b.SetPixels_lkCIELab(x, y, TCIELab{50, 10, -10});
      break;
    default:
      break;
  }
}

// A class-library bitmap of the picture's size in each pixel format it
// has: a 1-bit bitmap black and white and one with a colour table, 4 bits,
// 8 bits with colours and with a grey ramp, 15, 16, 24 bits, and 32 bits
// with an alpha byte that varies and with one left at zero.
struct DiffVclForm {
  // One form per class-library pixel format, with flags for a black-and-white table, a grey ramp
  // and a varying alpha byte.
  const char* name;
  TPixelFormat format;
  bool monochrome, grey, alpha;
};
constexpr DiffVclForm kDiffVclForms[] = {
    {"mono", pf1bit, true, false, false},  {"two colours", pf1bit, false, false, false},
    {"4 bits", pf4bit, false, false, false}, {"8 bits", pf8bit, false, false, false},
    {"grey", pf8bit, false, true, false},  {"15 bits", pf15bit, false, false, false},
    {"16 bits", pf16bit, false, false, false}, {"24 bits", pf24bit, false, false, false},
    {"32 bits", pf32bit, false, false, false}, {"32 bits alpha", pf32bit, false, false, true}};

// Sets the format before the size, then writes the colour table and every byte of every row, so
// the source is the same in every run.
void DiffVclFill(TBitmap& vcl, const DiffVclForm& form, Integer w, Integer h) {
  vcl.SetPixelFormat(form.format);
  vcl.SetSize(w, h);
  // Only the palette formats report table entries; for the others the table stays empty and is not
  // set.
  const Integer entries = vcl.GetColorTableCount();
  std::vector<TRGBQuad> table(static_cast<size_t>(entries));
  for (Integer i = 0; i < entries; ++i) {
    // Grey and black-and-white tables are ramps. With 2 entries they are 0 and 255; with 256
    // entries entry i is i. Colour tables use i * 7 and other channels from i.
    const Byte v = form.grey || form.monochrome ? static_cast<Byte>(i * 255 / (entries - 1)) : static_cast<Byte>(i * 7);
    table[static_cast<size_t>(i)] = form.grey || form.monochrome ? TRGBQuad{v, v, v, 0}
                                                                : TRGBQuad{v, static_cast<Byte>(255 - i), static_cast<Byte>(i * 3), 0};
  }
  if (entries > 0) vcl.SetColorTable(0, entries, table.data());
  for (Integer y = 0; y < h; ++y) {
    Byte* row = vcl.ScanLine(y);
    // Every byte of the row is written, padding included. The fourth byte of each 32-bit pixel is
    // the alpha byte, set from i and y or held at zero.
    for (Integer i = 0; i < vcl.RowBytes(); ++i) {
      row[i] = static_cast<Byte>((i * 37 + y * 101) % 251);
      if (form.format == pf32bit && i % 4 == 3) row[i] = form.alpha ? static_cast<Byte>(i * 9 + y) : 0;
    }
  }
  // Marks the class-library bitmap as changed after its rows were written directly.
  vcl.Modify();
}

std::vector<DiffRoad> DiffRoads() {
  // The formats class-library storage holds as they are, the same set as DiffClassLibraryFormat.
  const std::vector<TLKPixelFormat> vcl = {lk1g, lk8p, lk8g, lk24RGB};
  return {
      {"Copies", kDiffEvery,
       [](DiffRun& r) {
         // Assign, AssignImage and SwitchTo each record their copy. The final SwitchTo returns the
         // pixels so the picture's own record follows.
         TLKBitmap* a = r.Empty();
         a->Assign(&r.pic);
         r.out.Bitmap("assigned", a);
         TLKBitmap* b = r.Empty();
         b->AssignImage(&r.pic);
         r.out.Bitmap("image", b);
         TLKBitmap* c = r.Empty();
         r.pic.SwitchTo(c);
         r.out.Bitmap("moved", c);
         c->SwitchTo(&r.pic);
       },
       true},
      {"Fill", kDiffEvery,
       [](DiffRun& r) {
         // The rectangle follows the shape; for the empty picture it starts at (1, 0) and ends at
         // (-2, 0), so the routine must tolerate it.
         r.pic.FillRect(1, 0, r.w - 2, r.h / 2, 0x345678);
         TLKBitmap* d = r.Empty();
         d->Assign(&r.pic);
         d->Fill(0x123456);
         // Whether the filled copy reports a full alpha channel is noted, so storage kinds must
         // agree on that flag.
         r.out.Note("full", d->GetFull());
         r.out.Bitmap("filled", d);
       }},
      {"Pixels", kDiffEvery,
       [](DiffRun& r) {
         // Every pixel's colour and alpha are read into one line. Pixels with (x + y) % 3 == 0 are
         // then changed through their format's setter, with alpha x * 5 + y.
         std::ostringstream s;
         for (Integer y = 0; y < r.h; ++y)
           for (Integer x = 0; x < r.w; ++x) {
             const TRGB c = r.pic.GetPixels(x, y);
             s << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(r.pic.GetAlpha(x, y)) << ";";
             if ((x + y) % 3 == 0) {
               DiffSetPixel(r.pic, x, y);
               r.pic.SetAlpha(x, y, static_cast<Byte>(x * 5 + y));
             }
           }
         r.out.Note("pixels " + s.str());
       }},
      {"WholeImage", kDiffEvery,
       [](DiffRun& r) {
         // Whole-picture queries; AutoCalcBWValues runs before the two values are read, and
         // SyncFull before the full flag.
         r.out.Note("black", r.pic.IsAllBlack());
         r.out.Note("grey", r.pic.IsGrayScale());
         r.pic.AutoCalcBWValues();
         r.out.Note("black value", r.pic.GetBlackValue());
         r.out.Note("white value", r.pic.GetWhiteValue());
         r.pic.SyncFull();
         r.out.Note("full", r.pic.GetFull());
       }},
      // New rows and columns hold what each storage gives: they are filled
      // before they are compared.
      {"Geometry", kDiffEvery,
       [](DiffRun& r) {
         // The picture grows by 3 x 2, then a region moves, then the width and height grow by a
         // further 2 each. The resulting new columns and rows are filled below.
         r.pic.Resize(r.w + 3, r.h + 2, 0x102030, 77, lkhCenter, lkvBottom);
         r.pic.MoveRegion(0, 0, r.w / 2, r.h / 2, r.w / 3, 1, 0x0000ff);
         r.pic.SetWidth(r.w + 5);
         r.pic.SetHeight(r.h + 4);
         // Fills the right two columns and the bottom two rows of the final picture, the ones that
         // SetWidth and SetHeight added, together with their alpha.
         r.pic.FillRect(r.w + 3, 0, r.w + 4, r.h + 3, 0x777777);
         r.pic.FillRect(0, r.h + 2, r.w + 4, r.h + 3, 0x777777);
         if (r.pic.GetHasAlphaChannel()) {
           r.pic.GetAlphaChannel()->FillRect(r.w + 3, 0, r.w + 4, r.h + 3, 99);
           r.pic.GetAlphaChannel()->FillRect(0, r.h + 2, r.w + 4, r.h + 3, 99);
         }
         // The row length after the alignment change is noted as well as the rows.
         r.pic.SetBitAlignment(8);
         r.out.Note("row length", r.pic.GetRowLen());
       }},
      {"RawStream", kDiffEvery,
       [](DiffRun& r) {
         // The buffer is sized from CalcRAWSize, saved into, then loaded into an empty bitmap of
         // the other storage; both return values are noted.
         std::vector<Byte> buf(static_cast<size_t>(r.pic.CalcRAWSize()));
         r.out.Note("saved", r.pic.SaveRAWToBufferOrStream(buf.data(), nullptr));
         TLKBitmap* d = r.Empty();
         r.out.Note("loaded", d->LoadRAWFromBufferOrStream(buf.data(), nullptr, static_cast<Int64>(buf.size())));
         r.out.Bitmap("loaded", d);
       },
       true},
      {"ConvertToClassLibraryFormats", kDiffEvery,
       [vcl](DiffRun& r) {
         // Copies of the picture are converted to each class-library format; every result is
         // recorded and the picture is left as it was.
         for (TLKPixelFormat f : vcl) {
           TLKBitmap* d = r.Empty();
           d->Assign(&r.pic);
           d->ConvertToPixelFormat(f);
           r.out.Bitmap("converted", d);
         }
       }},
      {"CopyRect", kDiffEvery,
       [](DiffRun& r) {
         // A target one row and two columns larger, in the picture's format. The copy and the
         // alpha merge use offsets that put part of the source near the target's edge.
         TLKBitmap* d = r.Other(r.pic.GetPixelFormat(), r.w + 2, r.h + 1);
         r.pic.CopyRectTo(d, 1, 0, 2, 1, r.w, r.h);
         r.pic.MergeAlphaRectTo(d, 0, 1, 0, 0, r.w - 1, r.h);
         r.out.Bitmap("dest", d);
       },
       true},
      {"Draw", kDiffEvery,
       [](DiffRun& r) {
         // Both targets are 6 x 4 larger and prefilled. The first drawing stretches the picture to
         // double height at alpha 200; the second fills the whole target through a bilinear
         // filter.
         TLKBitmap* d = DiffDrawTarget(r);
         r.pic.RenderToTLKBitmapEx(d, 2, 1, r.w + 3, r.h * 2, 0, 0, r.w, r.h, 200, rfNone, lklNormal);
         r.out.Bitmap("drawn", d);
         TLKBitmap* e = DiffDrawTarget(r);
         r.pic.RenderToTLKBitmapEx(e, 0, 0, r.w + 6, r.h + 4, 0, 0, r.w, r.h, 255, rfBilinear, lklAverage);
         r.out.Bitmap("filtered", e);
       },
       true},
      {"Stretch", kDiffEvery,
       [](DiffRun& r) {
         // Unfiltered and triangle-filtered stretches into the same kind of prefilled target.
         TLKBitmap* d = DiffDrawTarget(r);
         r.pic.StretchRectTo(d, 1, 2, r.w + 4, r.h + 1, 0, 0, r.w, r.h, rfNone, 200);
         r.out.Bitmap("stretched", d);
         TLKBitmap* e = DiffDrawTarget(r);
         r.pic.StretchRectTo(e, 0, 0, r.w + 6, r.h + 4, 0, 0, r.w, r.h, rfTriangle, 255);
         r.out.Bitmap("filtered", e);
       },
       true},
      {"ClassLibraryCopies", kDiffEvery,
       [](DiffRun& r) {
         // The picture goes to a class-library bitmap and back into a bitmap of the other storage.
         TBitmap vcl;
         r.pic.CopyToTBitmap(&vcl);
         TLKBitmap* d = r.Empty();
         d->CopyFromTBitmap(&vcl);
         r.out.Bitmap("round trip", d);
       },
       true},
      // The packed DIB of the clipboard and the devices, whole and of a part,
      // and back.
      {"PackedDib", kDiffEvery,
       [](DiffRun& r) {
         // Offsets 0, 0, 0, 0 ask for the whole picture; the second call takes columns 1 to w - 1.
         // The number of bits read back and each picture are noted.
         const std::vector<Byte> whole = _CopyBitmaptoDIBEx(&r.pic, 0, 0, 0, 0);
         const std::vector<Byte> part = _CopyBitmaptoDIBEx(&r.pic, 1, 0, r.w - 1, r.h);
         TLKBitmap* d = r.Empty();
         r.out.Note("bits", _CopyDIB2BitmapEx(whole, d));
         r.out.Bitmap("whole", d);
         TLKBitmap* e = r.Empty();
         r.out.Note("bits", _CopyDIB2BitmapEx(part, e));
         r.out.Bitmap("part", e);
       },
       true},
      // The DIB raster: into it, back from it, and merged from it.
      {"DibRaster", kDiffDib,
       [](DiffRun& r) {
         // The DIB takes the picture's bit count, which is why this road runs only 1-bit and
         // 24-bit formats. A second operand is then merged into the picture at (3, 1).
         TLKDibbitmap dib;
         dib.AllocateBits(r.w + 4, r.h + 2, r.pic.GetBitCount());
         r.pic.CopyToTDibBitmap(&dib, 0, 0, r.w, r.h);
         TLKBitmap* d = r.Empty();
         d->CopyFromTDibBitmap(&dib);
         r.out.Bitmap("from dib", d);
         TLKDibbitmap other;
         other.AllocateBits(r.w, r.h, r.pic.GetBitCount());
         r.Other(r.pic.GetPixelFormat(), r.w, r.h)->CopyToTDibBitmap(&other, 0, 0, r.w, r.h);
         r.pic.MergeFromTDibBitmap(&other, 3, 1);
       },
       true},
      // Copied to the desktop clipboard (raw form and DIB), pasted into
      // another picture, and the DIB pasted back onto this one.
      {"Clipboard", kDiffEvery,
       [](DiffRun& r) {
         // Nothing of an earlier row's: an empty picture copies nothing.
         if (LKClipboard()->Open()) {
           // The clipboard is emptied first, so a row that copies nothing (the empty picture)
           // pastes nothing left by an earlier row.
           LKClipboard()->Empty();
           LKClipboard()->Close();
         }
         // The paste target starts as a 3 x 2 second operand; each paste replaces it, and it is
         // recorded after each.
         TLKBitmap* d = r.Other(lk24RGB, 3, 2);
         TLumerakProc paste;
         paste.SetAutoUndo(false);
         paste.SetAttachedLKBitmap(d);
         r.proc.CopyToClipboard(true);
         paste.PasteFromClipboard();
         r.out.Bitmap("pasted raw", d);
         r.proc.CopyToClipboard(false);
         paste.PasteFromClipboard();
         r.out.Bitmap("pasted dib", d);
         // Finally the clipboard's DIB is pasted onto the picture itself at (1, 0).
         r.proc.PointPasteFromClip(1, 0, true);
       },
       true},
      // A thumbnail list's lent bitmap, moved into the storage of the other
      // pictures (the class-library form the thumbnail view hands out),
      // changed through it and given back.
      {"LentBitmap", kDiffEvery,
       [](DiffRun& r) {
         // The list is built from the picture; a missing image or lent bitmap ends the row without
         // notes.
         TLKVirtualImageList list("DIFF");
         TLKVirtualImageInfo* image = list.AddLKBitmap(&r.pic);
         if (image == nullptr) return;
         TLKBitmap* lent = list.GetBitmap(image);
         if (lent == nullptr) return;
         // Requesting the class-library bitmap, or setting the file location, moves the lent
         // bitmap into the other pictures' storage before it is changed.
         if (r.otherStore == DiffStore::ClassLibrary) lent->GetVclBitmap();
         if (r.otherStore == DiffStore::File) lent->SetLocation(lkFile);
         r.out.Note("width", list.GetImageWidth(image));
         r.out.Note("format", list.GetImagePixelFormat(image));
         lent->FillRect(0, 0, 2, 1, 0x00ff00);
         // The last pixel is changed only when the picture has one, so the empty shape skips it.
         if (r.w > 0 && r.h > 0) DiffSetPixel(*lent, r.w - 1, r.h - 1);
         r.out.Bitmap("lent", lent);
         // The lent bitmap's rows as the list hands them out, bottom row
         // first.
         const auto* bits = static_cast<const Byte*>(list.GetImageBits(image));
         // The rows the list hands out are stored bottom row first: picture row y is stored row h
         // - 1 - y.
         if (bits != nullptr && r.w > 0 && r.h > 0) {
           TLKBitmap rows(r.w, r.h, lent->GetPixelFormat());
           const size_t rowLen = static_cast<size_t>(lent->GetRowLen());
           for (Integer y = 0; y < r.h; ++y)
             std::memcpy(rows.GetScanLine(y), bits + static_cast<size_t>(r.h - 1 - y) * rowLen,
                         DiffPixelBytes(&rows, r.w));
           r.out.Bitmap("bits", &rows);
         }
         // The changed bitmap is given back with true, and the copy taken afterwards shows what
         // the list kept.
         list.ReleaseBitmap(lent, true);
         TLKBitmap* back = r.Empty();
         list.CopyToLKBitmap(image, back);
         r.out.Bitmap("given back", back);
       },
       true},
      // The picture becomes a copy of a class-library bitmap of each form.
      {"FromClassLibrary", {lk24RGB},
       [](DiffRun& r) {
         // Each form replaces the picture's contents in turn, and the picture is recorded after
         // each, so ten records follow one another.
         for (const DiffVclForm& form : kDiffVclForms) {
           TBitmap vcl;
           DiffVclFill(vcl, form, r.w, r.h);
           r.pic.CopyFromTBitmap(&vcl);
           r.out.Bitmap(form.name, &r.pic);
         }
       }},
      // Drawn on through the picture's class-library canvas (which moves the
      // picture there), and the picture drawn on a canvas.
      {"CanvasDrawing", vcl,
       [](DiffRun& r) {
         // A 24-bit target 6 x 4 larger, filled with 0x404040, receives a plain drawing at (2, 1)
         // and a stretched rendering into its top two rows.
         TBitmap target(r.w + 6, r.h + 4, pf24bit);
         target.GetCanvas()->GetBrush()->SetColor(static_cast<TColor>(0x404040));
         target.GetCanvas()->FillRect(TRect{0, 0, r.w + 6, r.h + 4});
         r.pic.DrawToCanvas(target.GetCanvas(), 2, 1);
         r.pic.RenderToCanvas(target.GetCanvas(), 0, 0, r.w + 6, 2, rfBilinear, 1.5);
         TLKBitmap* d = r.Empty();
         d->CopyFromTBitmap(&target);
         r.out.Bitmap("drawn on canvas", d);
         // The canvas may be absent; that is noted, and then no drawing is done on the picture.
         TCanvas* canvas = r.pic.GetCanvas();
         r.out.Note("canvas", canvas != nullptr);
         if (canvas == nullptr) return;
         canvas->GetPen()->SetColor(clWhite);
         canvas->MoveTo(0, 0);
         canvas->LineTo(r.w, r.h);
         canvas->SetPixel(r.w / 2, 0, static_cast<TColor>(0x0000ff));
         // The picture's location after drawing on its canvas is noted, so every storage kind must
         // end in the same place.
         r.out.Note("location", r.pic.GetLocation());
       }},
  };
}

// Spreads each road over its formats and the shapes DiffShapeFormat allows. For example, Copies
// runs every format at the usual size, and only 1-bit and 24-bit (and the empty lk8p and lk48RGB)
// at the other shapes.
std::vector<DiffCase> DiffRoadCases() {
  std::vector<DiffCase> t;
  for (const DiffRoad& road : DiffRoads())
    for (TLKPixelFormat f : road.formats)
      for (const DiffShape& shape : kDiffShapes) {
        if (!DiffShapeFormat(shape, f)) continue;
        // The class-library flag follows the format, so a format that storage does not hold never
        // runs in it.
        DiffCase c{road.name, f, road.op, DiffClassLibraryFormat(f)};
        // Mixed pairings run only at the usual size; the small shapes compare same-kind pairs
        // only.
        c.mixed = road.mixed && shape.w == kDiffW && shape.h == kDiffH;
        c.w = shape.w;
        c.h = shape.h;
        c.shape = shape.name;
        t.push_back(std::move(c));
      }
  return t;
}

// --- The processing component on a view's selection --------------------------
// The component copies the selection's box out, works on the copy and puts it
// back through the mask.

DiffCase DiffSel(const char* name, std::function<void(TLumerakProc&)> f) {
  // Every selection row is 24-bit, runs in class-library storage too, and works on the view's
  // selection.
  return {name, lk24RGB, [f](DiffRun& r) { f(r.proc); }, true, true};
}

std::vector<DiffCase> DiffSelectionCases() {
  using P = TLumerakProc;
  return {
      DiffSel("Fill", [](P& p) { p.Fill(DiffRgb(9, 99, 199)); }),
      DiffSel("ClearSel", [](P& p) { p.ClearSel(); }),
      DiffSel("CropSel", [](P& p) { p.CropSel(); }),
      DiffSel("Negative", [](P& p) { p.Negative(); }),
      DiffSel("NegativeThenFloydSteinberg",
              [](P& p) {
                // The dithering works on the selection's copy after the negative, then both are
                // put back through the mask.
                p.Negative();
                p.ConvertToBW_FloydSteinberg();
              }),
      DiffSel("PaintMark", [](P& p) { p.PaintMark(1, DiffRgb(255, 0, 0)); }),
      DiffSel("Contrast", [](P& p) { p.Contrast(30); }),
      DiffSel("ConvertToGray", [](P& p) { p.ConvertToGray(); }),
      DiffSel("SetTransparentColors", [](P& p) { p.SetTransparentColors(DiffRgb(0, 0, 0), DiffRgb(200, 255, 255), 5); }),
      DiffSel("HSLvar", [](P& p) { p.HSLvar(15, 10, -5); }),
      DiffSel("ApplyFilter", [](P& p) { p.ApplyFilter(TGraphFilter{{0, -1, 0, -1, 5, -1, 0, -1, 0}, 1}); }),
      DiffSel("Sharpen", [](P& p) { p.Sharpen(40, 2); }),
      DiffSel("Blur", [](P& p) { p.Blur(1.2); }),
      DiffSel("MedianFilter", [](P& p) { p.MedianFilter(3, 3, 0, 10, 20, 5, mfMedianFilter); }),
      DiffSel("Maximum", [](P& p) { p.Maximum(1); }),
      DiffSel("Wave", [](P& p) { p.Wave(3, 7, 10, false); }),
      DiffSel("RemoveRedEyes", [](P& p) { p.RemoveRedEyes(); }),
      DiffSel("Rotate", [](P& p) { p.Rotate(25, true, lkrBilinear, 0x808080); }),
      DiffSel("Resample", [](P& p) { p.Resample(37, 46, rfBicubic); }),
      {"Histogram", lk24RGB,
       [](DiffRun& r) {
         // The histogram and colour count of the selection, noted; the picture must stay as it
         // was.
         THistogram h;
         r.proc.GetHistogram(&h);
         DiffHistogram(r, h);
         r.out.Note("colours", r.proc.CalcImageNumColors());
       },
       true, true},
      {"MergeLKBitmap", lk24RGB, [](DiffRun& r) { r.proc.MergeLKBitmap(r.Other(lk24RGB, 13, 9), 35); }, true, true},
  };
}

// Names the table a row comes from for the test name and for printing.
struct DiffParam {
  const char* table;
  DiffCase c;
};

// All tables in one list of parameters, in a fixed order, so each row's index in the test name is
// stable.
std::vector<DiffParam> DiffAllCases() {
  std::vector<DiffParam> all;
  for (DiffCase& c : DiffCoreCases()) all.push_back({"Core", std::move(c)});
  for (DiffCase& c : DiffComponentCases()) all.push_back({"Component", std::move(c)});
  for (DiffCase& c : DiffRoutineCases()) all.push_back({"Routine", std::move(c)});
  for (DiffCase& c : DiffSelectionCases()) all.push_back({"Selection", std::move(c)});
  for (DiffCase& c : DiffRoadCases()) all.push_back({"Road", std::move(c)});
  return all;
}

// Table, row name, shape, format number and index, joined by underscores. Any character that is
// not a letter or digit becomes an underscore, so the name is a valid test name; the index keeps
// it unique.
std::string DiffCaseName(const ::testing::TestParamInfo<DiffParam>& info) {
  std::string name = std::string(info.param.table) + "_" + info.param.c.name + info.param.c.shape + "_" +
                     std::to_string(int(info.param.c.format)) + "_" + std::to_string(info.index);
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

// Lets the test framework print a parameter by table, name and shape instead of its raw bytes.
void PrintTo(const DiffParam& p, std::ostream* os) { *os << p.table << " " << p.c.name << p.c.shape; }

// One instance per row of every table.
class StorageDifferential : public ::testing::TestWithParam<DiffParam> {};

// Lines of got that differ from want: the first few, with how many.
std::string DiffLines(const std::vector<std::string>& want, const std::vector<std::string>& got) {
  std::ostringstream s;
  size_t shown = 0, differ = 0;
  const size_t n = std::max(want.size(), got.size());
  for (size_t i = 0; i < n; ++i) {
    const std::string a = i < want.size() ? want[i] : "(nothing)";
    const std::string b = i < got.size() ? got[i] : "(nothing)";
    if (a == b) continue;
    ++differ;
    if (shown++ < 3) s << "\n  memory: " << a.substr(0, 160) << "\n  here:   " << b.substr(0, 160);
  }
  s << "\n  " << differ << " of " << n << " lines differ";
  return s.str();
}

// Each row is run once in memory storage as the reference. Every other run of that row must give
// the same record, line for line.
TEST_P(StorageDifferential, EveryStorageGivesThePixelsOfMemory) {
  const DiffCase& c = GetParam().c;
  // The temporary folder receives the files of file-backed pictures for the whole test.
  bitmap_test::TempFolder folder;
  const std::vector<std::string> memory = DiffRunCase(c, DiffStore::Memory, DiffStore::Memory);
  ASSERT_FALSE(memory.empty());
  std::vector<DiffStore> stores;
  // Class-library storage is dropped for rows that take formats it does not hold, leaving three
  // kinds.
  for (DiffStore s : kDiffStores)
    if (c.classLibrary || s != DiffStore::ClassLibrary) stores.push_back(s);
  // Turn is from 1 to n - 1, so each picture kind is paired with a different other kind. Example:
  // with four kinds and a row named "Fill", turn = 1 + (format + 4) % 3; if that is 2, memory
  // pictures meet class-library other pictures.
  const size_t n = stores.size(), turn = 1 + (static_cast<size_t>(c.format) + std::strlen(c.name)) % (n - 1);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) {
      const DiffStore store = stores[i], other = stores[j];
      // Same-kind runs cover every kind but memory, whose record is the reference itself.
      if (store == DiffStore::Memory && other == DiffStore::Memory) continue;
      // Mixed rows add one pairing per picture kind, the one turn steps away; other rows only run
      // the same kind for both.
      if (i != j && (!c.mixed || j != (i + turn) % n)) continue;
      const std::vector<std::string> got = DiffRunCase(c, store, other);
      EXPECT_TRUE(got == memory) << c.name << c.shape << " in " << DiffStoreName(store) << " storage, other pictures in "
                                 << DiffStoreName(other) << " storage:" << DiffLines(memory, got);
    }
}

// The tables are built once when the suite is registered, one test per row.
INSTANTIATE_TEST_SUITE_P(Routines, StorageDifferential, ::testing::ValuesIn(DiffAllCases()), DiffCaseName);

}  // namespace
