/*
 * Holds the helpers the raster codecs share: stream reads that loop over short reads, the
 * paging-in of bitmap rows ahead of a reader, the ending of partial reads and failed writes
 * through the abort flag, and the two-colour reductions the writers use. ReadRest sizes its buffer
 * by Remaining and fills it through ReadFull. BlackAndWhite and PaletteBilevel both start from
 * ConvertTo1bitEx and fall back to the bitmap's own lk1g conversion.
 */
#include "codecs/lkcodecutil.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/lkfilebuffer.h"
#include "platform/atomicfile.h"

namespace lkcodec {

void Report(TProgressRec& Progress, Integer Percent) {
  if (Progress.OnProgress) Progress.OnProgress(Progress.Sender, Percent);
}

Int64 ReadFull(TStream& S, void* Buffer, Int64 Count) {
  Int64 got = 0;
  auto* p = static_cast<Byte*>(Buffer);
  while (got < Count) {
    // Each read asks for at most 1 GiB so the count fits Read's Integer; a result of 0 or less
    // ends the loop, so the total may fall short of Count.
    const Integer n = S.Read(p + got, Integer(std::min<Int64>(Count - got, 1 << 30)));
    if (n <= 0) break;
    got += n;
  }
  return got;
}

Int64 Remaining(TStream& S) {
  const Int64 pos = S.Position();
  const Int64 size = S.Size();
  // An unknown (negative) position, or one at or past the end, gives 0, and ReadRest then returns
  // an empty vector.
  return pos >= 0 && size > pos ? size - pos : 0;
}

std::vector<Byte> ReadRest(TStream& S, Int64 Limit) {
  std::vector<Byte> data(size_t(std::min(Remaining(S), Limit)));
  // Shrunk to what was read when the stream delivers less than its size promised.
  data.resize(size_t(ReadFull(S, data.data(), Int64(data.size()))));
  return data;
}

void TRowsAhead::Populate(Integer Y) {
  if (Window_ < 0) {
    constexpr Int64 kWindowBytes = Int64{4} << 20;
    const Int64 rowLen = B_.GetRowLen();
    // Only the picture's own block: a caller's wrapped memory is left as
    // it is.
    const bool own = B_.GetLocation() == lkMemory && !B_.GetMemoryEncapsulated();
    // With 12000-byte rows the window is 4194304 / 12000 = 349 rows; a row over 4 MB still gets
    // one row. A window of 0 makes Before skip every later row.
    Window_ = own && rowLen > 0 ? Integer(std::max<Int64>(1, kWindowBytes / rowLen)) : 0;
    if (Window_ == 0) return;
  }
  const Integer height = B_.GetHeight();
  if (Y < 0 || Y >= height) return;
  // For Y = 100, a window of 349 and height 300: min(449, 300) - 1 = 299.
  const Integer last = Integer(std::min<Int64>(Int64(Y) + Window_, height)) - 1;
  // Rows lie bottom-up in memory, so the window's last row comes first.
  const Byte* a = static_cast<const Byte*>(B_.GetScanLine(Y));
  const Byte* b = static_cast<const Byte*>(B_.GetScanLine(last));
  const Byte* lo = std::min(a, b);
  // The span runs from the lower address to the higher row's start plus one row, so both end rows
  // are inside it.
  LKPopulatePages(const_cast<Byte*>(lo), size_t(std::max(a, b) - lo) + size_t(B_.GetRowLen()));
  Upto_ = last + 1;
}

void AbortStopped(TProgressRec& Progress, const char* Format) {
  LKAbort(Progress, String(Format) + ": the read was stopped before the last row");
}

bool ClearRowsNotReached(TLKBitmap& Bitmap, Integer From, Integer Count, bool Cut) {
  const Integer reached = Bitmap.GetHeight() - std::max<Integer>(Count, 0);
  // Frees only when the unreached rows outnumber eight times the reached ones: height 1000 with
  // Count 900 leaves 100 reached, 900 > 800, and 900 rows of 20000 bytes (18 MB) pass the 16 MB
  // limit.
  if (Cut && !Bitmap.GetFreshZero() && Int64(Count) > Int64(reached) * 8 &&
      Int64(Count) * Bitmap.GetRowLen() > kCutFillBytes) {
    Bitmap.FreeImage();
    return false;
  }
  Bitmap.ClearUnwrittenRows(From, Count);
  return true;
}

void AbortOnStreamError(TProgressRec& Progress, const char* Format, const std::function<void()>& Write) {
  try {
    Write();
  } catch (const EStreamError& e) {
    LKAbort(Progress, String(Format) + ": " + e.what());
  }
}

void WriteFileUnlessAborted(const String& FileName, TProgressRec& Progress,
                            const std::function<void(TStream&)>& Write) {
  // Without a flag of the caller's, a local one (lent for the call) tells
  // whether the write failed.
  std::atomic<bool> local{false};
  const bool lent = Progress.AbortFlag == nullptr;
  if (lent) Progress.AbortFlag = &local;
  // The destructor puts nullptr back on every exit, also when Write or the file raises, so the
  // caller's record never keeps a pointer to the local flag.
  struct TGiveBack {
    TProgressRec& P;
    bool Lent;
    ~TGiveBack() {
      if (Lent) P.AbortFlag = nullptr;
    }
  } giveBack{Progress, lent};
  TAtomicFile file(FileName);
  Write(*file.Stream());
  // A write that came up short is the cause of whatever the writer said.
  if (file.WriteFailed()) {
    const String why = file.WriteFailure();
    if (Progress.AbortNote) Progress.AbortNote->Clear();
    LKAbort(Progress, why);
    return;
  }
  if (LKAborted(Progress)) return;
  // Reached only when neither a short write nor the writer set the flag.
  file.Commit();
}

std::unique_ptr<TLKBitmap> ConvertTo1bitEx(TLKBitmap& Source, TRGB& Dark, TRGB& Light) {
  const Integer w = Source.GetWidth(), h = Source.GetHeight();
  auto out = std::make_unique<TLKBitmap>(w, h, lk1g);
  if (Source.GetPixelFormat() == lk1g) {
    // (w + 7) / 8 bytes a row: width 10 copies 2 bytes.
    for (Integer y = 0; y < h; ++y) std::memcpy(out->GetScanLine(y), Source.GetScanLine(y), size_t((w + 7) / 8));
    Dark = TRGB{0, 0, 0};
    Light = TRGB{255, 255, 255};
    return out;
  }
  TRGB colours[2];
  Integer count = 0;
  for (Integer y = 0; y < h; ++y)
    for (Integer x = 0; x < w; ++x) {
      const TRGB c = Source.GetPixels(x, y);
      Integer i = 0;
      while (i < count && !(colours[i].r == c.r && colours[i].g == c.g && colours[i].b == c.b)) ++i;
      if (i == count) {
        // A third distinct colour ends the scan at once.
        if (count == 2) return nullptr;
        colours[count++] = c;
      }
    }
  if (count == 0) return nullptr;
  // One colour makes Dark and Light equal, which BlackAndWhite and PaletteBilevel test for.
  if (count == 1) colours[1] = colours[0];
  // The weights sum to 100: pure green scores 18105 and pure red 5355, so red becomes Dark.
  auto lum = [](const TRGB& c) { return 21 * c.r + 71 * c.g + 8 * c.b; };
  if (lum(colours[1]) < lum(colours[0])) std::swap(colours[0], colours[1]);
  Dark = colours[0];
  Light = colours[1];
  for (Integer y = 0; y < h; ++y) {
    Byte* row = static_cast<Byte*>(out->GetRow(y));
    std::memset(row, 0, size_t((w + 7) / 8));
    for (Integer x = 0; x < w; ++x) {
      const TRGB c = Source.GetPixels(x, y);
      // With one colour every bit stays 0, since a set bit needs count == 2.
      if (c.r == Light.r && c.g == Light.g && c.b == Light.b && count == 2) row[x >> 3] |= Byte(0x80 >> (x & 7));
    }
    out->FreeAllMaps();
  }
  return out;
}

std::unique_ptr<TLKBitmap> BlackAndWhite(TLKBitmap& Source, bool TwoColoursOnly) {
  TRGB dark{}, light{};
  std::unique_ptr<TLKBitmap> out = ConvertTo1bitEx(Source, dark, light);
  if (!out) {
    if (TwoColoursOnly) return nullptr;
    out = std::make_unique<TLKBitmap>();
    out->Assign(&Source);
    out->SetPixelFormat(lk1g);
  } else if (Source.GetPixelFormat() != lk1g && dark.r == light.r && dark.g == light.g && dark.b == light.b) {
    // One colour: white when it is light, black when it is dark.
    out->Fill((21 * dark.r + 71 * dark.g + 8 * dark.b) / 100 >= 128 ? 1 : 0);
  }
  return out;
}

std::unique_ptr<TLKBitmap> PaletteBilevel(TLKBitmap& Source, TRGB& Dark, TRGB& Light) {
  std::unique_ptr<TLKBitmap> out = ConvertTo1bitEx(Source, Dark, Light);
  const bool twoColours = out && !(Dark.r == Light.r && Dark.g == Light.g && Dark.b == Light.b);
  // One colour also reaches BlackAndWhite, whose fill keeps a light page light.
  if (twoColours || Source.GetPixelFormat() == lk1g) return out;
  Dark = TRGB{0, 0, 0};
  Light = TRGB{255, 255, 255};
  return BlackAndWhite(Source);
}

Integer NearestColor(const TRGB* Palette, Integer Count, const TRGB& C) {
  Integer best = 0;
  Int64 bestD = INT64_MAX;
  for (Integer i = 0; i < Count; ++i) {
    // Only a strictly smaller distance replaces best, so ties keep the earlier entry.
    const Int64 dr = Palette[i].r - C.r, dg = Palette[i].g - C.g, db = Palette[i].b - C.b;
    const Int64 d = dr * dr + dg * dg + db * db;
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

TLKBitmap* WorkingCopy(TLKBitmap& Source, std::unique_ptr<TLKBitmap>& Holder, bool Keep1g, bool Keep8p) {
  const TLKPixelFormat f = Source.GetPixelFormat();
  // Holder is left as it was when Source itself is returned.
  if (f == lk24RGB || (Keep1g && f == lk1g) || (Keep8p && f == lk8p)) return &Source;
  Holder = std::make_unique<TLKBitmap>();
  Holder->Assign(&Source);
  Holder->SetPixelFormat(lk24RGB);
  return Holder.get();
}

// 11811 ppm gives 299.9994, so 300 dpi; 300 dpi gives 11811.02, so 11811 ppm.
Integer PpmToDpi(double Ppm) { return LKRound(Ppm / 100.0 * 2.54); }
Integer DpiToPpm(double Dpi) { return LKRound(Dpi / 2.54 * 100.0); }

}  // namespace lkcodec
