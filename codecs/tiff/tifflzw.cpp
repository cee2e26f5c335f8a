// TIFF LZW coder. The decoder keeps its string table as (prefix code, last
// byte, length) triples and writes each string backwards into a growing
// output buffer, so no entry needs an allocation of its own; the encoder
// finds (prefix, byte) pairs in an open-addressing hash table of 64 KB kept
// under a quarter full, so a lookup rarely probes more than once.
#include "codecs/tiff/tifflzw.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "io/lkparams.h"
#include "platform/byteorder.h"

namespace {

constexpr int kClear = 256;
constexpr int kEnd = 257;
constexpr int kFirstFree = 258;
constexpr int kTableSize = 4097;
// Codes are at most 12 bits, so a table that fills up without a clear code
// can still be read from; writers that clear late add entries past the last
// code, 4095, which no code can name. The table counts up to 1024 of those
// before the stream is taken as broken.
constexpr int kTableLimit = 4095 + 1024;

struct TIFFLZWDecoderState {
  const Byte* Input = nullptr;
  Int64 InputBits = 0;     // bits of input data
  Int64 BitPos = 0;        // next bit to read
  int Width = 9;           // current code width
  int Prev = -1;           // previous code, -1 right after creation or a clear
  int Next = kFirstFree;   // next free code
  bool Ended = false;      // end code or end of data met
  bool Error = false;
  bool Compat = false;     // the old form: codes least significant bit first, widths grow one code later
  size_t RowLen = 0;
  size_t Start = 0;        // first byte of Buffer not handed out yet
  size_t Fill_ = 0;        // bytes of Buffer in use; the rest is room
  size_t Base = 0;         // bytes dropped from the front of Buffer so far
  std::vector<Byte> Buffer;
  // String table: entries 0..255 stand for themselves. Prefix and last byte
  // sit together, as a string is walked through both.
  struct TLink {
    int Prefix;
    Byte Last;
  };
  std::vector<TLink> Links;
  std::vector<int> Length;
  std::vector<Byte> First;
  // Where each code's string was last written, counted from the start of
  // the output: a string still in Buffer is copied from there instead of
  // walked through its prefixes.
  std::vector<size_t> At;
  size_t LastAt = 0;  // where the last string was written

  TIFFLZWDecoderState() : Links(kTableSize), Length(kTableSize), First(kTableSize), At(kTableSize, 0) {
    for (int i = 0; i < 256; ++i) {
      Links[i] = {-1, static_cast<Byte>(i)};
      Length[i] = 1;
      First[i] = static_cast<Byte>(i);
    }
  }

  // Room for N more bytes; the buffer grows without touching what it holds.
  Byte* Room(size_t N) {
    if (Fill_ + N > Buffer.size()) Buffer.resize(std::max(Buffer.size() * 2, Fill_ + N + 4096));
    return Buffer.data() + Fill_;
  }

  // Decodes until the buffer holds one row past Start or the data ends. The
  // state the loop works on is held in locals: the output is written
  // through byte pointers, which would otherwise make the compiler reload
  // every field after each byte.
  void Fill() {
    if (Compat) FillCodes<true>();
    else FillCodes<false>();
  }

