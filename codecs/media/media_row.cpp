// The media row: videos of any kind the system's media framework plays
// (platform/gstmedia.h), found by their container's signature or, failing
// that, by their extension; their frames are the pictures of the file,
// read one at a time as 24-bit pictures.

#include <cmath>
#include <cstring>

#include "core/lkabort.h"
#include "core/lkallocgate.h"
#include "core/lkbitmap.h"
#include "io/lkformatrow.h"
#include "io/lkparams.h"
#include "io/lkvideo.h"
#include "platform/gstmedia.h"
#include "platform/sysutils.h"

namespace {

class TMediaSource : public TLKVideoSource {
 public:
  TMediaSource(std::unique_ptr<TGstMediaFile> Media, Integer Count)
      : FMedia(std::move(Media)), FCount(Count), FDelay(double(FMedia->DurationNs()) / 1e6 / double(Count)) {}
  Integer FrameCount() const override { return FCount; }
  Integer Width() const override { return FMedia->Width(); }
  Integer Height() const override { return FMedia->Height(); }
  Integer FrameDelay() const override { return Integer(std::nearbyint(std::min(FDelay, 2147483647.0))); }
  void StateParams(TIOParamsVals& P) const override { P.MEDIAFILE_FRAMECOUNT = FCount; }

  void ReadFrame(Integer Index, TLKBitmap& Bitmap, TIOParamsVals& P, TProgressRec& Progress) override {
    P.SetImageIndex(Index);
    // The middle of the frame, by the frame length the stream states, else
    // by an even share of the length: a frame length rounded to whole
    // nanoseconds (30000/1001 per second) would put the frame's start
    // inside the frame before after a few hundred frames.
    const Int64 frameNs = FMedia->FrameNs() > 0 ? FMedia->FrameNs()
                                                : FMedia->DurationNs() / std::max<Int64>(1, FMedia->FrameCount());
    TGstFrame f;
    if (Index < 0 || !FMedia->FrameAt(Int64(Index) * frameNs + frameNs / 2, f))
      return LKAbort(Progress, "frame " + std::to_string(Index) + " of the media file cannot be had");
    if (!LKAllowPicture(f.Width, f.Height, 24, Progress, "media frame")) return;
    Bitmap.Allocate(f.Width, f.Height, lk24RGB);
    for (Integer y = 0; y < f.Height; ++y)
      std::memcpy(Bitmap.GetScanLine(y), f.Pixels.data() + size_t(y) * size_t(f.Stride), size_t(f.Width) * 3);
    P.MEDIAFILE_FRAMEDELAYTIME = FrameDelay();
  }

 private:
  std::unique_ptr<TGstMediaFile> FMedia;
  Integer FCount;
  double FDelay;  // milliseconds per frame
};

std::unique_ptr<TLKVideoSource> OpenVideo(const String& FileName, String& Error) {
  auto media = std::make_unique<TGstMediaFile>();
  if (!media->Open(FileName)) {
    Error = media->Error();
    return nullptr;
  }
  const Int64 frames = media->FrameCount();
  if (frames <= 0 || media->DurationNs() <= 0) {
    Error = "the media file states no length";
    return nullptr;
  }
  return std::make_unique<TMediaSource>(std::move(media), Integer(std::min<Int64>(frames, 0x7FFFFFFF)));
}

// The file road: frame IMAGEINDEX of the file the stream reads (the media
// framework reads files by name, not streams).
void Read(TLKFormatJob& J) {
  auto* file = dynamic_cast<TFileStream*>(&J.Stream);
  if (!file) return LKAbort(J.Progress, "media files are read from files only");
  String why;
  std::unique_ptr<TLKVideoSource> video = OpenVideo(file->GetFileName(), why);
  if (!video) return LKAbort(J.Progress, "media file: " + why);
  LKReadVideoFrame(J, *video, "media file");
}

// Container signatures: ISO media ("ftyp" boxes of video brands, "moov"
// and "mdat" at the start), Matroska and WebM, MPEG program streams, ASF,
// Flash video, Ogg.
bool Probe(TStream& S) {
  return LKProbeWith(S, [](TLKByteReader& r) {
    Byte b[16] = {};
    if (!r.Read(b, sizeof b)) return false;
    if (std::memcmp(b + 4, "ftyp", 4) == 0) {
      // Still pictures and camera files in the same boxes are not videos.
      static const char* const kStills[] = {"heic", "heix", "hevc", "hevx", "heim", "heis",
                                            "mif1", "msf1", "avif", "avis", "crx "};
      for (const char* brand : kStills)
        if (std::memcmp(b + 8, brand, 4) == 0) return false;
      return true;
    }
    if (std::memcmp(b + 4, "moov", 4) == 0 || std::memcmp(b + 4, "mdat", 4) == 0) return true;
    static const Byte kEBML[] = {0x1A, 0x45, 0xDF, 0xA3};
    static const Byte kMPEGPS[] = {0x00, 0x00, 0x01, 0xBA};
    static const Byte kASF[] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11};
    return std::memcmp(b, kEBML, 4) == 0 || std::memcmp(b, kMPEGPS, 4) == 0 || std::memcmp(b, kASF, 8) == 0 ||
           std::memcmp(b, "FLV\x01", 4) == 0 || std::memcmp(b, "OggS", 4) == 0;
  });
}

constexpr TLKVideoOps kVideoOps = {OpenVideo, nullptr};

}  // namespace

// Not listed in the registry: the open dialog offers videos on its own.
extern constinit const TLKFormatRow LKRow_Media = [] {
  TLKFormatRow r;
  r.Type = lkftMedia;
  r.Name = "Video";
  r.Extensions = "MPG;MPEG;WMV;MP4;M4V;MOV;MKV;WEBM;ASF;FLV;OGV;TS;M2TS;VOB;3GP";
  r.CanRead = true;
  r.Registered = false;
  r.Read = Read;
  r.Video = true;
  r.VideoOps = &kVideoOps;
  r.Probes[0] = {kLKProbeMedia, Probe};
  r.Load.AdjustResolution = false;
  return r;
}();
