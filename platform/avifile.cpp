/*
 * Reads the video stream of an AVI file and writes a one-stream AVI file. TAviReader::Open walks
 * the RIFF parts. From the first part's header list it takes the first usable video stream's size,
 * timing and bitmap format. Each movi list then becomes a table of frame chunks (offset, size,
 * format in force) without their data, and ReadFrame reads one chunk on demand. FFormats holds the
 * stream's format followed by one copy per palette change. TAviWriter writes the headers with open
 * sizes in Begin and adds frame chunks and index entries in AddFrame; Finish writes idx1, patches
 * the sizes and counts and commits through TAtomicFile.
 */
#include "platform/avifile.h"

#include <cstring>

#include "platform/atomicfile.h"
#include "platform/byteorder.h"

namespace {

// "NN" of a chunk id as a stream number, -1 when the two are not digits.
int StreamOf(Cardinal Id) {
  // The id's first two characters are its low bytes: "01dc" gives a = 0, b = 1 and stream 1, while
  // "ix00" gives -1.
  const int a = int(Id & 0xFF) - '0', b = int(Id >> 8 & 0xFF) - '0';
  return a >= 0 && a <= 9 && b >= 0 && b <= 9 ? a * 10 + b : -1;
}

// Lists nest only a few levels in real files; deeper ones are not followed.
constexpr int kMaxDepth = 8;
// Frames and palette changes taken from one file, a bound against files
// made of nothing but empty chunks.
constexpr size_t kMaxFrames = size_t(1) << 24;
// The largest bitmap format kept: header, bit masks and 256 colours.
constexpr Cardinal kMaxFormat = 40 + 12 + 1024;

}  // namespace

TAviReader::TAviReader() = default;
TAviReader::~TAviReader() = default;

// Records the reason and drops the stream and both tables, so ReadFrame refuses every index
// afterwards; it returns false so that callers can return it directly.
bool TAviReader::Fail(const String& Why) {
  FError = Why;
  FStream.reset();
  FFrames.clear();
  FFormats.clear();
  return false;
}

// Returns the reader to its unopened state; each Open starts with it, so one reader can be used
// for file after file.
void TAviReader::Close() {
  FStream.reset();
  FFrames.clear();
  FFormats.clear();
  FInfo = TAviVideoInfo();
  FVideoStream = -1;
  FError.clear();
}

// The file is shared with readers but not with writers while open; an open failure is reported
// through FError like a parse failure instead of being raised.
bool TAviReader::Open(const String& FileName) {
  std::unique_ptr<TStream> s;
  try {
    s = std::make_unique<TFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
  } catch (const Exception& e) {
    Close();
    FError = e.Message();
    return false;
  }
  return Open(std::move(s));
}

bool TAviReader::Open(std::unique_ptr<TStream> Stream) {
  Close();
  if (!Stream) return Fail("no stream");
  FStream = std::move(Stream);
  FSize = FStream->GetSize();
  Byte h[12];
  FStream->Seek(0, soBeginning);
  if (FStream->Read(h, 12) != 12 || LKGetLE32(h) != AviFourCC("RIFF") || LKGetLE32(h + 8) != AviFourCC("AVI "))
    return Fail("not an AVI file");
  // The first part, then the extension parts ("AVIX") that follow it.
  Int64 pos = 0;
  bool first = true;
  // Each part's end is its declared size clamped to the file, so a cut last part is still parsed
  // as far as it goes; a part that does not start with "RIFF" ends the walk. Parts start at even
  // offsets: one ending at 1001 puts the next at 1002.
  while (pos + 12 <= FSize) {
    FStream->Seek(pos, soBeginning);
    if (FStream->Read(h, 12) != 12 || LKGetLE32(h) != AviFourCC("RIFF")) break;
    const Int64 end = std::min<Int64>(FSize, pos + 8 + Int64(LKGetLE32(h + 4)));
    if (!ParseRiff(pos + 12, end, first)) return false;
    // The video stream must come from the first part: later parts are never searched for headers,
    // and their movi lists are scanned only once FVideoStream is set.
    if (first && FVideoStream < 0) return Fail("no video stream");
    first = false;
    pos = end + (end & 1);
  }
  if (FVideoStream < 0) return Fail("no video stream");
  return true;
}

