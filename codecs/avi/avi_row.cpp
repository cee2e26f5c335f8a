// The AVI row: files found by their RIFF header, their frames as the
// pictures of the file (IMAGEINDEX picks one), read and written one at a
// time through the video operations. The RIFF work is avi_file.h's; here
// frames are decoded into a bitmap (plain rows through the BMP row,
// Motion-JPEG through the JPEG row, other codings through the media row)
// and encoded from one (by the library's rows, or by an installed encoder
// of the media framework through its AVI muxer).

#include <algorithm>
#include <cmath>
#include <cstring>

#include "codecs/avi/avi_file.h"
#include "core/lkallocgate.h"
#include "core/lkabort.h"
#include "core/lkbitmap.h"
#include "core/lklists.h"
#include "core/lkmask.h"
#include "io/lkavicodec.h"
#include "io/lkformatrow.h"
#include "io/lkparams.h"
#include "io/lkvideo.h"
#include "platform/atomicfile.h"
#include "platform/gstmedia.h"
#include "platform/sysutils.h"

namespace {

const Cardinal kMJPG = AviFourCC("MJPG"), kMPNG = AviFourCC("MPNG");

bool IsMJPG(const TAviVideoInfo& I) {
  return I.Compression == kMJPG || (I.Compression == 0 && I.Handler == kMJPG && I.BitCount == 0);
}

// Frames each a whole PNG file.
bool IsMPNG(const TAviVideoInfo& I) { return I.Compression == kMPNG; }

// Plain rows the BMP reader takes: no compression or bit masks, 1 to 32 bits.
bool IsPlain(const TAviVideoInfo& I) {
  return (I.Compression == 0 || I.Compression == 3) &&
         (I.BitCount == 1 || I.BitCount == 4 || I.BitCount == 8 || I.BitCount == 16 || I.BitCount == 24 ||
          I.BitCount == 32);
}

String CodeText(Cardinal C) {
  String t;
  for (int i = 0; i < 4; ++i) {
    const char c = char(C >> (8 * i));
    t += c >= 32 && c < 127 ? c : '?';
  }
  return t;
}

// Why the frames cannot be decoded; "" when they can.
String Undecodable(const TAviVideoInfo& I) {
  if (IsMJPG(I) || IsMPNG(I) || IsPlain(I)) return String();
  return "frames coded as \"" + CodeText(I.Compression) + "\" at " + IntToStr(I.BitCount) + " bits are not decoded";
}

// Runs the read job of a built-in row over Data into Bitmap.
void ReadWithRow(Integer Type, TStream& Data, TLKBitmap& Bitmap, TIOParamsVals& Params, TProgressRec& Progress) {
  const TLKFormatRow* row = LKFormatRowOf(Type);
  if (!row || !row->Read) return LKAbort(Progress, "no reader for the frames");
  TLKFormatJob job(*row, Data, &Bitmap, Params, Progress, false);
  job.IgnoreAlpha = true;
  row->Read(job);
  delete job.Mask;
}

// The frame's duration in milliseconds; a stream without a rate has none.
Integer FrameDelay(const TAviVideoInfo& I) {
  return I.Rate ? Integer(std::min<double>(std::trunc(1000.0 * I.Scale / I.Rate), 2147483647.0)) : 0;
}

// Frame Index of Avi decoded into Bitmap, with the parameters an AVI frame
// gives. Failures set the abort flag with a reason.
void DecodeFrame(TAviReader& Avi, Integer Index, TLKBitmap& Bitmap, TIOParamsVals& P, TProgressRec& Progress) {
  const TAviVideoInfo info = Avi.Info();
  P.AVI_FrameCount = Avi.FrameCount();
  P.AVI_FrameDelayTime = FrameDelay(info);
  if (!LKAllowPicture(info.Width, info.Height, 24, Progress, "AVI")) return;
  std::vector<Byte> data, format;
  if (!Avi.ReadFrame(Index, data, format)) return LKAbort(Progress, "AVI frame " + IntToStr(Index) + " cannot be read");
  const String name = P.FILENAME;
  const Integer type = P.FILETYPE;
  if (IsMJPG(info) || IsMPNG(info)) {
    TLKMemStream s(data.data(), Int64(data.size()));
    ReadWithRow(IsMJPG(info) ? lkftJPEG : lkftPNG, s, Bitmap, P, Progress);
  } else {
    // A bitmap file of the frame: file header, the stream's format, rows.
    TMemoryStream s;
    Byte fh[14] = {'B', 'M'};
    LKPutLE32(fh + 2, Cardinal(14 + format.size() + data.size()));
    LKPutLE32(fh + 10, Cardinal(14 + format.size()));
    s.WriteBuffer(fh, 14);
    s.WriteBuffer(format.data(), Integer(format.size()));
    if (!data.empty()) s.WriteBuffer(data.data(), Integer(data.size()));
    s.Seek(0, soBeginning);
    ReadWithRow(lkftBMP, s, Bitmap, P, Progress);
  }
  P.FILENAME = name;
  P.FILETYPE = type;
  if (LKAborted(Progress)) return;
  switch (info.BitCount) {
    case 1: P.BITSPERSAMPLE = 1, P.SAMPLESPERPIXEL = 1; break;
    case 4: P.BITSPERSAMPLE = 4, P.SAMPLESPERPIXEL = 1; break;
    case 8: P.BITSPERSAMPLE = 8, P.SAMPLESPERPIXEL = 1; break;
    case 15: P.BITSPERSAMPLE = 5, P.SAMPLESPERPIXEL = 3; break;
    case 16: case 24: case 32: P.BITSPERSAMPLE = 8, P.SAMPLESPERPIXEL = 3; break;
    default: break;
  }
  P.DPIX = gDefaultDPIX;
  P.DPIY = gDefaultDPIY;
  P.WIDTH = Bitmap.GetWidth();
  P.HEIGHT = Bitmap.GetHeight();
  P.SetColorMapCount(0);
}

// ---------------------------------------------------------------------------
// Reading

}  // namespace

