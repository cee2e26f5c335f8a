/*
 * Loads an animated cursor file (a RIFF form of type "ACON") into a list of frames, each holding a
 * TIcon with its display rate, sequence number and hot spot. Loading reads the whole remaining
 * stream into memory and parses it with Read. The "anih" header makes one frame per step, "rate"
 * and "seq " chunks fill those frames in order, and each icon in the "fram" list goes to every
 * frame whose sequence number equals the icon's position. Frames that end up without an icon are
 * dropped. A loaded image can be copied with Assign, or handed to an icon, a bitmap strip or an
 * icon list through AssignTo.
 */
#include "app/AniFile.h"

#include <algorithm>
#include <cstring>

#include "app/IcoList.h"
#include "app/RxReduce.h"
#include "core/lkbytereader.h"

namespace {

// Compares exactly four bytes, so the caller must make sure that four bytes are there.
bool Is(const Byte* p, const char* Id) { return std::memcmp(p, Id, 4) == 0; }

// Every format fault in this file ends here, as an EReadError.
[[noreturn]] void ReadFailure() { throw EReadError("Stream read error"); }

// The largest file read.
constexpr Int64 kMaxFile = Int64(1) << 28;

// A text chunk: at most 255 bytes, up to the first zero.
String Text(const Byte* P, size_t N) {
  // For "Hi\0xx" with N = 5 the result is "Hi"; without a zero byte, at most 255 bytes are kept.
  N = std::min<size_t>(N, 255);
  const Byte* end = static_cast<const Byte*>(std::memchr(P, 0, N));
  return String(reinterpret_cast<const char*>(P), end ? size_t(end - P) : N);
}

}  // namespace

// ---- frames

TIconFrame::TIconFrame(Integer Index, Cardinal Rate) : FRate(Rate), FSeq(Index) {}
TIconFrame::~TIconFrame() = default;

void TIconFrame::Assign(TPersistent* Source) {
  auto* f = dynamic_cast<TIconFrame*>(Source);
  if (!f) {
    TPersistent::Assign(Source);
    return;
  }
  // Returning early on self-assignment keeps the icon from being assigned from itself.
  if (f == this) return;
  if (f->FIcon) {
    // Makes a separate copy of the source's icon; a source without an icon leaves this frame
    // without one too.
    if (!FIcon) FIcon = std::make_unique<TIcon>();
    FIcon->Assign(f->FIcon.get());
  } else {
    FIcon.reset();
  }
  FIsIcon = f->FIsIcon;
  FTag = f->FTag;
  FHotSpot = f->FHotSpot;
  FRate = f->FRate;
  FSeq = f->FSeq;
}

// ---- the image

TAnimatedCursorImage::TAnimatedCursorImage() = default;
TAnimatedCursorImage::~TAnimatedCursorImage() = default;

void TAnimatedCursorImage::Clear() {
  FFrames.clear();
  FTitle.clear();
  FCreator.clear();
  FHeader = TAniHeader{};
  FOriginalColors = 0;
}

void TAnimatedCursorImage::LoadAniFromStream(TStream* Stream) {
  const Int64 left = Stream->GetSize() - Stream->GetPosition();
  // Fewer than 12 bytes cannot hold the RIFF header, and more than 2^28 bytes (256 MiB) are
  // refused before anything is allocated.
  if (left < 12 || left > kMaxFile) ReadFailure();
  std::vector<Byte> data(static_cast<size_t>(left));
  Stream->ReadBuffer(data.data(), left);
  Read(data);
}

void TAnimatedCursorImage::LoadAniFromFile(const String& FileName) {
  try {
    TFileStream f(FileName, fmOpenRead);
    LoadAniFromStream(&f);
  } catch (...) {
    // Whatever was read or held before is cleared before the exception is passed on.
    Clear();
    throw;
  }
}

void TAnimatedCursorImage::SaveAniToStream(TStream*) { NotImplemented(); }

