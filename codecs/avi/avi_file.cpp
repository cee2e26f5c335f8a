#include "codecs/avi/avi_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/atomicfile.h"

namespace {

// "NN" of a chunk id as a stream number, -1 when the two are not digits.
int StreamOf(Cardinal Id) {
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
// A copy of the format is kept after this many palette changes: a frame's
// format is rebuilt from the copy before it by at most this many changes.
constexpr size_t kCheckpoint = 64;

// A read-only view of the file that serves the index's small reads (chunk
// heads, palette changes, formats) from a window of the file loaded once,
// instead of a seek and a read of the file for each: a file of a million
// small chunks is scanned in a few hundred reads. Reads larger than a
// quarter of the window (frames) go to the file directly, so a frame is
// never held twice.
class TAviWindowStream : public TStream {
 public:
  // Starts where the source stands, as a reader over the source would.
  explicit TAviWindowStream(TStream* Source)
      : FSource(Source), FSize(Source->GetSize()), FPos(Source->Position()) {}
  explicit TAviWindowStream(std::unique_ptr<TStream> Source) : TAviWindowStream(Source.get()) {
    FOwnedSource = std::move(Source);
  }

  Integer Read(void* Buffer, Integer Count) override {
    if (Count <= 0 || FPos >= FSize) return 0;
    if (Count > kWindow / 4) {
      if (FSource->Seek(FPos, soBeginning) != FPos) return 0;
      const Integer got = FSource->Read(Buffer, Count);
      if (got > 0) FPos += got;
      return got;
    }
    if (FPos < FAt || FPos + Count > FAt + Int64(FFill)) Load();
    const Integer n = Integer(std::min<Int64>(Count, FAt + Int64(FFill) - FPos));
    if (n <= 0) return 0;
    std::memcpy(Buffer, FWindow.data() + (FPos - FAt), size_t(n));
    FPos += n;
    return n;
  }
  Integer Write(const void*, Integer) override { return 0; }
  Int64 Seek(Int64 Offset, TSeekOrigin Origin) override {
    Int64 to = FPos;
    if (Origin == soBeginning) to = Offset;
    else if (Origin == soCurrent) to = FPos + Offset;
    else if (Origin == soEnd) to = FSize + Offset;
    if (to < 0) return -1;
    FPos = to;
    return FPos;
  }
  Int64 GetSize() override { return FSize; }

 private:
  static constexpr Integer kWindow = 64 * 1024;

  // Loads the window at the position (fewer bytes near the end).
  void Load() {
    FWindow.resize(size_t(kWindow));
    FAt = FPos;
    FFill = 0;
    if (FSource->Seek(FAt, soBeginning) != FAt) return;
    while (FFill < kWindow) {
      const Integer got = FSource->Read(FWindow.data() + FFill, kWindow - FFill);
      if (got <= 0) break;
      FFill += got;
    }
  }

  TStream* FSource;
  Int64 FSize;
  Int64 FPos;
  std::unique_ptr<TStream> FOwnedSource;
  std::vector<Byte> FWindow;
  Int64 FAt = 0;
  Integer FFill = 0;
};

}  // namespace

TAviReader::TAviReader() = default;
TAviReader::~TAviReader() = default;

bool TAviReader::Fail(const String& Why) {
  const String why = Why;
  Close();
  FError = why;
  return false;
}

void TAviReader::Close() {
  FReader.reset();
  FOwned.reset();
  FCoded.clear();
  FCoded.shrink_to_fit();
  FRuns.clear();
  FRuns.shrink_to_fit();
  FCount = 0;
  FChanges.clear();
  FChanges.shrink_to_fit();
  FCheckpoints.clear();
  FRunning.clear();
  FCached.clear();
  FCachedAt = -1;
  FInfo = TAviVideoInfo();
  FVideoStream = -1;
  FTooDeep = FCut = false;
  FError.clear();
}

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
  Stream->Seek(0, soBeginning);
  FOwned = std::make_unique<TAviWindowStream>(std::move(Stream));
  FReader = std::make_unique<TLKByteReader>(*FOwned);
  return Start(FReader->Size());
}