namespace {

class TAviSource : public TLKVideoSource {
 public:
  explicit TAviSource(std::unique_ptr<TAviReader> Reader) : FReader(std::move(Reader)) {}
  Integer FrameCount() const override { return FReader->FrameCount(); }
  Integer Width() const override { return FReader->Info().Width; }
  Integer Height() const override { return FReader->Info().Height; }
  Integer FrameDelay() const override { return ::FrameDelay(FReader->Info()); }
  Integer PictureOf(Integer Index) const override { return FReader->PictureOf(Index); }
  void StateParams(TIOParamsVals& P) const override {
    P.AVI_FrameCount = FReader->FrameCount();
    P.AVI_FrameDelayTime = ::FrameDelay(FReader->Info());
  }
  void ReadFrame(Integer Index, TLKBitmap& Bitmap, TIOParamsVals& Params, TProgressRec& Progress) override {
    DecodeFrame(*FReader, Index, Bitmap, Params, Progress);
  }

 private:
  std::unique_ptr<TAviReader> FReader;
};

std::unique_ptr<TLKVideoSource> OpenVideo(const String& FileName, String& Error) {
  auto reader = std::make_unique<TAviReader>();
  if (!reader->Open(FileName)) {
    Error = reader->Error();
    return nullptr;
  }
  Error = Undecodable(reader->Info());
  if (!Error.empty()) {
    // Frames of other codings come through the media framework, where its
    // plug-ins decode them (as on the file road).
    const TLKFormatRow* media = LKFormatRowOf(lkftMedia);
    String why;
    if (media && media->VideoOps && media->VideoOps->Open)
      if (auto video = media->VideoOps->Open(FileName, why)) return video;
    if (!why.empty()) Error += " (" + why + ")";
    return nullptr;
  }
  return std::make_unique<TAviSource>(std::move(reader));
}

// The file and stream road: frame IMAGEINDEX, the frame count as the pages.
// A file with no frame to show, or an index past its frames, is a failure.
void Read(TLKFormatJob& J) {
  auto avi = std::make_unique<TAviReader>();
  if (!avi->Open(J.Stream)) return LKAbort(J.Progress, "AVI: " + avi->Error());
  const String why = Undecodable(avi->Info());
  if (!why.empty()) {
    // Frames of other codings come through the media framework, where its
    // plug-ins decode them; it reads files by name.
    const TLKFormatRow* media = LKFormatRowOf(lkftMedia);
    if (!media || !media->Read || !dynamic_cast<TFileStream*>(&J.Stream)) return LKAbort(J.Progress, "AVI: " + why);
    media->Read(J);
    if (J.ParamsOnly && !LKAborted(J.Progress)) {
      J.Params.AVI_FrameCount = J.PageCount;
      J.Params.AVI_FrameDelayTime = FrameDelay(avi->Info());
    }
    return;
  }
  J.PageCount = avi->FrameCount();
  const String none = avi->NoFrameReason();
  if (!none.empty()) return LKAbort(J.Progress, "AVI: no frame to show: " + none);
  TAviSource source(std::move(avi));
  LKReadVideoFrame(J, source, "AVI");
}

bool Probe(TStream& S) {
  return LKProbeWith(S, [](TLKByteReader& r) {
    return r.U32LEAt(0) == AviFourCC("RIFF") && r.U32LEAt(8) == AviFourCC("AVI ") && r.Ok();
  });
}

// ---------------------------------------------------------------------------
// Writing

class TAviSink : public TLKVideoSink {
 public:
  /// Coding: kMJPG or kMPNG for frames each a whole JPEG or PNG file, else
  /// plain rows.
  TAviSink(const String& FileName, Integer Rate, Cardinal Coding)
      : FWriter(FileName), FRate(Rate), FCoding(Coding == kMJPG || Coding == kMPNG ? Coding : 0) {}