bool TAnimatedCursorImage::LoadIcon(TIconFrame& Frame, const Byte* Data, size_t Size) {
  if (Size < 6) return false;
  std::vector<Byte> bytes(Data, Data + Size);
  const Word type = LKGetLE16(bytes.data() + 2);
  if (type != 1 && type != 2) return false;
  Frame.FIsIcon = type == 1;
  // Cursor data is relabelled as icon type so that TIcon loads both kinds; FIsIcon keeps the
  // original type.
  bytes[2] = 1;  // a cursor loads as an icon
  bytes[3] = 0;
  const size_t count = LKGetLE16(bytes.data() + 4);
  // Only entries whose 16 bytes fit in Size are read. An entry holds its length at +8 and its
  // offset at +12.
  for (size_t i = 0; i < count && 6 + 16 * (i + 1) <= Size; ++i) {
    const Byte* e = bytes.data() + 6 + 16 * i;
    const Cardinal len = LKGetLE32(e + 8), off = LKGetLE32(e + 12);
    if (off <= Size && len <= Size - off && len >= 16) {
      // Reads the bit count of the entry's bitmap header: 1, 4 and 8 bits give 2, 16 and 256
      // colours, others give 0. FOriginalColors keeps the largest over all frames.
      const Word bits = LKGetLE16(bytes.data() + off + 14);
      const Integer colours = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
      FOriginalColors = std::max(FOriginalColors, colours);
    }
    // Every entry overwrites the hot spot, so the last readable entry's +4 and +6 values remain.
    Frame.FHotSpot = TPoint{LKGetLE16(e + 4), LKGetLE16(e + 6)};
  }
  auto icon = std::make_unique<TIcon>();
  TMemoryStream m;
  m.WriteBuffer(bytes.data(), Int64(bytes.size()));
  m.SetPosition(0);
  try {
    icon->LoadFromStream(&m);
  } catch (const EInvalidGraphic&) {
    return false;
  }
  // An icon's hot spot is its centre: a 32x32 icon gives (16, 16).
  if (Frame.FIsIcon) Frame.FHotSpot = TPoint{icon->GetWidth() / 2, icon->GetHeight() / 2};
  Frame.FIcon = std::move(icon);
  return true;
}

void TAnimatedCursorImage::Read(const std::vector<Byte>& Data) {
  const Byte* d = Data.data();
  const size_t n = Data.size();
  if (n < 12 || !Is(d, "RIFF") || !Is(d + 8, "ACON")) ReadFailure();
  Clear();
  // The chunks after the form type: 8-byte headers, data padded to even.
  size_t pos = 12;
  // Both counters keep going across repeated "rate" or "seq " chunks; values beyond the last frame
  // are ignored.
  size_t rateAt = 0, seqAt = 0;  // the next frame a "rate" or "seq " value sets
  while (pos + 8 <= n) {
    const Byte* tag = d + pos;
    const Cardinal size = LKGetLE32(d + pos + 4);
    const size_t body = pos + 8;
    if (size > n - body) break;  // a chunk past the end ends reading
    const Byte* c = d + body;
    if (Is(tag, "anih")) {
      if (size < 36) ReadFailure();
      Cardinal* f = &FHeader.Size;
      for (int i = 0; i < 9; ++i) f[i] = LKGetLE32(c + 4 * i);
      // Bit 0 of the flags must be set and the frame count must not be zero, or the file is
      // refused.
      if (!(FHeader.Flags & 1) || FHeader.Frames == 0) ReadFailure();
      // Frames come with the steps; a header stating more than any file
      // shows is damaged.
      if (FHeader.Steps > kMaxSteps) ReadFailure();
      FFrames.clear();
      // One frame per step, numbered by its step and timed by the header's rate, until "rate" or
      // "seq " chunks replace those values.
      for (Cardinal s = 0; s < FHeader.Steps; ++s)
        FFrames.push_back(std::make_unique<TIconFrame>(Integer(s), FHeader.Rate));
      rateAt = seqAt = 0;
    } else if (Is(tag, "rate")) {
      for (size_t i = 0; i + 4 <= size && rateAt < FFrames.size(); i += 4) FFrames[rateAt++]->FRate = LKGetLE32(c + i);
    } else if (Is(tag, "seq ")) {
      for (size_t i = 0; i + 4 <= size && seqAt < FFrames.size(); i += 4)
        FFrames[seqAt++]->FSeq = Integer(std::min<Cardinal>(LKGetLE32(c + i), 0x7FFFFFFF));
    } else if (Is(tag, "LIST") && size >= 4 && Is(c, "fram")) {
      Integer number = 0;
      for (size_t p = 4; p + 8 <= size;) {
        const Cardinal len = LKGetLE32(c + p + 4);
        if (len > size - p - 8) break;
        if (Is(c + p, "icon")) {
          TIconFrame loaded(-1, FHeader.Rate);
          loaded.FTag.Size = len;
          std::memcpy(loaded.FTag.Id.data(), c + p, 4);
          if (!LoadIcon(loaded, c + p + 8, len)) break;  // a damaged icon ends the list
          bool taken = false;
          // An icon goes to every frame whose sequence number is its position. With seq 0, 1, 0
          // and two icons, icon 0 fills frames 0 and 2, and icon 1 fills frame 1.
          for (auto& f : FFrames)
            if (f->FSeq == number) {
              const Integer seq = f->FSeq;
              const Cardinal rate = f->FRate;
              f->Assign(&loaded);
              // Assign copies sequence and rate too, so the frame's own values are restored.
              f->FSeq = seq, f->FRate = rate;
              taken = true;
            }
          if (!taken) {
            // An icon that no step refers to is still kept, appended with sequence -1.
            auto f = std::make_unique<TIconFrame>(-1, FHeader.Rate);
            f->Assign(&loaded);
            f->FSeq = -1;
            FFrames.push_back(std::move(f));
          }
          ++number;
        }
        p += 8 + size_t(len) + (len & 1);
      }
    } else if (Is(tag, "LIST") && size >= 4 && Is(c, "INFO")) {
      for (size_t p = 4; p + 8 <= size;) {
        const Cardinal len = LKGetLE32(c + p + 4);
        if (len > size - p - 8) break;
        if (Is(c + p, "INAM")) FTitle = Text(c + p + 8, len);
        else if (Is(c + p, "IART")) FCreator = Text(c + p + 8, len);
        p += 8 + size_t(len) + (len & 1);
      }
    }
    pos = body + size_t(size) + (size & 1);
  }
  // Steps that no icon filled are dropped, and Frames is set to the number that remain; none left
  // is a read failure.
  FFrames.erase(std::remove_if(FFrames.begin(), FFrames.end(), [](const auto& f) { return !f->FIcon; }),
                FFrames.end());
  FHeader.Frames = Cardinal(FFrames.size());
  if (FFrames.empty()) ReadFailure();
}

