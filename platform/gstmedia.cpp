// Media over the GStreamer module (platform/backends/gst_module.cpp),
// loaded on first use.
#include "platform/gstmedia.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/backendload.h"
#include "platform/backends/gst_backend.h"

// Loads the backend through LKBackendInterface; on failure, Error gets the loader's reason after a
// fixed prefix, and null is returned.
ILKGstBackend* LKGstBackend(String& Error) {
  String Why;
  auto* B = static_cast<ILKGstBackend*>(LKBackendInterface(LK_GST_BACKEND_FILE, LK_GST_BACKEND_KIND, kLKGstBackendVersion, Why));
  if (!B) Error = "the media framework cannot be loaded: " + Why;
  return B;
}

// FPipeline stays null when the backend cannot be loaded or the description cannot be built, and
// FError then holds the reason. Every method below checks FPipeline first and answers false, -1, 0
// or empty without it.
TGstPipeline::TGstPipeline(const String& Description) {
  if (ILKGstBackend* B = LKGstBackend(FError)) FPipeline.reset(B->NewPipeline(Description, FError));
}

TGstPipeline::~TGstPipeline() {
  // Stopped before the frame and bus procedures its streaming calls go.
  FPipeline.reset();
}

bool TGstPipeline::Valid() const { return FPipeline != nullptr; }

bool TGstPipeline::SetProperty(const String& Element, const String& Property, const String& Value) {
  return FPipeline && FPipeline->SetProperty(Element, Property, Value);
}

bool TGstPipeline::Pause(Integer TimeoutMs) { return FPipeline && FPipeline->Pause(TimeoutMs, FError); }
bool TGstPipeline::Play(Integer TimeoutMs) { return FPipeline && FPipeline->Play(TimeoutMs, FError); }

void TGstPipeline::Stop() {
  if (FPipeline) FPipeline->Stop();
}

// -1 means no pipeline, as it does for the other position and duration queries.
Int64 TGstPipeline::DurationNs() { return FPipeline ? FPipeline->DurationNs() : -1; }
Int64 TGstPipeline::DurationFrames() { return FPipeline ? FPipeline->DurationFrames() : -1; }
bool TGstPipeline::SeekNs(Int64 Ns, Integer TimeoutMs) { return FPipeline && FPipeline->SeekNs(Ns, TimeoutMs); }
TGstMessage TGstPipeline::PopMessage(Integer TimeoutMs) {
  return FPipeline ? FPipeline->PopMessage(TimeoutMs) : TGstMessage();
}

bool TGstPipeline::PullFrame(const String& Sink, TGstFrame& Frame, bool Preroll, Integer TimeoutMs) {
  return FPipeline && FPipeline->PullFrame(Sink, Frame, Preroll, TimeoutMs);
}

bool TGstPipeline::FrameRate(const String& Sink, Integer& Num, Integer& Den) {
  return FPipeline && FPipeline->FrameRate(Sink, Num, Den);
}

bool TGstPipeline::SourceFormat(const String& Element, TGstVideoCaps& Caps) {
  return FPipeline && FPipeline->SourceFormat(Element, Caps);
}

bool TGstPipeline::PauseAsync() { return FPipeline && FPipeline->PauseAsync(); }
bool TGstPipeline::PlayAsync(Integer PrerollLimitMs) { return FPipeline && FPipeline->PlayAsync(PrerollLimitMs); }

void TGstPipeline::Ready() {
  if (FPipeline) FPipeline->Ready();
}

// A pipeline that could not be made reports state 0.
Integer TGstPipeline::State(Integer TimeoutMs) { return FPipeline ? FPipeline->State(TimeoutMs) : 0; }
Int64 TGstPipeline::PositionNs() { return FPipeline ? FPipeline->PositionNs() : -1; }
Int64 TGstPipeline::PositionFrames() { return FPipeline ? FPipeline->PositionFrames() : -1; }
bool TGstPipeline::SeekFrames(Int64 Frame, Integer TimeoutMs) {
  return FPipeline && FPipeline->SeekFrames(Frame, TimeoutMs);
}
bool TGstPipeline::SetRate(double Rate, Int64 PositionNs) { return FPipeline && FPipeline->SetRate(Rate, PositionNs); }
bool TGstPipeline::Step(Int64 Frames) { return FPipeline && FPipeline->Step(Frames); }
bool TGstPipeline::EndStream(Integer TimeoutMs) { return FPipeline && FPipeline->EndStream(TimeoutMs); }