// Walks the chunks of one RIFF part; the header list is read only in the first part, and a movi
// list is scanned only after a video stream was found, so a movi before hdrl is skipped.
bool TAviReader::ParseRiff(Int64 Start, Int64 End, bool First) {
  Int64 pos = Start;
  Byte h[12];
  while (pos + 8 <= End) {
    FStream->Seek(pos, soBeginning);
    if (FStream->Read(h, 12) < 8) break;
    const Cardinal id = LKGetLE32(h);
    const Int64 size = LKGetLE32(h + 4);
    // A chunk running past the part is still handled with its end clamped, so a cut movi list
    // yields the frames that are whole; the walk stops after it.
    const Int64 end = std::min<Int64>(End, pos + 8 + size);
    if (id == AviFourCC("LIST") && pos + 12 <= End) {
      const Cardinal type = LKGetLE32(h + 8);
      if (type == AviFourCC("hdrl") && First) {
        if (!ParseHeaderList(pos + 12, end)) return false;
      } else if (type == AviFourCC("movi") && FVideoStream >= 0) {
        ScanMovi(pos + 12, end, 0);
      }
    }
    if (pos + 8 + size > End) break;  // cut: nothing after it can be trusted
    pos = end + (end & 1);
  }
  return true;
}

// Stream numbers count the strl lists in order from 0, matching the "NN" of movi chunk ids; other
// chunks such as avih do not count. The walk stops at the first video stream with a usable format.
bool TAviReader::ParseHeaderList(Int64 Start, Int64 End) {
  Int64 pos = Start;
  int streamNo = 0;
  Byte h[12];
  while (pos + 12 <= End && FVideoStream < 0) {
    FStream->Seek(pos, soBeginning);
    if (FStream->Read(h, 12) != 12) break;
    const Int64 size = LKGetLE32(h + 4);
    const Int64 end = std::min<Int64>(End, pos + 8 + size);
    if (LKGetLE32(h) == AviFourCC("LIST") && LKGetLE32(h + 8) == AviFourCC("strl")) {
      // strh, then strf, inside the stream's list.
      Int64 p = pos + 12;
      bool video = false;
      Byte strh[56] = {};
      std::vector<Byte> strf;
      while (p + 8 <= end) {
        FStream->Seek(p, soBeginning);
        Byte c[8];
        if (FStream->Read(c, 8) != 8) break;
        const Int64 csize = LKGetLE32(c + 4);
        // A sub-chunk running past its list ends that list, so a cut strh or strf is never read.
        if (p + 8 + csize > end) break;
        if (LKGetLE32(c) == AviFourCC("strh") && csize >= 48) {
          FStream->Read(strh, Integer(std::min<Int64>(csize, 56)));
          video = LKGetLE32(strh) == AviFourCC("vids");
        } else if (LKGetLE32(c) == AviFourCC("strf") && video && csize >= 40) {
          strf.resize(size_t(std::min<Int64>(csize, kMaxFormat)));
          if (FStream->Read(strf.data(), Integer(strf.size())) != Integer(strf.size())) strf.clear();
        }
        p += 8 + csize + (csize & 1);
      }
      if (video && !strf.empty()) {
        const Cardinal hsize = LKGetLE32(strf.data());
        const Integer w = Integer(LKGetLE32(strf.data() + 4));
        const Integer hgt = Integer(LKGetLE32(strf.data() + 8));
        // INT32_MIN is refused because its negation would not fit an Integer.
        if (hsize < 40 || w <= 0 || hgt == 0 || hgt == INT32_MIN) return Fail("a video format without a size");
        FInfo.Width = w;
        // A negative height marks rows stored top first: -480 gives Height 480 with TopDown set.
        FInfo.TopDown = hgt < 0;
        FInfo.Height = hgt < 0 ? -hgt : hgt;
        FInfo.BitCount = LKGetLE16(strf.data() + 14);
        FInfo.Compression = LKGetLE32(strf.data() + 16);
        FInfo.Handler = LKGetLE32(strh + 4);
        FInfo.Scale = LKGetLE32(strh + 20);
        FInfo.Rate = LKGetLE32(strh + 24);
        FInfo.StatedLength = Integer(std::min<Cardinal>(LKGetLE32(strh + 32), INT32_MAX));
        // The header as 40 bytes, whatever the file's header size, with
        // what follows it (masks, palette).
        std::vector<Byte> format(strf.begin(), strf.begin() + 40);
        LKPutLE32(format.data(), 40);
        // Example: a 124-byte header followed by a 1024-byte palette is kept as 1076 bytes, so the
        // 952 bytes from offset 124 follow the 40; when hsize reaches the kept size nothing is
        // appended.
        if (hsize < strf.size()) format.insert(format.end(), strf.begin() + hsize, strf.end());
        FFormats.push_back(std::move(format));
        FVideoStream = streamNo;
      }
      ++streamNo;
    }
    if (pos + 8 + size > End) break;
    pos = end + (end & 1);
  }
  return true;
}

