// GIF writer: a file of frames written in one pass. The first frame brings
// the head (logical screen, global colour table from its palette, the loop
// block when more frames follow); every other frame has a local table of
// its own. The screen grows to hold each frame at its place and is filled
// in at the end; the first frame's comments go last, before the trailer.
// A file of one frame is what WriteGIFStream writes.
#include <algorithm>
#include <cstring>
#include <string>

#include "codecs/gif/gif_pvt.h"
#include "codecs/gif/giffilter.h"
#include "codecs/lkcodecutil.h"
#include "io/lkformatrow.h"

using namespace gifcodec;

namespace {

class TGIFFrameWriter final : public TLKPageSink {
 public:
  TGIFFrameWriter(TStream& Stream, Integer Frames) : FStream(Stream), FFrames(Frames), FStart(Stream.Position()) {}

  void AddPage(TLKFormatJob& Job) override { Add(Job.Bitmap, Job.Params, Job.Progress); }
  void Add(TLKBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress);
  void Finish(TProgressRec& Progress) override;

 private:
  void WriteHead(TIOParamsVals& Params, const TGIFFrame& F, std::atomic<bool>* Abort);

  TStream& FStream;
  const Integer FFrames;
  const Int64 FStart;
  Integer FAdded = 0;
  Word FWidth = 0, FHeight = 0;  // the logical screen as written, and as the frames need it
  Word FNeedWidth = 0, FNeedHeight = 0;
  std::vector<Byte> FTail;  // the first frame's comments and the trailer
};

// The comment extension of Params' comment lines (one sub-block each; a
// line longer than the 255 bytes a sub-block holds goes whole, in as many
// consecutive sub-blocks as it needs; empty ones would end the list early
// and are left out), then the trailer.
std::vector<Byte> CommentsAndTrailer(const TIOParamsVals& Params) {
  std::vector<Byte> c = {kExtension, kComment};
  for (Integer i = 0; i < Params.GIF_CommentLines.Count(); ++i) {
    const String line = Params.GIF_CommentLines.Strings(i);
    for (size_t at = 0; at < line.size(); at += 255) {
      const size_t n = std::min<size_t>(255, line.size() - at);
      c.push_back(Byte(n));
      c.insert(c.end(), line.begin() + std::ptrdiff_t(at), line.begin() + std::ptrdiff_t(at + n));
    }
  }
  c.push_back(0);
  c.push_back(kTrailer);
  return c;
}

// The screen a frame needs beside the others: its record's screen, and its
// extent at its place (checked by PlaceProblem first).
Word Need(Int64 Screen, Int64 Extent) { return Word(std::max(Screen, Extent)); }

void TGIFFrameWriter::WriteHead(TIOParamsVals& Params, const TGIFFrame& F, std::atomic<bool>* Abort) {
  TGIFHeader h{};
  String version = Params.GIF_VERSION;
  version.resize(6, ' ');
  // Loop blocks and frame delays are of the later version.
  if (version.compare(0, 3, "GIF") != 0 || FFrames > 1) version = "GIF89a";
  std::memcpy(h.Signature, version.data(), 6);
  // The screen holds the first frame at its place: one placed off the
  // corner would otherwise lose its right or bottom edge to every reader.
  FWidth = FNeedWidth = Need(F.Width, F.Width + Params.GIF_XPOS);
  FHeight = FNeedHeight = Need(F.Height, F.Height + Params.GIF_YPOS);
  h.ScreenWidth = FWidth;
  h.ScreenHeight = FHeight;
  h.Flags = Byte(0x80 | ((F.Bits - 1) << 4) | (F.Bits - 1));
  h.Background = Byte(F.BackgroundIndex);
  Byte raw[kHeaderSize];
  StoreHeader(h, raw);
  SafeStreamWrite(&FStream, Abort, raw, kHeaderSize);
  const std::vector<Byte> table = TableBytes(F.Palette, 1 << F.Bits);
  SafeStreamWrite(&FStream, Abort, table.data(), Integer(table.size()));
  if (FFrames > 1) WriteLoopBlock(FStream, 0, Abort);
  FTail = CommentsAndTrailer(Params);
}

void TGIFFrameWriter::Add(TLKBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress) {
  lkcodec::Report(Progress, 0);
  if (LKAborted(Progress)) return;
  if (!Bitmap || Bitmap->IsEmpty()) return LKAbort(Progress, "GIF: damaged or unsupported data");
  std::atomic<bool>* abort = Progress.AbortFlag;
  const bool first = FAdded == 0;
  // A picture of more than two colours asked at 1 bit goes at 8 bits into
  // a frame after the first.
  TGIFFrame f;
  if (!MakeFrame(*Bitmap, Params, !first, f)) return LKAbort(Progress, "GIF: damaged or unsupported data");
  lkcodec::Report(Progress, 30);
  if (LKAborted(Progress)) return;
  TGIFLZWCompFunc encode = Params.GIF_LZWCompressor ? Params.GIF_LZWCompressor : DefGIF_LZWCOMPFUNC;
  if (!encode) return LKAbort(Progress, "GIF: damaged or unsupported data");
  const String misplaced = PlaceProblem(Params, f.Width, f.Height, first);
  if (!misplaced.empty()) return LKAbort(Progress, misplaced);
  if (first) {
    WriteHead(Params, f, abort);
  } else {
    FNeedWidth = std::max(FNeedWidth, Need(Params.GIF_WINWIDTH, f.Width + Params.GIF_XPOS));
    FNeedHeight = std::max(FNeedHeight, Need(Params.GIF_WINHEIGHT, f.Height + Params.GIF_YPOS));
  }
  WriteGraphicControl(FStream, Params, f, abort);
  WriteImageDescriptor(FStream, Params, f, !first, abort);
  if (!first) {
    const std::vector<Byte> table = TableBytes(f.Palette, 1 << f.Bits);
    SafeStreamWrite(&FStream, abort, table.data(), Integer(table.size()));
  }
  lkcodec::Report(Progress, 70);
  if (LKAborted(Progress)) return;
  // A write that fails (a full disk) keeps its own reason.
  lkcodec::AbortOnStreamError(Progress, "GIF", [&] {
    encode(&FStream, f.Height, f.Width, Params.GIF_INTERLACED, f.Indices.data(), f.Bits);
  });
  if (LKAborted(Progress)) return;
  ++FAdded;
  if (!LKAborted(Progress)) lkcodec::Report(Progress, 100);
}

void TGIFFrameWriter::Finish(TProgressRec& Progress) {
  if (LKAborted(Progress)) return;
  if (FAdded == 0) return LKAbort(Progress, "GIF: no frame was written");
  // Frames placed far apart on a screen their data cannot fill would make
  // a file that is composed on reading only at a cost far past its size:
  // refused, as the reader refuses it.
  const Int64 area = Int64{FNeedWidth} * FNeedHeight;
  if (FAdded > 1 && area > ComposablePixels(FStream.Position() - FStart + Int64(FTail.size())))
    return LKAbort(Progress, "GIF: a screen of " + std::to_string(FNeedWidth) + " x " + std::to_string(FNeedHeight) +
                                 " for " + std::to_string(FAdded) + " frames is more than their data can fill");
  SafeStreamWrite(&FStream, Progress.AbortFlag, FTail.data(), Integer(FTail.size()));
  if (FNeedWidth == FWidth && FNeedHeight == FHeight) return;
  // The screen the frames need, in the head written with the first.
  const Int64 end = FStream.Position();
  Byte screen[4];
  lkcodec::PutLe16(screen, FNeedWidth);
  lkcodec::PutLe16(screen + 2, FNeedHeight);
  FStream.Seek(FStart + 6, soBeginning);
  SafeStreamWrite(&FStream, Progress.AbortFlag, screen, 4);
  FStream.Seek(end, soBeginning);
}

}  // namespace

std::unique_ptr<TLKPageSink> LKWriteGIFFrames(TStream& Stream, Integer Frames) {
  return std::make_unique<TGIFFrameWriter>(Stream, Frames);
}

void WriteGIFStream(TStream* Stream, TLKBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress) {
  if (!Stream) {
    lkcodec::Report(Progress, 0);
    if (!LKAborted(Progress)) LKAbort(Progress, "GIF: damaged or unsupported data");
    return;
  }
  TGIFFrameWriter one(*Stream, 1);
  one.Add(Bitmap, Params, Progress);
  one.Finish(Progress);
}

void WriteGIF(const String& FileName, TLKBitmap* Bitmap, TIOParamsVals& Params, TProgressRec& Progress) {
  lkcodec::WriteFileUnlessAborted(FileName, Progress,
                                  [&](TStream& f) { WriteGIFStream(&f, Bitmap, Params, Progress); });
}
