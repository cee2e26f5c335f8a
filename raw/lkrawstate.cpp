/*
 * Gives the RAW decoder bounded, windowed reads over a TRAWSource, along with helpers for
 * allocation, errors, progress and text, and the Kodak tone-curve reader. set_source caches the
 * size and rewinds. After that, read_byte, read_bytes and the u16/u32 readers serve bytes at s.pos
 * from an 8192-byte window that fill_window reloads starting at s.pos. Reads outside the source
 * return zeros and add to s.overrun instead of failing, and the header's stream_exhausted compares
 * that count with kRAWOverrunSlack. Progress reports also call raw_check_stop, so any report can
 * end a development by throwing TRAWStopped.
 */
#include "raw/lkrawstate.h"

#include "core/lkabort.h"
#include "core/lkbytereader.h"
#include "core/lkfilebuffer.h"

#include <algorithm>
#include <cctype>
#include <cstring>

Int64 TRAWMemorySource::ReadAt(Int64 pos, void* buf, Int64 count) {
  // Out-of-range or empty requests copy nothing; otherwise the copy is cut at the end of the
  // block.
  if (pos < 0 || pos >= Len || count <= 0) return 0;
  Int64 n = std::min(count, Len - pos);
  std::memcpy(buf, Data + pos, static_cast<size_t>(n));
  return n;
}

Int64 TRAWStreamSource::ReadAt(Int64 pos, void* buf, Int64 count) {
  if (!Stream || pos < 0 || count <= 0) return 0;
  // A failed seek reports zero bytes, which fill_window treats as the end of the data.
  if (Stream->Seek(pos, soBeginning) != pos) return 0;
  Byte* out = static_cast<Byte*>(buf);
  Int64 done = 0;
  while (done < count) {
    // Each Read asks for at most 1 << 30 bytes so the count fits an Integer.
    Integer chunk = static_cast<Integer>(std::min<Int64>(count - done, 1 << 30));
    Integer got = Stream->Read(out + done, chunk);
    if (got <= 0) break;
    done += got;
  }
  return done;
}

void set_source(TRAWDecoderState& s, TRAWSource* src) {
  s.stream = src;
  // A negative reported size becomes 0, so every read then falls outside the source.
  s.file_size = src ? std::max<Int64>(0, src->Size()) : 0;
  s.pos = 0;
  s.overrun = 0;
  s.win_start = 0;
  s.win_len = 0;
}

void reset_decoder_state(TRAWDecoderState& s) {
  s.bitbuf = 0;
  s.vbits = 0;
  s.leaf = 0;
  s.radc_cursor = 0;
  std::fill(std::begin(s.radc_root), std::end(s.radc_root), nullptr);
  s.radc_node = nullptr;
  s.vng_cursor = nullptr;
  s.second_decode = nullptr;
  // Rewinding free_decode hands the pool's nodes out again from the start, so trees built earlier
  // must no longer be used.
  s.free_decode = s.pool;
}

// Refills the window so that it holds s.pos; false when s.pos is outside the
// source (or the source delivers nothing there).
static bool fill_window(TRAWDecoderState& s) {
  if (!s.stream || s.pos < 0 || s.pos >= s.file_size) return false;
  // The window starts at s.pos and never reaches past file_size: with size 10000 and pos 9000,
  // 1000 bytes are asked for.
  Int64 want = std::min<Int64>(sizeof(s.win), s.file_size - s.pos);
  Int64 got = s.stream->ReadAt(s.pos, s.win, want);
  if (got <= 0) {
    // The source is shorter than it claimed: believe the data.
    s.file_size = s.pos;
    s.win_len = 0;
    return false;
  }
  s.win_start = s.pos;
  s.win_len = static_cast<Integer>(got);
  return true;
}