// The backend gets only a raw pointer to the holder. Keeping the shared holder in FFrameProcs
// keeps that pointer valid for the pipeline's whole life. When the backend refuses the sink, the
// holder is dropped at once.
bool TGstPipeline::OnNewFrame(const String& Sink, std::function<void()> Proc) {
  if (!FPipeline) return false;
  auto Held = std::make_shared<TGstFrameHolder>();
  Held->Sink = Sink;
  Held->Proc = std::move(Proc);
  if (!FPipeline->OnNewFrame(Sink, Held.get())) return false;
  // Kept until the pipeline goes (its destructor stops the streaming first).
  FFrameProcs.push_back(std::move(Held));
  return true;
}

// Only the first holder registered for Sink is read, and it is read under its own lock. The result
// is false until a frame has been stored in it.
bool TGstPipeline::LatestFrame(const String& Sink, TGstFrame& Frame) {
  for (auto& H : FFrameProcs) {
    if (H->Sink != Sink) continue;
    std::lock_guard<std::mutex> L(H->Lock);
    if (!H->HasLatest) return false;
    Frame = H->Latest;
    return true;
  }
  return false;
}

void TGstPipeline::OnBusMessage(std::function<void(const TGstMessage&)> Proc) {
  if (!FPipeline) return;
  // FBusProc owns the procedure, so the raw pointer given to the backend points at storage this
  // object keeps.
  FBusProc = std::make_shared<std::function<void(const TGstMessage&)>>(std::move(Proc));
  FPipeline->OnBusMessage(FBusProc.get());
}

String TGstPipeline::StringProperty(const String& Element, const String& Property) {
  return FPipeline ? FPipeline->StringProperty(Element, Property) : String();
}

std::vector<TDeviceSetting> TGstPipeline::Settings(const String& Element) {
  return FPipeline ? FPipeline->Settings(Element) : std::vector<TDeviceSetting>();
}

bool TGstPipeline::ApplySetting(const String& Element, const TDeviceSetting& Setting) {
  return FPipeline && FPipeline->ApplySetting(Element, Setting);
}

bool TGstPipeline::PushFrame(const String& Src, Integer Width, Integer Height, Int64 PtsNs, Int64 DurationNs,
                             const std::function<void(Integer, Byte*)>& FillRow, Integer TimeoutMs) {
  return FPipeline && FPipeline->PushFrame(Src, Width, Height, PtsNs, DurationNs, FillRow, TimeoutMs, FError);
}

bool TGstPipeline::EndFrames(const String& Src, Integer TimeoutMs) {
  return FPipeline && FPipeline->EndFrames(Src, TimeoutMs, FError);
}

// Takes the first setting keyed "quality" that is integer or real with a non-empty range, moving
// it into Out.
bool GstQualitySetting(TGstPipeline& Pipe, const String& Element, TDeviceSetting& Out) {
  for (TDeviceSetting& S : Pipe.Settings(Element))
    if (S.Key == "quality" && (S.Kind == TDeviceSetting::kInteger || S.Kind == TDeviceSetting::kReal) &&
        S.Max > S.Min) {
      Out = std::move(S);
      return true;
    }
  return false;
}

double GstQualityFraction(const TDeviceSetting& Quality) {
  // For example, Min 0, Max 50 and Value 40 give 0.8; a value outside the range is clamped to 0 or
  // 1.
  return Quality.Max > Quality.Min ? std::clamp((Quality.Value - Quality.Min) / (Quality.Max - Quality.Min), 0.0, 1.0)
                                   : 0;
}

void GstSetQualityFraction(TDeviceSetting& Quality, double Fraction) {
  // This is the inverse of GstQualityFraction: Min 10, Max 30 and a fraction of 0.5 give Value 20.
  Quality.Value = Quality.Min + std::clamp(Fraction, 0.0, 1.0) * (Quality.Max - Quality.Min);
}

std::vector<TGstAviEncoder> GstAviEncoders(String& Error) {
  ILKGstBackend* B = LKGstBackend(Error);
  return B ? B->AviEncoders(Error) : std::vector<TGstAviEncoder>();
}

bool GstFileNameToUri(const String& FileName, String& Uri, String& Error) {
  ILKGstBackend* B = LKGstBackend(Error);
  return B && B->FileNameToUri(FileName, Uri, Error);
}