  void AddFrame(TLKBitmap& B, const TIOParamsVals& P, TProgressRec& Progress) override {
    const Integer w = B.GetWidth(), h = B.GetHeight();
    if (w <= 0 || h <= 0) return LKAbort(Progress, "an empty picture is no AVI frame");
    const bool packed = FCoding != 0;
    const bool palette = !packed && P.BITSPERSAMPLE == 8 && P.SAMPLESPERPIXEL == 1;
    const bool first = FWriter.Frames() == 0 && FWidth == 0;
    if (!first && (w != FWidth || h != FHeight))
      return LKAbort(Progress,
                     "AVI frames are all " + IntToStr(FWidth) + " x " + IntToStr(FHeight) + " pixels");
    TLKBitmap copy;
    copy.Assign(&B);
    const TLKPixelFormat want = palette ? lk8p : lk24RGB;
    if (copy.GetPixelFormat() != lk24RGB) copy.ConvertToPixelFormat(lk24RGB);
    if (want == lk8p) copy.ConvertToPixelFormat(lk8p);
    // A 256-colour frame's palette: entries of blue, green, red and 0.
    std::vector<Byte> pal;
    if (palette) {
      pal.assign(1024, 0);
      for (Integer i = 0; i < copy.GetPaletteLen() && i < 256; ++i) {
        const TRGB c = copy.GetPalette(i);
        pal[size_t(4 * i)] = c.b;
        pal[size_t(4 * i + 1)] = c.g;
        pal[size_t(4 * i + 2)] = c.r;
      }
    }
    if (first) {
      FWidth = w;
      FHeight = h;
      std::vector<Byte> format(40, 0);
      LKPutLE32(format.data(), 40);
      LKPutLE32(format.data() + 4, Cardinal(w));
      LKPutLE32(format.data() + 8, Cardinal(h));
      format[12] = 1;  // planes
      format[14] = palette ? 8 : 24;
      if (packed) LKPutLE32(format.data() + 16, FCoding);
      const Integer stride = palette ? (w + 3) & ~3 : (w * 3 + 3) & ~3;
      LKPutLE32(format.data() + 20, Cardinal(Int64(stride) * h));
      // The stream's format carries the first frame's palette: readers that
      // take no palette changes show the frames in their colours too.
      if (palette) {
        LKPutLE32(format.data() + 32, 256);
        format.insert(format.end(), pal.begin(), pal.end());
      }
      FWriter.Begin(w, h, Cardinal(FRate), 1, packed ? FCoding : AviFourCC("DIB "), format);
    }
    std::vector<Byte> data;
    if (packed) {
      TMemoryStream s;
      const TLKFormatRow* row = LKFormatRowOf(FCoding == kMJPG ? lkftJPEG : lkftPNG);
      TIOParamsVals params;
      params.Assign(const_cast<TIOParamsVals*>(&P));
      TLKFormatJob job(*row, s, &copy, params, Progress, false);
      row->Write(job);
      if (LKAborted(Progress)) return;
      data.assign(static_cast<const Byte*>(s.Memory()), static_cast<const Byte*>(s.Memory()) + s.Size());
    } else {
      const Integer px = palette ? 1 : 3;
      const Integer stride = (w * px + 3) & ~3;
      data.assign(size_t(stride) * size_t(h), 0);
      for (Integer y = 0; y < h; ++y)  // bottom-up rows
        std::memcpy(data.data() + size_t(h - 1 - y) * size_t(stride), copy.GetScanLine(y), size_t(w * px));
    }
    if (!FWriter.AddFrame(data.data(), Cardinal(data.size()), packed, palette ? &pal : nullptr))
      LKAbort(Progress, "the AVI file cannot take more frames");
  }

  void Finish() override { FWriter.Finish(); }