bool TAviReader::Open(TStream& Stream) {
  Close();
  FOwned = std::make_unique<TAviWindowStream>(&Stream);
  FReader = std::make_unique<TLKByteReader>(*FOwned);
  return Start(FReader->Size());
}

bool TAviReader::Start(Int64 Size) {
  FSize = Size;
  TLKByteReader& r = *FReader;
  if (r.U32LEAt(0) != AviFourCC("RIFF") || r.U32LEAt(8) != AviFourCC("AVI ") || !r.Ok())
    return Fail("not an AVI file");
  // The first part, then the extension parts ("AVIX") that follow it.
  Int64 pos = 0;
  bool first = true;
  while (pos + 12 <= FSize) {
    if (r.U32LEAt(pos) != AviFourCC("RIFF")) break;
    const Int64 stated = pos + 8 + Int64(r.U32LEAt(pos + 4));
    if (stated > FSize) FCut = true;
    const Int64 end = std::min<Int64>(FSize, stated);
    if (!ParseRiff(pos + 12, end, first)) return false;
    if (first && FVideoStream < 0) return Fail("no video stream");
    first = false;
    pos = end + (end & 1);
  }
  if (FVideoStream < 0) return Fail("no video stream");
  FRunning.clear();
  FRunning.shrink_to_fit();
  return true;
}

bool TAviReader::ParseRiff(Int64 Start, Int64 End, bool First) {
  TLKByteReader& r = *FReader;
  Int64 pos = Start;
  while (pos + 8 <= End) {
    const Cardinal id = r.U32LEAt(pos);
    const Int64 size = r.U32LEAt(pos + 4);
    const Int64 end = std::min<Int64>(End, pos + 8 + size);
    if (id == AviFourCC("LIST") && pos + 12 <= End) {
      const Cardinal type = r.U32LEAt(pos + 8);
      if (type == AviFourCC("hdrl") && First) {
        if (!ParseHeaderList(pos + 12, end)) return false;
      } else if (type == AviFourCC("movi") && FVideoStream >= 0) {
        ScanMovi(pos + 12, end, 0);
      }
    }
    if (pos + 8 + size > End) {  // cut: nothing after it can be trusted
      FCut = true;
      break;
    }
    pos = end + (end & 1);
  }
  return true;
}

bool TAviReader::ParseHeaderList(Int64 Start, Int64 End) {
  TLKByteReader& r = *FReader;
  Int64 pos = Start;
  int streamNo = 0;
  while (pos + 12 <= End && FVideoStream < 0) {
    const Int64 size = r.U32LEAt(pos + 4);
    const Int64 end = std::min<Int64>(End, pos + 8 + size);
    if (r.U32LEAt(pos) == AviFourCC("LIST") && r.U32LEAt(pos + 8) == AviFourCC("strl")) {
      // strh, then strf, inside the stream's list.
      Int64 p = pos + 12;
      bool video = false;
      Byte strh[56] = {};
      std::vector<Byte> strf;
      while (p + 8 <= end) {
        const Cardinal cid = r.U32LEAt(p);
        const Int64 csize = r.U32LEAt(p + 4);
        if (p + 8 + csize > end) break;
        if (cid == AviFourCC("strh") && csize >= 48) {
          std::memset(strh, 0, sizeof strh);
          r.PeekAt(p + 8, strh, size_t(std::min<Int64>(csize, 56)));
          video = LKGetLE32(strh) == AviFourCC("vids");
        } else if (cid == AviFourCC("strf") && video && csize >= 40) {
          strf.resize(size_t(std::min<Int64>(csize, kMaxFormat)));
          if (!r.PeekAt(p + 8, strf.data(), strf.size())) strf.clear();
        }
        p += 8 + csize + (csize & 1);
      }
      if (video && !strf.empty()) {
        const Cardinal hsize = LKGetLE32(strf.data());
        const Integer w = Integer(LKGetLE32(strf.data() + 4));
        const Integer hgt = Integer(LKGetLE32(strf.data() + 8));
        if (hsize < 40 || w <= 0 || hgt == 0 || hgt == INT32_MIN) return Fail("a video format without a size");
        FInfo.Width = w;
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
        if (hsize < strf.size()) format.insert(format.end(), strf.begin() + hsize, strf.end());
        FRunning = format;
        FCheckpoints.push_back(std::move(format));
        FVideoStream = streamNo;
      }
      ++streamNo;
    }
    if (pos + 8 + size > End) break;
    pos = end + (end & 1);
  }
  return true;
}

