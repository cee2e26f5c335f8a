/*
 * Wraps zlib's deflate and inflate as streams over another TStream, and as one-shot helpers for
 * buffers, strings and whole streams. The two stream classes share a 64 KiB staging buffer and
 * keep the underlying stream's position in FStrmPos. Before each call they seek back there, so
 * other use of that stream between calls does not break them. Compression streams only accept
 * writes and finish the data when destroyed. Decompression streams only read, and once the zlib
 * data end they give back any unused source bytes. Every zlib result below zero becomes an
 * exception carrying zlib's message.
 */
#include "codecs/zlib/lkzlib.h"

#include <algorithm>
#include <cstring>

namespace {

// Size of the staging buffer, and of each chunk written to or read from the underlying stream.
constexpr Integer kBufferSize = 65536;
const char kInvalid[] = "Invalid ZStream operation!";

// Maps the level enum onto zlib's 0 to 9 scale. Any other value takes Z_DEFAULT_COMPRESSION.
int LevelOf(TZCompressionLevel L) {
  switch (L) {
    case zcNone: return 0;
    case zcFastest: return 1;
    case zcMax: return 9;
    default: return Z_DEFAULT_COMPRESSION;
  }
}

String Message(int Code) { return zError(Code); }

// Passes non-negative results such as Z_OK and Z_STREAM_END through so callers can test them, and
// throws on any error code.
int CCheck(int Code) {
  if (Code < 0) throw EZCompressionError(Message(Code));
  return Code;
}

// Same as CCheck, but raises the decompression exception so callers can tell which direction
// failed.
int DCheck(int Code) {
  if (Code < 0) throw EZDecompressionError(Message(Code));
  return Code;
}

// inflate, checked. Data asking for a preset dictionary cannot be read (no
// caller has one to give): inflate would make no progress and answer the
// same on every further call, so it fails as damaged data. With Stall,
// a call that could do nothing (an output area filled exactly as the input
// ran out) is no error: the caller reads more input and calls again.
int CheckedInflate(z_stream& Z, int Flush, bool Stall = false) {
  const int r = inflate(&Z, Flush);
  if (r == Z_NEED_DICT) throw EZDecompressionError(Message(Z_DATA_ERROR));
  if (Stall && r == Z_BUF_ERROR && Z.avail_in == 0) return Z_OK;
  return DCheck(r);
}

}  // namespace

// FStrmPos is where zlib data next go (writing) or come from (reading) in the underlying stream.
TCustomZStream::TCustomZStream(TStream* Stream) : FStrm(Stream), FStrmPos(Stream->Position()), FBuffer(kBufferSize) {}

void TCustomZStream::DoProgress() {
  if (OnProgress) OnProgress(this);
}

TZCompressionStream::TZCompressionStream(TStream* Dest, TZCompressionLevel Level) : TCustomZStream(Dest) {
  // The output area starts as the whole empty buffer. Write flushes it each time deflate fills it.
  FZRec.next_out = FBuffer.data();
  FZRec.avail_out = kBufferSize;
  CCheck(deflateInit(&FZRec, LevelOf(Level)));
}

TZCompressionStream::~TZCompressionStream() {
  FZRec.next_in = nullptr;
  FZRec.avail_in = 0;
  try {
    if (FStrm->Position() != FStrmPos) FStrm->Seek(FStrmPos, soBeginning);
    // Each Z_FINISH call that stops short of Z_STREAM_END has filled the buffer, so the buffer is
    // written whole and reset. The partly filled last buffer is written after the loop.
    while (CCheck(deflate(&FZRec, Z_FINISH)) != Z_STREAM_END) {
      FStrm->WriteBuffer(FBuffer.data(), kBufferSize);
      FZRec.next_out = FBuffer.data();
      FZRec.avail_out = kBufferSize;
    }
    if (FZRec.avail_out < kBufferSize) FStrm->WriteBuffer(FBuffer.data(), kBufferSize - FZRec.avail_out);
  } catch (...) {
    // A destructor cannot report; the destination is left short.
  }
  // Reached even when finishing threw, so zlib's state is always freed.
  deflateEnd(&FZRec);
}

Integer TZCompressionStream::Read(void*, Integer) { throw EZCompressionError(kInvalid); }

// Feeds all Count bytes to deflate. Output reaches the underlying stream only in full 64 KiB
// buffers, so small writes may write nothing until more data arrive or the destructor finishes.
// FStrmPos moves forward after each flush.
Integer TZCompressionStream::Write(const void* Buffer, Integer Count) {
  if (Count <= 0) return 0;
  FZRec.next_in = static_cast<Bytef*>(const_cast<void*>(Buffer));
  FZRec.avail_in = uInt(Count);
  if (FStrm->Position() != FStrmPos) FStrm->Seek(FStrmPos, soBeginning);
  while (FZRec.avail_in > 0) {
    CCheck(deflate(&FZRec, Z_NO_FLUSH));
    if (FZRec.avail_out == 0) {
      FStrm->WriteBuffer(FBuffer.data(), kBufferSize);
      FZRec.next_out = FBuffer.data();
      FZRec.avail_out = kBufferSize;
      FStrmPos = FStrm->Position();
      DoProgress();
    }
  }
  return Count;
}