  template <bool Old>
  void FillCodes() {
    if (Ended || Error || Fill_ - Start >= RowLen) return;
    // Room for the row and the longest string that can pass its end, so
    // nothing grows inside the loop.
    const size_t want = Start + RowLen;
    if (Buffer.size() < want + kTableSize) Buffer.resize(std::max(Buffer.size() * 2, want + kTableSize));
    Byte* const buf = Buffer.data();
    const Byte* const in = Input;
    const Int64 inBits = InputBits;
    const size_t inBytes = static_cast<size_t>((InputBits + 7) >> 3);
    TLink* const links = Links.data();
    int* const length = Length.data();
    Byte* const first = First.data();
    size_t* const at = At.data();
    const size_t base = Base;
    Int64 bitPos = BitPos;
    int width = Width, prev = Prev, next = Next;
    size_t fill = Fill_, lastAt = LastAt;
    bool ended = false, error = false;

    // The next code, or -1 when the data holds no whole code any more.
    auto readCode = [&]() -> int {
      if (bitPos + width > inBits) return -1;
      const size_t byte = static_cast<size_t>(bitPos >> 3);
      DWORD w;
      if (byte + 4 <= inBytes) {
        w = Old ? LKGetLE32(in + byte) : LKGetBE32(in + byte);
      } else {
        w = 0;
        for (size_t i = 0; i < 4; ++i) {
          const DWORD b = byte + i < inBytes ? in[byte + i] : 0;
          w = Old ? w | b << (8 * i) : (w << 8) | b;
        }
      }
      const int shift = static_cast<int>(bitPos & 7);
      bitPos += width;
      if (Old) return static_cast<int>((w >> shift) & ((1u << width) - 1));
      return static_cast<int>((w << shift) >> (32 - width));
    };
    // Writes Code's string at the end of the output.
    auto output = [&](int Code) {
      Byte* out = buf + fill;
      lastAt = base + fill;
      if (Code < 256) {
        *out = static_cast<Byte>(Code);
        ++fill;
        return;
      }
      const size_t len = static_cast<size_t>(length[Code]);
      const size_t from = at[static_cast<size_t>(Code)];
      fill += len;
      if (Code >= kFirstFree && from >= base) {
        // Forward, byte by byte where the copy overlaps its source (a code
        // made from the string just before it ends where it begins).
        const Byte* src = buf + (from - base);
        if (src + len <= out) {
          if (len <= 16) {
            // Most strings are short: two fixed moves instead of a call.
            // Both loads come before the stores, and the bytes past the
            // string land in the room the buffer keeps beyond the row.
            std::uint64_t a, b;
            std::memcpy(&a, src, 8);
            std::memcpy(&b, src + 8, 8);
            std::memcpy(out, &a, 8);
            std::memcpy(out + 8, &b, 8);
          } else {
            std::memcpy(out, src, len);
          }
        } else {
          for (size_t i = 0; i < len; ++i) out[i] = src[i];
        }
        return;
      }
      Byte* p = out + len;
      for (int c = Code; c >= 0; c = links[c].Prefix) *--p = links[c].Last;
    };
    // Adds PrefixCode's string and C, PrefixCode's string being the one
    // written at PrefixAt: the new string is the previous one and the
    // first byte written after it, so it sits where the previous one was
    // written.
    auto add = [&](int PrefixCode, Byte C, size_t PrefixAt) {
      if (PrefixCode < 0 || PrefixCode >= next || next >= kTableLimit) {
        error = true;
        return;
      }
      if (next >= kTableSize - 1) {  // past the last code: counted, not kept
        ++next;
        return;
      }
      links[next] = {PrefixCode, C};
      at[static_cast<size_t>(next)] = PrefixAt;
      first[next] = first[PrefixCode];
      length[next] = length[PrefixCode] + 1;
      ++next;
      constexpr int early = Old ? 0 : 1;
      if (next == 512 - early) width = 10;
      else if (next == 1024 - early) width = 11;
      else if (next == 2048 - early) width = 12;
    };

    while (fill < want) {
      int code = readCode();
      if (code < 0 || code == kEnd) {
        ended = true;
        break;
      }
      if (code == kClear) {
        next = kFirstFree;
        width = 9;
        code = readCode();
        if (code < 0 || code == kEnd) {
          ended = true;
          break;
        }
        if (code >= 256) {  // a clear code followed by a code not in the table
          error = true;
          break;
        }
        output(code);
        prev = code;
        continue;
      }
      if (prev < 0) {
        if (code >= 256) {
          error = true;
          break;
        }
        output(code);
        prev = code;
        continue;
      }
      if (code < next) {
        const size_t prevAt = lastAt;
        output(code);
        add(prev, first[code], prevAt);
      } else if (code == next) {
        add(prev, first[prev], lastAt);
        if (!error) output(code);
      } else {
        error = true;
      }
      prev = code;
      if (error) break;
    }
    BitPos = bitPos;
    Width = width;
    Prev = prev;
    Next = next;
    Fill_ = fill;
    LastAt = lastAt;
    Ended = ended;
    Error = error;
  }
};

Byte* Decode(TIFFLZWDecoderState& S) {
  // Bytes beyond the previous row move to the front.
  if (S.Start > 0) {
    if (S.Fill_ > S.Start) std::memmove(S.Buffer.data(), S.Buffer.data() + S.Start, S.Fill_ - S.Start);
    S.Base += std::min(S.Start, S.Fill_);
    S.Fill_ -= std::min(S.Start, S.Fill_);
    S.Start = 0;
  }
  if (S.Ended && S.Fill_ == 0) return nullptr;
  S.Fill();
  if (S.Error || S.Fill_ == 0) return nullptr;
  if (S.Fill_ < S.RowLen) {  // a short last row, padded with zeros
    std::memset(S.Room(S.RowLen - S.Fill_), 0, S.RowLen - S.Fill_);
    S.Fill_ = S.RowLen;
  }
  S.Start = S.RowLen;
  return S.Buffer.data();
}

struct TIFFLZWEncoderState {
  // At most 4094 - 258 pairs live in the table between clears: 16384 slots
  // keep it under a quarter full, so a pair not in the table (half the
  // lookups on photographs) mostly meets a free slot at once; at four bytes
  // a slot the table stays near the first-level cache.
  static constexpr int kHashBits = 14;
  static constexpr int kHashSize = 1 << kHashBits;
  // A slot holds key << 12 | code (the key is byte << 12 | prefix, 20 bits);
  // all ones, which no pair makes (4095 is never a code), marks it free.
  static constexpr DWORD kFree = 0xFFFFFFFFu;
  static constexpr size_t kOutSize = 16384;
  TStream* Stream = nullptr;
  std::uint64_t Acc = 0;  // pending bits, the first in the top bit
  int AccBits = 0;
  int Width = 9;
  int MaxCode = 511;
  int Next = kFirstFree;
  int Prefix = 0;
  size_t OutFill = 0;
  DWORD Slots[kHashSize];
  Byte Out[kOutSize];