// A palette change: first entry, count (0: 256), flags, then red, green,
// blue, flags per entry, applied to a format (header and palette).
bool TAviReader::ApplyChange(const TPaletteChange& Change, std::vector<Byte>& Format) {
  Byte pc[4 + 1024];
  if (!FReader->PeekAt(Change.Offset, pc, Change.Size)) return false;
  const int first = pc[0], count = pc[1] == 0 ? 256 : pc[1];
  const Cardinal have = Cardinal(Format.size() > 40 ? (Format.size() - 40) / 4 : 0);
  for (int i = 0; i < count && 4 + 4 * Int64(i) + 4 <= Int64(Change.Size); ++i) {
    const Cardinal at = Cardinal(first + i);
    if (at >= 256) break;
    if (at >= have && 40 + 4 * size_t(at + 1) > Format.size()) Format.resize(40 + 4 * size_t(at + 1), 0);
    Byte* e = Format.data() + 40 + 4 * at;
    e[0] = pc[4 + 4 * i + 2];
    e[1] = pc[4 + 4 * i + 1];
    e[2] = pc[4 + 4 * i];
    e[3] = 0;
  }
  return true;
}

void TAviReader::ScanMovi(Int64 Start, Int64 End, int Depth) {
  TLKByteReader& r = *FReader;
  Int64 pos = Start;
  while (pos + 8 <= End && size_t(FCount) + FChanges.size() < kMaxFrames) {
    Byte h[8];
    if (!r.PeekAt(pos, h, 8)) return;
    const Cardinal id = LKGetLE32(h);
    const Int64 size = LKGetLE32(h + 4);
    if (pos + 8 + size > End) {  // the data is not all there
      FCut = true;
      return;
    }
    if (id == AviFourCC("LIST")) {
      if (Depth >= kMaxDepth)
        FTooDeep = true;
      else if (size >= 4)
        ScanMovi(pos + 12, pos + 8 + size, Depth + 1);
    } else if (StreamOf(id) == FVideoStream) {
      const Cardinal kind = id >> 16;
      if (kind == ('d' | 'c' << 8) || kind == ('d' | 'b' << 8)) {
        if (size > 0) {
          FRuns.push_back({FCount, Integer(FCoded.size())});
          FCoded.push_back({pos + 8, Cardinal(size), Integer(FChanges.size())});
        } else if (FRuns.empty()) {
          FRuns.push_back({FCount, -1});
        }
        // An empty chunk shows the frame before it again: the run goes on.
        ++FCount;
      } else if (kind == ('p' | 'c' << 8) && size >= 4 && size <= 4 + 4 * 256) {
        const TPaletteChange change{pos + 8, Cardinal(size)};
        if (ApplyChange(change, FRunning)) {
          FChanges.push_back(change);
          if (FChanges.size() % kCheckpoint == 0) FCheckpoints.push_back(FRunning);
        }
      }
    }
    pos += 8 + size + (size & 1);
  }
}