Int64 TZCompressionStream::Seek(Int64 Offset, TSeekOrigin Origin) {
  // Only position queries are answered, with the number of uncompressed bytes taken in so far.
  if (Offset == 0 && Origin == soCurrent) return Int64(FZRec.total_in);
  throw EZCompressionError(kInvalid);
}

float TZCompressionStream::GetCompressionRate() {
  if (FZRec.total_in == 0) return 0;
  // Percentage saved: 1000 bytes in and 250 out gives 75. The result is negative when the output
  // is larger than the input.
  return float((1.0 - double(FZRec.total_out) / double(FZRec.total_in)) * 100.0);
}

// FStart keeps where the compressed data began, so a rewind can return there.
TZDecompressionStream::TZDecompressionStream(TStream* Source) : TCustomZStream(Source), FStart(FStrmPos) {
  FZRec.next_in = FBuffer.data();
  FZRec.avail_in = 0;
  DCheck(inflateInit(&FZRec));
}

TZDecompressionStream::~TZDecompressionStream() { inflateEnd(&FZRec); }

// Loops until Count bytes are produced, the zlib stream ends, or the source returns nothing. It
// returns the number of bytes produced, which is short only in the last two cases.
Integer TZDecompressionStream::Read(void* Buffer, Integer Count) {
  if (Count <= 0) return 0;
  FZRec.next_out = static_cast<Bytef*>(Buffer);
  FZRec.avail_out = uInt(Count);
  if (FStrm->Position() != FStrmPos) FStrm->Seek(FStrmPos, soBeginning);
  int result = Z_OK;
  while (FZRec.avail_out > 0 && result != Z_STREAM_END) {
    if (FZRec.avail_in == 0) {
      const Integer n = FStrm->Read(FBuffer.data(), kBufferSize);
      if (n <= 0) break;
      FZRec.next_in = FBuffer.data();
      FZRec.avail_in = uInt(n);
      FStrmPos = FStrm->Position();
      DoProgress();
    }
    result = CheckedInflate(FZRec, Z_NO_FLUSH);
  }
  // inflate stops at the end of the zlib data, but the buffer may hold bytes beyond it. The source
  // is moved back by that many bytes so whatever follows the zlib data can be read next.
  if (result == Z_STREAM_END && FZRec.avail_in > 0) {
    FStrm->Seek(-Int64(FZRec.avail_in), soCurrent);
    FStrmPos = FStrm->Position();
    FZRec.avail_in = 0;
  }
  return Count - Integer(FZRec.avail_out);
}

Integer TZDecompressionStream::Write(const void*, Integer) { throw EZDecompressionError(kInvalid); }

// Decompression moves only forward, by decoding and discarding data. The one way back is a rewind
// to the start. The result is the new uncompressed position, total_out.
Int64 TZDecompressionStream::Seek(Int64 Offset, TSeekOrigin Origin) {
  auto skip = [&](Int64 n) {
    Byte buf[8192];
    while (n > 0) {
      const Integer want = Integer(std::min<Int64>(n, sizeof buf));
      if (Read(buf, want) != want) throw EReadError("Stream read error");
      n -= want;
    }
  };
  // Resets zlib and repositions the source, so the next Read decodes from the first byte again.
  if (Offset == 0 && Origin == soBeginning) {
    DCheck(inflateReset(&FZRec));
    FZRec.next_in = FBuffer.data();
    FZRec.avail_in = 0;
    // Back to where the compressed data began (callers start at 0, where
    // the two agree).
    FStrm->Seek(FStart, soBeginning);
    FStrmPos = FStart;
  } else if ((Offset >= 0 && Origin == soCurrent) ||
             (Origin == soBeginning && Offset > Int64(FZRec.total_out))) {
    // With total_out at 100, Seek(250, soBeginning) decodes and drops 150 bytes. Targets from the
    // start must lie strictly beyond total_out to get here.
    skip(Origin == soCurrent ? Offset : Offset - Int64(FZRec.total_out));
  } else if (Offset == 0 && Origin == soEnd) {
    // Decodes everything left, so total_out then gives the whole uncompressed size.
    Byte buf[8192];
    while (Read(buf, sizeof buf) > 0) {
    }
  } else {
    throw EZDecompressionError(kInvalid);
  }
  return Int64(FZRec.total_out);
}