Byte read_byte_slow(TRAWDecoderState& s) {
  if (!fill_window(s)) {
    // The position still advances and the miss is counted, so later reads stay in step and loaders
    // can see the data has run out.
    ++s.pos;
    ++s.overrun;
    return 0;
  }
  ++s.pos;
  // fill_window has just set win_start to s.pos, so the byte at pos is win[0].
  return s.win[0];
}

Word read_u16(TRAWDecoderState& s) {
  Byte a = read_byte(s), b = read_byte(s);
  // Bytes 0x34 0x12 give 0x1234 under 0x4949 and 0x3412 under any other order.
  return s.order == 0x4949 ? static_cast<Word>(a | (b << 8)) : static_cast<Word>((a << 8) | b);
}

Cardinal read_u32(TRAWDecoderState& s) {
  Byte b[4];
  for (Byte& x : b) x = read_byte(s);
  return s.order == 0x4949 ? LKGetLE32(b) : LKGetBE32(b);
}

Int64 read_bytes(TRAWDecoderState& s, void* buf, Int64 n) {
  Byte* out = static_cast<Byte*>(buf);
  Int64 from_file = 0;
  while (n > 0) {
    Int64 off = s.pos - s.win_start;
    if (off < 0 || off >= s.win_len) {
      if (!fill_window(s)) {
        // The rest of the request is zero-filled and counted as overrun; the return value counts
        // only bytes that came from the source.
        std::memset(out, 0, static_cast<size_t>(n));
        s.pos += n;
        s.overrun += n;
        return from_file;
      }
      off = 0;
    }
    Int64 k = std::min<Int64>(n, s.win_len - off);
    std::memcpy(out, s.win + off, static_cast<size_t>(k));
    out += k;
    n -= k;
    s.pos += k;
    from_file += k;
  }
  return from_file;
}

void read_text(TRAWDecoderState& s, char* dst, size_t cap, Int64 n) {
  if (cap == 0) return;
  // With n = 100 and cap = 64, 64 bytes are read, 36 skipped and dst[63] set to 0; with n = 10,
  // dst[10] becomes 0.
  Int64 keep = std::min<Int64>(n, static_cast<Int64>(cap));
  read_bytes(s, dst, keep);
  if (n > keep) stream_skip(s, n - keep);
  // Texts in files are not always terminated within their field.
  dst[std::min<size_t>(static_cast<size_t>(keep), cap - 1)] = 0;
}

void alloc_image(TRAWDecoderState& s) {
  s.image.clear();
  s.image.shrink_to_fit();
  if (s.iheight <= 0 || s.iwidth <= 0) return;
  // The reader asked the allocation gate before sizing the cells.
  const UInt64 cells = UInt64(s.iheight) * UInt64(s.iwidth);
  try {
    s.image.reserve(static_cast<size_t>(cells));
    LKAdviseHugePages(s.image.data(), static_cast<size_t>(cells) * sizeof(TRAWCell));
    // assign fills every cell with zeros; reserve above has already made the one allocation.
    s.image.assign(static_cast<size_t>(cells), TRAWCell{});
  } catch (const std::bad_alloc&) {
    // An allocation failure is reported as EOutOfMemory rather than std::bad_alloc.
    throw EOutOfMemory(": Out of memory in image allocation");
  }
}

void check_alloc(const void* block, const char* stage) {
  if (!block) throw Exception(String(": Out of memory in ") + stage);
}

void raise_corrupt(const char* stage) { throw Exception(String(": corrupt data in ") + stage); }

void raw_check_stop(TRAWDecoderState& s) {
  if (LKAborted(s.progress)) throw TRAWStopped{};
}

void raw_progress_row(TRAWDecoderState& s, Integer row, Integer rows) {
  if (s.progress.OnProgress && rows > 0) {
    // With rows = 1000 the step is 0.05, so row 500 reports 25: loading spans 0..50 percent.
    s.progress.Step = 100.0 / rows / 2;
    s.progress.OnProgress(s.progress.Sender, LKTrunc(row * s.progress.Step));
  }
  raw_check_stop(s);
}