String GstPlainReason(const String& Text) {
  // "...\nMissing decoder: H.264 (Main Profile) (video/x-h264, stream-format=...)\n"
  static const String kMissing = "Missing decoder: ";
  if (const size_t at = Text.find(kMissing); at != String::npos) {
    const size_t start = at + kMissing.size();
    // When no newline follows, find returns npos and min cuts the line at the end of the text.
    const size_t end = std::min(Text.find('\n', start), Text.size());
    const String line = Text.substr(start, end - start);
    String name = line.substr(0, line.find(" ("));
    String kind;
    for (const char* k : {"video", "audio", "image", "text"})
      if (line.find(String("(") + k + "/") != String::npos) {
        kind = k;
        break;
      }
    // The example above yields "no decoder for H.264 video": the name stops at the first " (" and
    // the kind comes from "(video/".
    if (!name.empty()) return "no decoder for " + name + (kind.empty() ? String() : " " + kind);
  }
  // The message, then " (" and where in the framework's sources it was
  // raised ("../gst/...c(1049): function (): /GstPipeline:...").
  const size_t debug = Text.find(" (../");
  // A marker at position 0 would leave nothing, so the whole text is returned instead.
  if (debug != String::npos && debug > 0) return Text.substr(0, debug);
  return Text;
}

bool GstProbeStreams(const String& Uri, Integer TimeoutMs, TGstMediaStreams& Streams, String& Error) {
  // Cleared first, so a failed probe leaves no streams from an earlier call.
  Streams = TGstMediaStreams();
  ILKGstBackend* B = LKGstBackend(Error);
  return B && B->ProbeStreams(Uri, TimeoutMs, Streams, Error);
}

// ---------------------------------------------------------------------------

namespace {

// How long a frame may wait for room in the source, and the end of the
// stream for the encoder and muxer (an encoder that looks ahead codes its
// held frames only then).
constexpr Integer kFrameWaitMs = 60000;
constexpr Integer kEndWaitMs = 120000;

}  // namespace

TGstAviWriter::TGstAviWriter(const String& FileName, const String& Encoder, Integer Width, Integer Height,
                             Integer Rate, double Quality)
    : FWidth(Width), FHeight(Height), FRate(std::max<Integer>(Rate, 1)) {
  // Room for a few frames in the source: the caller fills the next while
  // the encoder codes the last.
  const Int64 frameBytes = Int64((Width * 3 + 3) & ~3) * Height;
  const String caps = "video/x-raw,format=BGR,width=" + std::to_string(Width) + ",height=" + std::to_string(Height) +
                      ",framerate=" + std::to_string(FRate) + "/1,pixel-aspect-ratio=1/1";
  auto p = std::make_unique<TGstPipeline>(
      "appsrc name=src format=time stream-type=stream max-bytes=" + std::to_string(std::max<Int64>(frameBytes * 4, 1)) +
      " caps=\"" + caps + "\" ! videoconvert ! " + Encoder + " name=vcodec ! avimux ! filesink name=out");
  if (!p->Valid()) {
    FError = "the encoder pipeline cannot be made: " + p->Error();
    return;
  }
  if (!p->SetProperty("out", "location", FileName)) {
    FError = "the encoder pipeline has no file sink";
    return;
  }
  TDeviceSetting q;
  // A NaN quality leaves the encoder's own setting untouched. FQuality is read back from the
  // element after applying, so it reports what the encoder holds rather than what was asked for.
  if (!std::isnan(Quality) && GstQualitySetting(*p, "vcodec", q)) {
    GstSetQualityFraction(q, Quality);
    if (p->ApplySetting("vcodec", q) && GstQualitySetting(*p, "vcodec", q)) FQuality = GstQualityFraction(q);
  }
  // Playing comes once the first frame arrives (nothing prerolls before).
  if (!p->PlayAsync()) {
    // The bus is drained without waiting, and the last error text seen is kept as the reason.
    String why;
    while (true) {
      const TGstMessage m = p->PopMessage(0);
      if (m.Kind == TGstMessage::None) break;
      if (m.Kind == TGstMessage::Error) why = m.Text;
    }
    FError = "the encoder pipeline does not start" + (why.empty() ? String() : ": " + why);
    return;
  }
  // FPipeline is set only when everything above succeeded, so Push and Finish fail from the start
  // otherwise.
  FPipeline = std::move(p);
}

TGstAviWriter::~TGstAviWriter() = default;

bool TGstAviWriter::Push(const std::function<void(Integer, Byte*)>& FillRow) {
  if (!FPipeline) return false;
  // Timestamps are computed from the frame count, not summed, so rounding does not build up. At a
  // rate of 3, frame 0 spans 0 to 333333333 ns and frame 1 spans 333333333 to 666666666 ns.
  const Int64 at = FFrames * 1000000000 / FRate, next = (FFrames + 1) * 1000000000 / FRate;
  if (!FPipeline->PushFrame("src", FWidth, FHeight, at, next - at, FillRow, kFrameWaitMs)) {
    FError = FPipeline->Error();
    // After a failed push the pipeline is dropped, so later pushes return false at once and FError
    // keeps the first reason.
    FPipeline.reset();
    return false;
  }
  ++FFrames;
  return true;
}