void TAnimatedCursorImage::Assign(TPersistent* Source) {
  if (!Source) {
    Clear();
    return;
  }
  if (auto* a = dynamic_cast<TAnimatedCursorImage*>(Source)) {
    if (a == this) return;
    Clear();
    FHeader = a->FHeader;
    FTitle = a->FTitle;
    FCreator = a->FCreator;
    FOriginalColors = a->FOriginalColors;
    for (const auto& f : a->FFrames) {
      // Each frame is copied as a new object, so the two images share no icons.
      auto c = std::make_unique<TIconFrame>(f->FSeq, f->FRate);
      c->Assign(f.get());
      FFrames.push_back(std::move(c));
    }
    return;
  }
  TPersistent::Assign(Source);
}

void TAnimatedCursorImage::AssignTo(TPersistent* Dest) {
  if (auto* i = dynamic_cast<TIcon*>(Dest)) {
    // An icon receives only the first frame's icon, or nullptr when there are no frames.
    i->Assign(FFrames.empty() ? nullptr : FFrames[0]->FIcon.get());
    return;
  }
  if (auto* b = dynamic_cast<TBitmap*>(Dest)) {
    // The background is the bitmap's current brush colour, and colours are reduced.
    AssignToBitmap(b, b->GetCanvas()->GetBrush()->GetColor(), true, false);
    return;
  }
  if (auto* l = dynamic_cast<TIconList*>(Dest)) {
    l->BeginUpdate();
    try {
      l->Clear();
      for (const auto& f : FFrames) l->Add(f->FIcon.get());
    } catch (...) {
      // EndUpdate runs even when adding fails, so the list is not left in update mode.
      l->EndUpdate();
      throw;
    }
    l->EndUpdate();
    return;
  }
  TPersistent::AssignTo(Dest);
}

void TAnimatedCursorImage::AssignToBitmap(TBitmap* Bitmap, TColor BackColor, bool DecreaseColors, bool Vertical) {
  Integer w = 0, h = 0;
  for (const auto& f : FFrames) w = std::max(w, f->FIcon->GetWidth()), h = std::max(h, f->FIcon->GetHeight());
  const Integer count = GetFrameCount();
  // Each cell is as large as the widest and tallest frame: frames of 32x32 and 48x48 laid out
  // horizontally give a 96x48 strip, with each frame drawn at its cell's top left.
  auto strip = std::make_unique<TBitmap>(Vertical ? w : w * count, Vertical ? h * count : h, pf24bit);
  TCanvas* c = strip->GetCanvas();
  c->GetBrush()->SetColor(BackColor);
  c->FillRect(TRect{0, 0, strip->GetWidth(), strip->GetHeight()});
  for (Integer i = 0; i < count; ++i) {
    TIcon* icon = FFrames[size_t(i)]->FIcon.get();
    const Integer x = Vertical ? 0 : i * w, y = Vertical ? i * h : 0;
    c->Draw(x, y, icon);
  }
  // Reduces to at least 16 colours: a source of 2 or of unknown depth (0) gives 16, while 256
  // stays 256.
  if (DecreaseColors && !strip->GetEmpty()) ReduceBitmapColors(strip.get(), std::max(FOriginalColors, 16));
  Bitmap->Assign(strip.get());
}