  void ClearHash() { std::fill(std::begin(Slots), std::end(Slots), kFree); }

  // Key is byte << 12 | prefix (20 bits); the multiplication spreads the
  // neighbouring keys one stretch of data makes over the whole table.
  static DWORD SlotOf(DWORD Key) { return (Key * 0x9E3779B1u) >> (32 - kHashBits); }

  void Flush() {
    if (OutFill > 0) Stream->Write(Out, static_cast<Integer>(OutFill));
    OutFill = 0;
  }

  // Appends Code at the current width; then the width grows when the next
  // free code has reached the largest code of this width (not after the
  // clear code, which brings it back to 9 bits).
  void WriteCode(int Code, bool Clear) {
    Acc |= std::uint64_t(Code) << (64 - AccBits - Width);
    AccBits += Width;
    while (AccBits >= 8) {
      Out[OutFill++] = static_cast<Byte>(Acc >> 56);
      Acc <<= 8;
      AccBits -= 8;
    }
    if (OutFill > kOutSize - 8) Flush();
    if (Clear) {
      Width = 9;
      MaxCode = 511;
    } else if (Next >= MaxCode && Width < 12) {
      ++Width;
      MaxCode = (1 << Width) - 1;
    }
  }

  void Encode(const Byte* Row, Integer Length, Integer From) {
    // The prefix lives in a register through the loop: each step depends on
    // the one before, so a round trip through memory would add to every byte.
    int prefix = Prefix;
    for (Integer i = From; i < Length; ++i) {
      const DWORD key = (DWORD(Row[i]) << 12) | DWORD(prefix);
      DWORD slot = SlotOf(key);
      DWORD e = Slots[slot];
      while ((e >> 12) != key && e != kFree) {
        slot = (slot + 1) & (kHashSize - 1);
        e = Slots[slot];
      }
      if (e != kFree) {
        prefix = static_cast<int>(e & 0xFFF);
        continue;
      }
      WriteCode(prefix, false);
      prefix = Row[i];
      if (Next > 4093) {
        ClearHash();
        Next = kFirstFree;
        WriteCode(kClear, true);
      } else {
        Slots[slot] = key << 12 | DWORD(Next++);
      }
    }
    Prefix = prefix;
  }

  void Close() {
    WriteCode(Prefix, false);
    WriteCode(kEnd, false);
    if (AccBits > 0) Out[OutFill++] = static_cast<Byte>(Acc >> 56);
    AccBits = 0;
    Flush();
  }
};

}  // namespace

Byte* TIFFLZWDecompress(const Byte* Input, Integer InputLen, Integer RowLen, std::intptr_t& State) {
  auto* s = reinterpret_cast<TIFFLZWDecoderState*>(State);
  if (!Input) {
    delete s;
    State = 0;
    return nullptr;
  }
  if (!s) {
    if (RowLen <= 0 || InputLen < 0) return nullptr;
    s = new TIFFLZWDecoderState;
    s->Input = Input;
    s->InputBits = Int64{InputLen} * 8;
    s->RowLen = static_cast<size_t>(RowLen);
    // The old form starts with the clear code too, its low bits first.
    s->Compat = InputLen >= 2 && Input[0] == 0 && (Input[1] & 1);
    s->Buffer.resize(s->RowLen * 2 + 4096);
    State = reinterpret_cast<std::intptr_t>(s);
  }
  return Decode(*s);
}

void TIFFLZWCompress(const Byte* Row, Integer Length, TStream* Output, std::intptr_t& State) {
  auto* s = reinterpret_cast<TIFFLZWEncoderState*>(State);
  if (!Row) {
    if (s) {
      s->Close();
      delete s;
    }
    State = 0;
    return;
  }
  if (Length <= 0) return;
  Integer from = 0;
  if (!s) {
    s = new TIFFLZWEncoderState;
    s->Stream = Output;
    s->ClearHash();
    s->Prefix = Row[0];
    s->WriteCode(kClear, false);
    from = 1;
    State = reinterpret_cast<std::intptr_t>(s);
  }
  s->Encode(Row, Length, from);
}

namespace {
// The library's coders are the default hooks every new parameter record
// copies.
struct TInstallTIFFLZW {
  TInstallTIFFLZW() {
    if (!DefTIFF_LZWDECOMPFUNC) DefTIFF_LZWDECOMPFUNC = TIFFLZWDecompress;
    if (!DefTIFF_LZWCOMPFUNC) DefTIFF_LZWCOMPFUNC = TIFFLZWCompress;
  }
} gInstallTIFFLZW;
}  // namespace