bool TAviReader::FormatAt(Integer Changes, std::vector<Byte>& Format) {
  const size_t n = size_t(Changes);
  const size_t c = std::min(n / kCheckpoint, FCheckpoints.size() - 1);
  size_t from = c * kCheckpoint;
  if (FCachedAt >= 0 && size_t(FCachedAt) <= n && size_t(FCachedAt) >= from) {
    from = size_t(FCachedAt);
  } else {
    FCached = FCheckpoints[c];
  }
  for (size_t i = from; i < n && i < FChanges.size(); ++i)
    if (!ApplyChange(FChanges[i], FCached)) return false;
  FCachedAt = Changes;
  Format = FCached;
  return true;
}

String TAviReader::NoFrameReason() const {
  if (!FCoded.empty()) return String();
  if (FTooDeep) return "its frames lie in lists nested deeper than " + std::to_string(kMaxDepth) + " levels";
  if (FCut) return "the file is cut before its first complete frame";
  return "it holds no frame";
}

const TAviReader::TRun* TAviReader::RunOf(Integer Index) const {
  if (Index < 0 || Index >= FCount || FRuns.empty()) return nullptr;
  auto it = std::upper_bound(FRuns.begin(), FRuns.end(), Index,
                             [](Integer I, const TRun& R) { return I < R.First; });
  if (it == FRuns.begin()) return nullptr;
  const TRun& run = *(it - 1);
  return run.Coded >= 0 ? &run : nullptr;
}

Integer TAviReader::PictureOf(Integer Index) const {
  const TRun* run = RunOf(Index);
  return run ? run->First : -1;
}

bool TAviReader::ReadFrame(Integer Index, std::vector<Byte>& Data, std::vector<Byte>& Format) {
  const TRun* run = FReader ? RunOf(Index) : nullptr;
  if (!run) return false;
  const TCoded& f = FCoded[size_t(run->Coded)];
  try {
    Data.resize(f.Size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!FReader->PeekAt(f.Offset, Data.data(), f.Size)) return false;
  return FormatAt(f.Palette, Format);
}

// ---------------------------------------------------------------------------

class TAviWriter::TImpl {
 public:
  explicit TImpl(const String& FileName) : File(FileName) {}
  TAtomicFile File;
  Integer Width = 0, Height = 0;
  Cardinal Rate = 0, Scale = 1, Handler = 0;
  std::vector<Byte> Format;
  std::vector<Byte> Palette;  // in force
  Int64 MoviStart = 0;        // of the "movi" code
  Cardinal Largest = 0;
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
  m.Scale = Scale ? Scale : 1;
  m.Handler = Handler;
  m.Format = Format;
  if (Format.size() > 40) m.Palette.assign(Format.begin() + 40, Format.end());
  TStream& s = *m.File.Stream();
  const Cardinal strf = Cardinal(Format.size());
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
  LKPutLE32(avih, Rate ? Cardinal(UInt64(1000000) * m.Scale / Rate) : 0);
  LKPutLE32(avih + 12, 0x10);  // has an index
  LKPutLE32(avih + 24, 1);     // streams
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
  m.MoviStart = s.Position() - 4;
}

bool TAviWriter::AddFrame(const Byte* Data, Cardinal Size, bool Compressed, const std::vector<Byte>* Palette) {
  TImpl& m = *FImpl;
  TStream& s = *m.File.Stream();
  // Room for this chunk, a palette change and the index within one part.
  if (s.Position() + Int64(Size) + 2048 + Int64(FIndex.size()) + 32 > Int64(0xFFFFFFF0u)) return false;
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
  if (Size) s.WriteBuffer(Data, Integer(Size));
  if (Size & 1) s.WriteBuffer("\0", 1);
  index(id, 0x10, at, Size);  // every frame stands alone: a key frame
  if (Size > m.Largest) m.Largest = Size;
  return true;
}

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
  W32(s, Cardinal(end - 8));
  s.Seek(m.MoviStart - 4, soBeginning);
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