// Records each frame and palette-change chunk of the video stream in file order, descending into
// lists up to kMaxDepth. A chunk past End ends this level at once, so a cut frame is never
// recorded; the enclosing level goes on with its next chunk.
void TAviReader::ScanMovi(Int64 Start, Int64 End, int Depth) {
  Int64 pos = Start;
  Byte h[12];
  while (pos + 8 <= End && FFrames.size() < kMaxFrames) {
    FStream->Seek(pos, soBeginning);
    if (FStream->Read(h, 8) != 8) return;
    const Cardinal id = LKGetLE32(h);
    const Int64 size = LKGetLE32(h + 4);
    if (pos + 8 + size > End) return;  // the data is not all there
    if (id == AviFourCC("LIST")) {
      if (Depth < kMaxDepth && size >= 4) ScanMovi(pos + 12, pos + 8 + size, Depth + 1);
    } else if (StreamOf(id) == FVideoStream) {
      const Cardinal kind = id >> 16;
      if (kind == ('d' | 'c' << 8) || kind == ('d' | 'b' << 8)) {
        // Each frame keeps its data offset, its size (zero for a repeat of the frame before) and
        // the index of the format in force, the last one in FFormats.
        FFrames.push_back({pos + 8, Cardinal(size), Integer(FFormats.size()) - 1});
      } else if (kind == ('p' | 'c' << 8) && size >= 4 && size <= 4 + 4 * 256) {
        // A palette change: first entry, count (0: 256), flags, then red,
        // green, blue, flags per entry.
        Byte pc[4 + 1024];
        FStream->Seek(pos + 8, soBeginning);
        if (FStream->Read(pc, Integer(size)) == Integer(size)) {
          std::vector<Byte> format = FFormats.back();
          const int first = pc[0], count = pc[1] == 0 ? 256 : pc[1];
          const Cardinal have = Cardinal(format.size() > 40 ? (format.size() - 40) / 4 : 0);
          // The loop also stops at the last entry wholly inside the chunk. Example: first 250 with
          // count 10 changes entries 250 to 255 and stops at 256.
          for (int i = 0; i < count && 4 + 4 * Int64(i) + 4 <= size; ++i) {
            const Cardinal at = Cardinal(first + i);
            if (at >= 256) break;
            // Entries beyond the palette kept so far are added as zeros, growing the palette up to
            // the entry written.
            if (at >= have) format.resize(40 + 4 * size_t(at + 1), 0);
            Byte* e = format.data() + 40 + 4 * at;
            // The file's red, green, blue order becomes the bitmap palette's blue, green, red,
            // zero.
            e[0] = pc[4 + 4 * i + 2];
            e[1] = pc[4 + 4 * i + 1];
            e[2] = pc[4 + 4 * i];
            e[3] = 0;
          }
          // Each change adds a whole copy, so frames recorded before it keep their palette.
          FFormats.push_back(std::move(format));
        }
      }
    }
    pos += 8 + size + (size & 1);
  }
}