// The output starts at the input size plus a tenth plus 12, rounded up to a multiple of 256: 1000
// bytes in gives 1112, rounded to 1280. It grows by 256 whenever deflate fills it. Out ends
// trimmed to the compressed size, or cleared when zlib fails.
void ZCompress(const void* InBuf, Integer InBytes, std::vector<Byte>& Out, TZCompressionLevel Level) {
  const size_t in = size_t(std::max(InBytes, 0));
  Out.assign((in + in / 10 + 12 + 255) & ~size_t(255), 0);
  z_stream z{};
  z.next_in = static_cast<Bytef*>(const_cast<void*>(InBuf));
  z.avail_in = uInt(in);
  CCheck(deflateInit(&z, LevelOf(Level)));
  try {
    z.next_out = Out.data();
    z.avail_out = uInt(Out.size());
    while (CCheck(deflate(&z, Z_FINISH)) != Z_STREAM_END) {
      const size_t used = Out.size() - z.avail_out;
      Out.resize(Out.size() + 256);
      z.next_out = Out.data() + used;
      z.avail_out = uInt(Out.size() - used);
    }
  } catch (...) {
    deflateEnd(&z);
    Out.clear();
    throw;
  }
  Out.resize(z.total_out);
  CCheck(deflateEnd(&z));
}

// The output starts at OutEstimate when that is positive. Otherwise it starts at one step: the
// input size rounded up to 256, never under 256, so 300 bytes in gives 512. It grows by that step
// each time inflate fills it.
void ZDecompress(const void* InBuf, Integer InBytes, std::vector<Byte>& Out, Integer OutEstimate) {
  const size_t in = size_t(std::max(InBytes, 0));
  const size_t step = std::max<size_t>((in + 255) & ~size_t(255), 256);
  Out.assign(OutEstimate > 0 ? size_t(OutEstimate) : step, 0);
  z_stream z{};
  z.next_in = static_cast<Bytef*>(const_cast<void*>(InBuf));
  z.avail_in = uInt(in);
  DCheck(inflateInit(&z));
  try {
    z.next_out = Out.data();
    z.avail_out = uInt(Out.size());
    for (;;) {
      const int r = CheckedInflate(z, Z_NO_FLUSH);
      if (r == Z_STREAM_END) break;
      // Input used up before the end: the data are cut short.
      if (z.avail_in == 0 && z.avail_out > 0) throw EZDecompressionError(Message(Z_BUF_ERROR));
      const size_t used = Out.size() - z.avail_out;
      Out.resize(Out.size() + step);
      z.next_out = Out.data() + used;
      z.avail_out = uInt(Out.size() - used);
    }
  } catch (...) {
    inflateEnd(&z);
    Out.clear();
    throw;
  }
  Out.resize(z.total_out);
  DCheck(inflateEnd(&z));
}

// The string's bytes are compressed as they are, and the result may contain zero bytes.
String ZCompressStr(const String& S, TZCompressionLevel Level) {
  std::vector<Byte> out;
  ZCompress(S.data(), Integer(S.size()), out, Level);
  return String(out.begin(), out.end());
}

String ZDecompressStr(const String& S) {
  std::vector<Byte> out;
  ZDecompress(S.data(), Integer(S.size()), out, 0);
  return String(out.begin(), out.end());
}

// Reads the source in 32 KiB pieces until a read returns nothing, then finishes the zlib stream.
// The inner loop calls deflate again whenever it filled the whole output piece, since more output
// may be pending.
void ZCompressStream(TStream* Source, TStream* Dest, TZCompressionLevel Level) {
  constexpr Integer kPiece = 32768;
  std::vector<Byte> in(kPiece), out(kPiece);
  z_stream z{};
  CCheck(deflateInit(&z, LevelOf(Level)));
  try {
    int flush = Z_NO_FLUSH;
    do {
      const Integer n = Source->Read(in.data(), kPiece);
      z.next_in = in.data();
      z.avail_in = uInt(std::max(n, 0));
      // A read of zero or less marks the end. That pass gives deflate no input and Z_FINISH.
      flush = n <= 0 ? Z_FINISH : Z_NO_FLUSH;
      do {
        z.next_out = out.data();
        z.avail_out = kPiece;
        CCheck(deflate(&z, flush));
        Dest->WriteBuffer(out.data(), kPiece - z.avail_out);
      } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
  } catch (...) {
    deflateEnd(&z);
    throw;
  }
  deflateEnd(&z);
}

void ZDecompressStream(TStream* Source, TStream* Dest) {
  constexpr Integer kPiece = 32768;
  std::vector<Byte> in(kPiece), out(kPiece);
  z_stream z{};
  DCheck(inflateInit(&z));
  try {
    int r = Z_OK;
    while (r != Z_STREAM_END) {
      const Integer n = Source->Read(in.data(), kPiece);
      // The source ran dry before the zlib data ended, so the input is reported as cut short.
      if (n <= 0) throw EZDecompressionError(Message(Z_BUF_ERROR));
      z.next_in = in.data();
      z.avail_in = uInt(n);
      do {
        z.next_out = out.data();
        z.avail_out = kPiece;
        r = CheckedInflate(z, Z_NO_FLUSH, true);
        Dest->WriteBuffer(out.data(), kPiece - z.avail_out);
      } while (z.avail_out == 0 && r != Z_STREAM_END);
    }
  } catch (...) {
    inflateEnd(&z);
    throw;
  }
  inflateEnd(&z);
}