bool TGstAviWriter::Finish() {
  if (!FPipeline) return false;
  const bool ok = FPipeline->EndFrames("src", kEndWaitMs);
  if (!ok) FError = FPipeline->Error();
  // Stopped, so that the file sink has closed the file.
  FPipeline.reset();
  return ok;
}

namespace {

// These globals hold the device lister set with GstSetDeviceLister; gGstListerLock guards it.
std::mutex gGstListerLock;
TGstDeviceLister gGstLister;

}  // namespace

void GstSetDeviceLister(TGstDeviceLister Lister) {
  std::lock_guard<std::mutex> L(gGstListerLock);
  gGstLister = std::move(Lister);
}

std::vector<TGstDevice> GstListDevices(const String& Class) {
  TGstDeviceLister Lister;
  {
    std::lock_guard<std::mutex> L(gGstListerLock);
    // The lister is copied under the lock and called outside it, so a slow lister never holds the
    // lock. A lister may call GstSetDeviceLister without deadlock.
    Lister = gGstLister;
  }
  if (Lister) return Lister(Class);
  String Error;
  ILKGstBackend* B = LKGstBackend(Error);
  // Without a lister, the backend lists the devices itself, and nothing is returned when it cannot
  // be loaded.
  return B ? B->ListDevices(Class) : std::vector<TGstDevice>();
}

std::vector<std::pair<String, String>> GstListElements(const String& Klass) {
  String Error;
  ILKGstBackend* B = LKGstBackend(Error);
  return B ? B->ListElements(Klass) : std::vector<std::pair<String, String>>();
}

// ---------------------------------------------------------------------------

TGstMediaFile::TGstMediaFile() = default;
TGstMediaFile::~TGstMediaFile() = default;

void TGstMediaFile::Close() {
  FPipeline.reset();
  FWidth = FHeight = 0;
  FDuration = FFrameNs = FFrames = 0;
}

bool TGstMediaFile::Open(const String& FileName) {
  // Closing first means a failed open leaves the object empty rather than showing the previous
  // file.
  Close();
  FError.clear();
  // The framework reports a file it cannot read only as a failed state
  // change: a missing or unreadable file is told here, in plain words.
  const int fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    FError = String("the file cannot be opened: ") + std::strerror(errno);
    return false;
  }
  ::close(fd);
  String uri;
  if (!GstFileNameToUri(FileName, uri, FError)) return false;
  auto p = std::make_unique<TGstPipeline>(
      "uridecodebin name=src ! videoconvert ! video/x-raw,format=BGR ! appsink name=sink sync=false");
  if (!p->Valid() || !p->SetProperty("src", "uri", uri)) {
    FError = p->Valid() ? "the decoder cannot be made" : p->Error();
    return false;
  }
  TGstFrame first;
  // Pausing prerolls the first frame, which gives the video size; each step waits up to 10
  // seconds.
  if (!p->Pause(10000) || !p->PullFrame("sink", first, true, 10000)) {
    FError = p->Error().empty() ? "no video frames" : GstPlainReason(p->Error());
    return false;
  }
  FWidth = first.Width;
  FHeight = first.Height;
  // An unknown, negative duration is stored as 0.
  FDuration = std::max<Int64>(0, p->DurationNs());
  Integer num = 0, den = 0;
  // The frame length is den/num seconds in nanoseconds: 30/1 gives 33333333 ns.
  if (p->FrameRate("sink", num, den)) FFrameNs = Int64(den) * 1000000000 / num;
  // Elements answer a count in frames by converting the duration with
  // truncation, which loses the last frame of a file whose duration is
  // stored in milliseconds: the duration over the frame length, rounded,
  // goes first.
  if (FFrameNs > 0)
    FFrames = (FDuration + FFrameNs / 2) / FFrameNs;
  else
    FFrames = std::max<Int64>(0, p->DurationFrames());
  FPipeline = std::move(p);
  return true;
}

bool TGstMediaFile::FrameAt(Int64 Ns, TGstFrame& Frame) {
  // Seeks, then pulls the prerolled frame at the new position, waiting up to 10 seconds for each
  // step.
  if (!FPipeline || !FPipeline->SeekNs(Ns, 10000)) return false;
  return FPipeline->PullFrame("sink", Frame, true, 10000);
}