// Empty chunks are walked back to the last non-empty one, whose data and format (with its palette)
// are returned; when every chunk up to Index is empty there is nothing to show and it returns
// false.
bool TAviReader::ReadFrame(Integer Index, std::vector<Byte>& Data, std::vector<Byte>& Format) {
  if (!FStream || Index < 0 || Index >= FrameCount()) return false;
  // An empty chunk shows the frame before it again.
  Integer i = Index;
  while (i >= 0 && FFrames[size_t(i)].Size == 0) --i;
  if (i < 0) return false;
  const TFrame& f = FFrames[size_t(i)];
  // A chunk may declare up to 4 GiB, so a failed allocation returns false instead of raising.
  try {
    Data.resize(f.Size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  FStream->Seek(f.Offset, soBeginning);
  if (FStream->Read(Data.data(), Integer(f.Size)) != Integer(f.Size)) return false;
  Format = FFormats[size_t(f.Palette)];
  return true;
}

// ---------------------------------------------------------------------------

class TAviWriter::TImpl {
 public:
  explicit TImpl(const String& FileName) : File(FileName) {}
  // Made by the constructor, so the new file exists from construction; it replaces the target only
  // in Finish, and destroying the writer without Finish removes it.
  TAtomicFile File;
  Integer Width = 0, Height = 0;
  Cardinal Rate = 0, Scale = 1, Handler = 0;
  std::vector<Byte> Format;
  std::vector<Byte> Palette;  // in force
  Int64 MoviStart = 0;        // of the "movi" code
  // The largest frame chunk so far, patched into both headers as the suggested buffer size.
  Cardinal Largest = 0;
  // Where the avih and strh data start, for Finish to patch.
  Int64 AvihAt = 0, StrhAt = 0;
};

TAviWriter::TAviWriter(const String& FileName) : FImpl(std::make_unique<TImpl>(FileName)) {}
TAviWriter::~TAviWriter() = default;

namespace {

void W32(TStream& S, Cardinal V) {
  Byte b[4];
  LKPutLE32(b, V);
  S.WriteBuffer(b, 4);
}
void WCode(TStream& S, const char (&C)[5]) { W32(S, AviFourCC(C)); }
// A list's head: "LIST", its size, its type.
void ListHead(TStream& S, Cardinal Size, const char (&Type)[5]) {
  WCode(S, "LIST");
  W32(S, Size);
  WCode(S, Type);
}

}  // namespace

void TAviWriter::Begin(Integer Width, Integer Height, Cardinal Rate, Cardinal Scale, Cardinal Handler,
                       const std::vector<Byte>& Format) {
  TImpl& m = *FImpl;
  m.Width = Width;
  m.Height = Height;
  m.Rate = Rate;
  // A scale of 0 would leave Rate / Scale undefined, so it becomes 1.
  m.Scale = Scale ? Scale : 1;
  m.Handler = Handler;
  m.Format = Format;
  // The palette in force starts as the colour table after the 40-byte header, so AddFrame writes a
  // change only when a frame brings another.
  if (Format.size() > 40) m.Palette.assign(Format.begin() + 40, Format.end());
  TStream& s = *m.File.Stream();
  const Cardinal strf = Cardinal(Format.size());
  // List sizes count the type code and the chunks inside with heads and padding: a 40-byte format
  // gives strl = 4 + 64 + 48 = 116 and hdrl = 4 + 64 + 124 = 192.
  const Cardinal strl = 4 + (8 + 56) + (8 + strf + (strf & 1));
  const Cardinal hdrl = 4 + (8 + 56) + (8 + strl);
  WCode(s, "RIFF");
  W32(s, 0);  // patched by Finish
  WCode(s, "AVI ");
  ListHead(s, hdrl, "hdrl");
  WCode(s, "avih");
  W32(s, 56);
  m.AvihAt = s.Position();
  Byte avih[56] = {};
  // Microseconds per frame: Rate 25 with Scale 1 gives 40000; 0 when no rate is given.
  LKPutLE32(avih, Rate ? Cardinal(UInt64(1000000) * m.Scale / Rate) : 0);
  LKPutLE32(avih + 12, 0x10);  // has an index
  LKPutLE32(avih + 24, 1);     // streams
  // The frame count at 16 and the largest chunk at 28 stay zero here until Finish patches them.
  LKPutLE32(avih + 32, Cardinal(Width));
  LKPutLE32(avih + 36, Cardinal(Height));
  s.WriteBuffer(avih, 56);
  ListHead(s, strl, "strl");
  WCode(s, "strh");
  W32(s, 56);
  m.StrhAt = s.Position();
  Byte strh[56] = {};
  LKPutLE32(strh, AviFourCC("vids"));
  LKPutLE32(strh + 4, Handler);
  // The frame rate is Rate / Scale; the length at 32 and the buffer size at 36 are patched by
  // Finish.
  LKPutLE32(strh + 20, m.Scale);
  LKPutLE32(strh + 24, Rate);
  LKPutLE32(strh + 40, 0xFFFFFFFFu);  // quality: the default
  LKPutLE16(strh + 52, Word(Width));
  LKPutLE16(strh + 54, Word(Height));
  s.WriteBuffer(strh, 56);
  WCode(s, "strf");
  W32(s, strf);
  s.WriteBuffer(Format.data(), Integer(strf));
  if (strf & 1) s.WriteBuffer("\0", 1);
  ListHead(s, 0, "movi");  // the size is patched by Finish
  // The position of the "movi" code: idx1 offsets are measured from it, and the list's size lies 4
  // bytes before it.
  m.MoviStart = s.Position() - 4;
}

// Appends one frame chunk, preceded by a palette change when Palette is a 1024-byte table other
// than the one in force, with an idx1 entry for each chunk. Returns false, writing nothing, when
// the file would pass the 32-bit RIFF size.
bool TAviWriter::AddFrame(const Byte* Data, Cardinal Size, bool Compressed, const std::vector<Byte>* Palette) {
  TImpl& m = *FImpl;
  TStream& s = *m.File.Stream();
  // Room for this chunk, a palette change and the index within one part.
  if (s.Position() + Int64(Size) + 2048 + Int64(FIndex.size()) + 32 > Int64(0xFFFFFFF0u)) return false;
  // Each idx1 entry is 16 bytes: chunk id, flags, the chunk head's offset from the movi code, and
  // the data length.
  auto index = [&](Cardinal Id, Cardinal Flags, Int64 At, Cardinal Len) {
    Byte e[16];
    LKPutLE32(e, Id);
    LKPutLE32(e + 4, Flags);
    LKPutLE32(e + 8, Cardinal(At - m.MoviStart));
    LKPutLE32(e + 12, Len);
    FIndex.insert(FIndex.end(), e, e + 16);
  };
  if (Palette && Palette->size() == 1024 && *Palette != m.Palette) {
    const Int64 at = s.Position();
    WCode(s, "00pc");
    W32(s, 4 + 1024);
    Byte pc[4 + 1024] = {};  // from entry 0, 256 entries
    // The palette arrives as blue, green, red, zero per entry and is written as red, green, blue
    // with zero flags; the zeroed head reads as count 256.
    for (int i = 0; i < 256; ++i) {
      pc[4 + 4 * i] = (*Palette)[4 * i + 2];
      pc[4 + 4 * i + 1] = (*Palette)[4 * i + 1];
      pc[4 + 4 * i + 2] = (*Palette)[4 * i];
    }
    s.WriteBuffer(pc, sizeof pc);
    index(AviFourCC("00pc"), 0x100, at, 4 + 1024);  // no time of its own
    m.Palette = *Palette;
  }
  const Cardinal id = Compressed ? AviFourCC("00dc") : AviFourCC("00db");
  const Int64 at = s.Position();
  W32(s, id);
  W32(s, Size);
  // A zero size writes an empty chunk, which ReadFrame shows as the frame before it.
  if (Size) s.WriteBuffer(Data, Integer(Size));
  if (Size & 1) s.WriteBuffer("\0", 1);
  index(id, 0x10, at, Size);  // every frame stands alone: a key frame
  if (Size > m.Largest) m.Largest = Size;
  return true;
}

// Frames are the index entries flagged 0x10, palette changes carrying only 0x100. Finish must be
// the last call: after Commit the new file has no stream, and Commit's failures are raised from
// here.
void TAviWriter::Finish() {
  TImpl& m = *FImpl;
  TStream& s = *m.File.Stream();
  const Int64 moviEnd = s.Position();
  Cardinal frames = 0;
  for (size_t i = 0; i < FIndex.size(); i += 16)
    if (LKGetLE32(FIndex.data() + i + 4) & 0x10) ++frames;
  WCode(s, "idx1");
  W32(s, Cardinal(FIndex.size()));
  if (!FIndex.empty()) s.WriteBuffer(FIndex.data(), Integer(FIndex.size()));
  const Int64 end = s.Position();
  s.Seek(4, soBeginning);
  // The RIFF size counts everything after its own 8-byte head.
  W32(s, Cardinal(end - 8));
  s.Seek(m.MoviStart - 4, soBeginning);
  // The movi size runs from its type code to the end of the last chunk, leaving out idx1.
  W32(s, Cardinal(moviEnd - m.MoviStart));
  s.Seek(m.AvihAt + 16, soBeginning);
  W32(s, frames);
  s.Seek(m.AvihAt + 28, soBeginning);
  W32(s, m.Largest);
  s.Seek(m.StrhAt + 32, soBeginning);
  W32(s, frames);
  W32(s, m.Largest);
  s.Seek(end, soBeginning);
  m.File.Commit();
}