 private:
  TAviWriter FWriter;
  Integer FRate;
  Cardinal FCoding;
  Integer FWidth = 0, FHeight = 0;
};

// Frames coded by an installed encoder of the media framework, written
// through the atomic write: the file takes the target's place only once the
// muxer has completed it.
class TAviEncoderSink : public TLKVideoSink {
 public:
  TAviEncoderSink(const String& FileName, Integer Rate, const TGstAviEncoder& Encoder)
      : FFile(FileName), FRate(Rate), FEncoder(Encoder) {}

  void AddFrame(TLKBitmap& B, const TIOParamsVals& P, TProgressRec& Progress) override {
    const Integer w = B.GetWidth(), h = B.GetHeight();
    if (!FFailed.empty()) return LKAbort(Progress, FFailed);
    if (w <= 0 || h <= 0) return LKAbort(Progress, "an empty picture is no AVI frame");
    if (!FWriter) {
      if (w < FEncoder.MinWidth || w > FEncoder.MaxWidth || h < FEncoder.MinHeight || h > FEncoder.MaxHeight)
        return LKAbort(Progress, "AVI frames coded as \"" + FEncoder.Code + "\" are " + IntToStr(FEncoder.MinWidth) +
                                     " x " + IntToStr(FEncoder.MinHeight) + " to " + IntToStr(FEncoder.MaxWidth) +
                                     " x " + IntToStr(FEncoder.MaxHeight) + " pixels");
      // The compression quality of Motion-JPEG frames, over the encoder's
      // own quality range.
      const double quality = std::clamp<Integer>(P.JPEG_QUALITY, 0, 100) / 100.0;
      FWriter = std::make_unique<TGstAviWriter>(FFile.NewFileName(), FEncoder.Factory, w, h, FRate, quality);
      if (!FWriter->Valid()) return Fail(Progress, FWriter->Error());
    } else if (w != FWriter->Width() || h != FWriter->Height()) {
      return LKAbort(Progress, "AVI frames are all " + IntToStr(FWriter->Width()) + " x " +
                                   IntToStr(FWriter->Height()) + " pixels");
    }
    TLKBitmap* rows = &B;
    TLKBitmap copy;
    if (B.GetPixelFormat() != lk24RGB) {
      copy.Assign(&B);
      copy.ConvertToPixelFormat(lk24RGB);
      rows = &copy;
    }
    if (!FWriter->Push([&](Integer y, Byte* Out) { std::memcpy(Out, rows->GetScanLine(y), size_t(w) * 3); }))
      Fail(Progress, FWriter->Error());
    else
      ++FFrames;
  }

  void Finish() override {
    String why = FFailed;
    if (why.empty() && FFrames == 0) why = "no frame was written";
    if (why.empty() && !FWriter->Finish()) why = Named(FWriter->Error());
    FWriter.reset();
    if (!why.empty()) {
      FFile.Discard();
      throw EWriteError("Cannot write file \"" + FFile.Target() + "\". " + why);
    }
    FFile.Commit();
  }

 private:
  // Once the pipeline fails, no later frame is taken and the file is not
  // put in place.
  void Fail(TProgressRec& Progress, const String& Why) {
    FFailed = Named(Why);
    FWriter.reset();
    LKAbort(Progress, FFailed);
  }
  String Named(const String& Why) const { return "\"" + FEncoder.Code + "\" (" + FEncoder.Factory + "): " + Why; }

  TAtomicFile FFile;
  Integer FRate;
  TGstAviEncoder FEncoder;
  std::unique_ptr<TGstAviWriter> FWriter;
  Integer FFrames = 0;
  String FFailed;
};

std::unique_ptr<TLKVideoSink> CreateVideo(const String& FileName, Integer Rate, const String& Codec) {
  const String code = UpperCase(Codec);
  if (const TLKAVICompressor* c = LKAVICompressorOf(code); c && !c->Encoder.Factory.empty())
    return std::make_unique<TAviEncoderSink>(FileName, Rate, c->Encoder);
  const Cardinal coding = code == "MJPG" ? kMJPG : code == "MPNG" ? kMPNG : 0;
  return std::make_unique<TAviSink>(FileName, Rate, coding);
}

constexpr TLKVideoOps kVideoOps = {OpenVideo, CreateVideo};

}  // namespace

// Detected by content and read frame by frame; not listed in the registry
// (the open and save dialogs offer videos on their own).
extern constinit const TLKFormatRow LKRow_AVI = [] {
  TLKFormatRow r;
  r.Type = lkftAVI;
  r.Name = "Video for Windows";
  r.Extensions = "AVI";
  r.CanRead = true;
  r.Registered = false;
  r.Read = Read;
  r.Video = true;
  r.VideoOps = &kVideoOps;
  r.Probes[0] = {kLKProbeAVI, Probe};
  r.Load.AdjustResolution = false;
  return r;
}();