void raw_progress(TRAWDecoderState& s, Integer percent) {
  if (s.progress.OnProgress) s.progress.OnProgress(s.progress.Sender, percent);
  s.span_percent = percent;
  raw_check_stop(s);
}

void raw_progress_span(TRAWDecoderState& s, Integer row, Integer rows, Integer from, Integer to) {
  // The row is clamped to 0..rows and the product is taken in Int64; from 50, to 90, row 100 of
  // 200 gives 70.
  const Integer percent = rows > 0 ? from + Integer(Int64(to - from) * std::clamp<Integer>(row, 0, rows) / rows) : from;
  // Also every 32 rows while the percentage stands: a caller that is asked
  // at each report whether to go on (the plug-in's host) is asked often.
  if ((percent != s.span_percent || (row & 31) == 0) && s.progress.OnProgress)
    s.progress.OnProgress(s.progress.Sender, percent);
  // The percentage is remembered even when no event is assigned.
  s.span_percent = percent;
  raw_check_stop(s);
}

Integer mem_compare(const void* a, const void* b, Int64 n) {
  const Byte* x = static_cast<const Byte*>(a);
  const Byte* y = static_cast<const Byte*>(b);
  for (Int64 i = 0; i < n; ++i)
    if (x[i] != y[i]) return Integer(x[i]) - Integer(y[i]);
  return 0;
}

Int64 mem_search(const void* block, Int64 len, const void* pat, Int64 n) {
  if (n <= 0 || len < n) return -1;
  const Byte* b = static_cast<const Byte*>(block);
  for (Int64 i = 0; i + n <= len; ++i)
    if (mem_compare(b + i, pat, n) == 0) return i;
  return -1;
}

bool text_starts(const char* a, const char* prefix) {
  return std::strncmp(a, prefix, std::strlen(prefix)) == 0;
}

bool text_equal_ci(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
      return false;
  // The texts are equal only when both end at the same place.
  return *a == *b;
}

void set_text(char (&dst)[64], const char* src) {
  std::strncpy(dst, src, sizeof(dst) - 1);
  // strncpy leaves the field unterminated for sources of 63 or more characters.
  dst[sizeof(dst) - 1] = 0;
}

void kodak_read_curve(TRAWDecoderState& s, Word* curve) {
  for (int i = 0; i < kRAWCurveSize; ++i) curve[i] = static_cast<Word>(i);
  if (text_equal_ci(s.make, "KODAK") && s.curve_offset) {
    stream_seek(s, 12);
    Integer entries = read_u16(s);
    // Each entry takes 12 bytes: never scan beyond the data that is there.
    entries = static_cast<Integer>(std::min<Int64>(entries, stream_remaining(s) / 12));
    while (entries-- > 0) {
      Word tag = read_u16(s);
      Word type = read_u16(s);
      Cardinal count = read_u32(s);
      Cardinal value;
      // A SHORT value with fewer than three entries sits in the entry itself; its two padding
      // bytes are skipped so the next entry stays aligned.
      if (type == 3 && count < 3) {
        value = read_u16(s);
        stream_skip(s, 2);
      } else {
        value = read_u32(s);
      }
      if (tag == 2317) {
        s.curve_offset = value;
        // The count is capped so curve_length stays a positive Integer.
        s.curve_length = static_cast<Integer>(std::min<Cardinal>(count, 0x7fffffff));
      }
    }
  }
  if (s.curve_offset && s.curve_length > 0) {
    stream_seek(s, s.curve_offset);
    Integer n = std::min(s.curve_length, kRAWCurveSize);
    for (int i = 0; i < n; ++i) curve[i] = read_u16(s);
    // Shorter curves repeat their last entry: with length 1000, entries 1000..4095 equal
    // curve[999].
    for (int i = n; i < kRAWCurveSize; ++i) curve[i] = curve[n - 1];
    s.maximum = curve[n - 1] * 4;
  }
  stream_seek(s, s.data_offset);
}
