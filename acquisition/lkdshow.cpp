#include "acquisition/lkdshow.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include "core/lkallocgate.h"
#include "core/lkbitmap.h"
#include "core/lkmsg.h"
#include "dialogs/lkdevicesettingsdlg.h"
#include "platform/atomicfile.h"
#include "platform/gstcaps.h"

namespace {

// How long a seek or a recording's end may hold the caller.
constexpr Integer kSettleMs = 5000;
constexpr Integer kEndMs = 3000;
// Pipeline events kept until taken; older ones go first.
constexpr size_t kMaxEvents = 1000;

const char* const kSubtypes[36] = {"CLPL", "YUYV", "IYUV", "YVU9", "Y411", "Y41P", "YUY2", "YVYU", "UYVY",
                                   "Y211", "YV12", "CLJR", "IF09", "CPLA", "MJPG", "TVMJ", "WAKE", "CFCC",
                                   "IJPG", "Plum", "DVCS", "DVSD", "MDVF", "RGB1", "RGB4", "RGB8", "RGB565",
                                   "RGB555", "RGB24", "RGB32", "ARGB1555", "ARGB4444", "ARGB32", "AYUV", "AI44",
                                   "IA44"};

struct TStandard {
  int Bit;
  const char* Name;
};
const TStandard kStandards[] = {{0, "NTSC_M"},    {1, "NTSC_M_J"},  {2, "NTSC_433"},  {4, "PAL_B"},
                                {5, "PAL_D"},     {7, "PAL_H"},     {8, "PAL_I"},     {9, "PAL_M"},
                                {10, "PAL_N"},    {11, "PAL_60"},   {12, "SECAM_B"},  {13, "SECAM_D"},
                                {14, "SECAM_G"},  {15, "SECAM_H"},  {16, "SECAM_K"},  {17, "SECAM_K1"},
                                {18, "SECAM_L"},  {19, "SECAM_L1"}, {20, "PAL_N_COMBO"}};

std::mutex gAliveLock;
std::set<const TObject*> gAlive;
std::vector<std::pair<String, String>> gExtraInputs;

String Lower(String S) {
  for (char& c : S) c = char(std::tolower(static_cast<unsigned char>(c)));
  return S;
}

String Quoted(const String& S) {
  String Out = "\"";
  for (char c : S) {
    if (c == '"' || c == '\\') Out += '\\';
    Out += c;
  }
  return Out + "\"";
}

// The GStreamer raw format of a subtype name ("" when none fits).
String RawFormat(const String& Subtype) {
  static const std::pair<const char*, const char*> kMap[] = {
      {"YUY2", "YUY2"}, {"YUYV", "YUY2"}, {"UYVY", "UYVY"}, {"YVYU", "YVYU"}, {"IYUV", "I420"}, {"YV12", "YV12"},
      {"RGB24", "BGR"}, {"RGB32", "BGRx"}, {"ARGB32", "BGRA"}, {"RGB565", "RGB16"}, {"RGB555", "RGB15"},
      {"AYUV", "AYUV"}, {"Y41P", "Y41B"}};
  for (const auto& [Name, Fmt] : kMap)
    if (Subtype == Name) return Fmt;
  return String();
}

// The subtype name of a raw format (GStreamer's own name when the table has
// none for it).
String SubtypeOfRaw(const String& Format) {
  for (const char* Name : {"YUY2", "UYVY", "YVYU", "IYUV", "YV12", "RGB24", "RGB32", "ARGB32", "RGB565", "RGB555",
                           "AYUV", "Y41P"})
    if (RawFormat(Name) == Format) return Name;
  return Format;
}

// The pipeline's element a page shows ("" for pages that are no element).
String ElementOfPage(TLKPropertyPages Pages, bool File) {
  switch (Pages) {
    case lkpVideoInput: return "src";
    case lkpAudioInput: return File ? "src" : "asrc";
    case lkpVideoCodec: return "vcodec";
    case lkpAudioCodec: return "acodec";
    default: return String();
  }
}

// A setting's value as a pipeline description writes it.
String LaunchValue(const TDeviceSetting& S) {
  char Buf[64];
  switch (S.Kind) {
    case TDeviceSetting::kText: return Quoted(S.Text);
    case TDeviceSetting::kBoolean: return S.Value != 0 ? "true" : "false";
    case TDeviceSetting::kReal: std::snprintf(Buf, sizeof Buf, "%.17g", S.Value); return Buf;
    default: std::snprintf(Buf, sizeof Buf, "%.0f", std::nearbyint(S.Value)); return Buf;
  }
}

}  // namespace

String SubtypeToName(const String& Subtype) {
  for (const char* N : kSubtypes)
    if (Subtype == N) return N;
  return String();
}

String NameToSubtype(const String& Name) {
  for (const char* N : kSubtypes)
    if (Name == N) return N;
  return kSubtypes[0];
}

String VideoStandardsToText(Cardinal Flags) {
  String T;
  for (const TStandard& S : kStandards)
    if (Flags & (1u << S.Bit)) T += (T.empty() ? "" : " ") + String(S.Name);
  return T;
}

Cardinal VideoStandardsOfV4L2(UInt64 Standards) {
  static const std::pair<UInt64, int> kBits[] = {
      {V4L2_STD_NTSC_M, 0},       {V4L2_STD_NTSC_M_JP, 1},  {V4L2_STD_NTSC_443, 2},
      {V4L2_STD_PAL_B | V4L2_STD_PAL_B1, 4}, {V4L2_STD_PAL_D | V4L2_STD_PAL_D1, 5},
      {V4L2_STD_PAL_H, 7},        {V4L2_STD_PAL_I, 8},      {V4L2_STD_PAL_M, 9},
      {V4L2_STD_PAL_N, 10},       {V4L2_STD_PAL_60, 11},    {V4L2_STD_SECAM_B, 12},
      {V4L2_STD_SECAM_D, 13},     {V4L2_STD_SECAM_G, 14},   {V4L2_STD_SECAM_H, 15},
      {V4L2_STD_SECAM_K, 16},     {V4L2_STD_SECAM_K1, 17},  {V4L2_STD_SECAM_L, 18},
      {V4L2_STD_SECAM_LC, 19},    {V4L2_STD_PAL_Nc, 20}};
  Cardinal Flags = 0;
  for (const auto& [Std, Bit] : kBits)
    if (Standards & Std) Flags |= 1u << Bit;
  return Flags;
}

void LKDShowSetExtraVideoInputs(std::vector<std::pair<String, String>> Inputs) { gExtraInputs = std::move(Inputs); }

bool LKDShowAlive(const TObject* Object) {
  std::lock_guard<std::mutex> L(gAliveLock);
  return gAlive.count(Object) && static_cast<const TLKDirectShow*>(Object)->GetGraphCreated();
}

TLKDirectShow::TLKDirectShow() : FShared(std::make_shared<TShared>()) {
  std::lock_guard<std::mutex> L(gAliveLock);
  gAlive.insert(this);
}

TLKDirectShow::~TLKDirectShow() {
  Disconnect();
  std::lock_guard<std::mutex> L(gAliveLock);
  gAlive.erase(this);
}

// ---------------------------------------------------------------------------
// Devices

TStringList* TLKDirectShow::GetVideoInputs() {
  if (FVideoInputs.GetCount() == 0) {
    FVideoDevs.clear();
    for (const TGstDevice& D : GstListDevices("Video/Source")) FVideoDevs.push_back({D.Name, D.Launch});
    for (const auto& [Name, Launch] : gExtraInputs) FVideoDevs.push_back({Name, Launch});
    for (const TDevice& D : FVideoDevs)
      if (FVideoInputs.IndexOf(D.Name) < 0) FVideoInputs.Add(D.Name);
  }
  return &FVideoInputs;
}

TStringList* TLKDirectShow::GetAudioInputs() {
  if (FAudioInputs.GetCount() == 0) {
    FAudioDevs.clear();
    for (const TGstDevice& D : GstListDevices("Audio/Source")) FAudioDevs.push_back({D.Name, D.Launch});
    for (const TDevice& D : FAudioDevs)
      if (FAudioInputs.IndexOf(D.Name) < 0) FAudioInputs.Add(D.Name);
  }
  return &FAudioInputs;
}

TStringList* TLKDirectShow::GetVideoCodecs() {
  if (FVideoCodecs.GetCount() == 0) {
    FVideoCodecDevs.clear();
    for (const auto& [Name, Factory] : GstListElements("Encoder/Video")) FVideoCodecDevs.push_back({Name, Factory});
    for (const TDevice& D : FVideoCodecDevs) FVideoCodecs.Add(D.Name);
  }
  return &FVideoCodecs;
}

TStringList* TLKDirectShow::GetAudioCodecs() {
  if (FAudioCodecs.GetCount() == 0) {
    FAudioCodecDevs.clear();
    for (const auto& [Name, Factory] : GstListElements("Encoder/Audio")) FAudioCodecDevs.push_back({Name, Factory});
    for (const TDevice& D : FAudioCodecDevs) FAudioCodecs.Add(D.Name);
  }
  return &FAudioCodecs;
}

// The launch text of the Instance-th device named like entry Index of the
// name list; "" for a negative index; the previous choice (as "\x01") for
// an index beyond the list.
String TLKDirectShow::Pick(const std::vector<TDevice>& List, Integer Index, Integer Instance) {
  if (Index < 0) return String();
  std::vector<String> Names;
  for (const TDevice& D : List)
    if (std::find(Names.begin(), Names.end(), D.Name) == Names.end()) Names.push_back(D.Name);
  if (size_t(Index) >= Names.size()) return "\x01";
  Integer Seen = 0;
  for (const TDevice& D : List)
    if (D.Name == Names[size_t(Index)] && Seen++ == Instance) return D.Launch;
  return "\x01";
}

// A choice made again (another index, or the same one: a new element)
// forgets what was set on the element chosen before.
void TLKDirectShow::SetVideoInput(Integer Index, Integer Instance) {
  GetVideoInputs();
  const String L = Pick(FVideoDevs, Index, Instance);
  if (L != "\x01") FVideoInput = L, FKept.erase(lkpVideoInput);
}

void TLKDirectShow::SetAudioInput(Integer Index, Integer Instance) {
  GetAudioInputs();
  const String L = Pick(FAudioDevs, Index, Instance);
  if (L != "\x01") FAudioInput = L, FKept.erase(lkpAudioInput);
}

void TLKDirectShow::SetVideoCodec(Integer Index) {
  GetVideoCodecs();
  const String L = Pick(FVideoCodecDevs, Index, 0);
  if (L != "\x01") FVideoCodec = L, FKept.erase(lkpVideoCodec);
}

void TLKDirectShow::SetAudioCodec(Integer Index) {
  GetAudioCodecs();
  const String L = Pick(FAudioCodecDevs, Index, 0);
  if (L != "\x01") FAudioCodec = L, FKept.erase(lkpAudioCodec);
}

// ---------------------------------------------------------------------------
// The pipeline

bool TLKDirectShow::Connect() {
  if (FPipe) return true;
  {
    std::lock_guard<std::mutex> L(FShared->Lock);
    FShared->Events.clear();
    FShared->Error.clear();
    FShared->EndOfStream = false;
  }
  const bool File = !InputFileName.empty();
  if (!File && FVideoInput.empty()) {
    std::lock_guard<std::mutex> L(FShared->Lock);
    FShared->Error = "no video input and no media file is chosen";
    return false;
  }
  // ".avi" and ".asf" are written; other extensions write no file. An ASF
  // file holds only its own kinds of streams: without a chosen codec its
  // video is coded as WMV and a recorded input's sound as WMA.
  const String Ext = Lower(OutputFileName.size() >= 4 ? OutputFileName.substr(OutputFileName.size() - 4) : "");
  const bool Asf = Ext == ".asf";
  FRecording = Ext == ".avi" || Asf;
  const String Mux = Asf ? "asfmux" : "avimux";
  const String VideoCoder =
      !FVideoCodec.empty() ? FVideoCodec + " name=vcodec" : Asf ? String("avenc_wmv2 name=vcodec") : String();
  const String InputAudioCoder =
      !FAudioCodec.empty() ? FAudioCodec + " name=acodec" : Asf ? String("avenc_wmav2 name=acodec") : String();
  FHasGrabber = GrabberEnabled && FVideoCodec.empty();
  const char* Sync = File ? "true" : "false";
  // The formats the device offers, asked before the pipeline holds it.
  std::vector<std::unique_ptr<TLKVideoFormat>> Formats;
  if (!File) {
    String Why;
    for (const TGstVideoCaps& C : GstSourceCaps(FVideoInput, Why)) {
      auto F = std::make_unique<TLKVideoFormat>();
      F->SubtypeName = SubtypeOfRaw(C.Format);
      F->MinOutputWidth = C.MinWidth;
      F->MaxOutputWidth = C.MaxWidth;
      F->MinOutputHeight = C.MinHeight;
      F->MaxOutputHeight = C.MaxHeight;
      F->OutputGranularityX = C.StepWidth;
      F->OutputGranularityY = C.StepHeight;
      if (C.MinWidth == C.MaxWidth && C.MinHeight == C.MaxHeight && C.MaxRate > 0)
        F->BitRate = Integer(std::min<double>(
            double(GstFrameBytes(C.Format, C.MaxWidth, C.MaxHeight)) * 8 * C.MaxRate, double(INT32_MAX)));
      Formats.push_back(std::move(F));
    }
  }
  String D, Uri;
  if (File) {
    // A file name becomes an address with its reserved characters ("#",
    // "%", "?", blanks) escaped; an address stays as it is.
    Uri = InputFileName;
    String Why;
    if (Uri.find("://") == String::npos && !GstFileNameToUri(InputFileName, Uri, Why)) Uri = "file://" + InputFileName;
    D = "uridecodebin name=src uri=" + Quoted(Uri) + " ! queue ! videoconvert";
  } else {
    D = FVideoInput + " name=src";
    if (FWantWidth > 0 && FWantHeight > 0) {
      D += " ! video/x-raw,width=" + std::to_string(FWantWidth) + ",height=" + std::to_string(FWantHeight);
      const String Fmt = RawFormat(FWantSubtype);
      if (!Fmt.empty()) D += ",format=" + Fmt;
    }
    D += " ! queue ! videoconvert";
  }
  std::vector<String> Branches;
  if (FHasGrabber)
    Branches.push_back(String("queue ! video/x-raw,format=BGR ! appsink name=grab sync=") + Sync);
  if (FRecording)
    Branches.push_back("queue ! videoconvert" + (VideoCoder.empty() ? String() : " ! " + VideoCoder) + " ! " + Mux +
                       " name=mux ! filesink location=" + Quoted(OutputFileName));
  else if (!FVideoCodec.empty())
    Branches.push_back("queue ! " + FVideoCodec + " name=vcodec ! fakesink sync=" + Sync);
  if (Branches.empty()) Branches.push_back(String("fakesink sync=") + Sync);
  if (Branches.size() == 1) {
    D += " ! " + Branches[0];
  } else {
    D += " ! tee name=t";
    for (const String& B : Branches) D += " t. ! " + B;
  }
  if (!FAudioInput.empty()) {
    // Through the audio codec (or directly) to the recording, or to nothing.
    D += " " + FAudioInput + " name=asrc ! queue ! audioconvert";
    if (FRecording ? !InputAudioCoder.empty() : !FAudioCodec.empty())
      D += " ! " + (FRecording ? InputAudioCoder : FAudioCodec + " name=acodec");
    D += FRecording ? " ! mux." : " ! fakesink sync=false";
  }
  // The file's audio goes through the audio codec to the file written (or
  // to nothing), unless an audio input already takes the codec, and, with
  // PlayAudio, to the speakers. Linked only when the file has audio: a
  // branch that never gets a stream would hold the pipeline back for ever.
  const bool FileAudioToCodec = File && !FAudioCodec.empty() && FAudioInput.empty();
  if ((FileAudioToCodec || (File && PlayAudio)) && FileHasAudio(Uri)) {
    std::vector<String> Audio;
    if (FileAudioToCodec)
      Audio.push_back(FAudioCodec + " name=acodec ! " + (FRecording ? String("mux.") : "fakesink sync=" + String(Sync)));
    if (PlayAudio) Audio.push_back("autoaudiosink");
    D += " src. ! queue ! audioconvert ! audioresample";
    if (Audio.size() == 1) {
      D += " ! " + Audio[0];
    } else {
      D += " ! tee name=at";
      for (const String& B : Audio) D += " at. ! queue ! " + B;
    }
  }

  auto P = std::make_unique<TGstPipeline>(D);
  if (!P->Valid()) {
    std::lock_guard<std::mutex> L(FShared->Lock);
    FShared->Error = "the pipeline cannot be made: " + P->Error();
    return false;
  }
  // The streaming threads only record and post, to the notify window of
  // the moment (SetNotifyWindow may change it while the pipeline runs).
  std::shared_ptr<TShared> Shared = FShared;
  {
    std::lock_guard<std::mutex> L(Shared->Lock);
    Shared->Notify = FNotify;
    Shared->EventMessage = FEventMessage;
    Shared->NewFrameMessage = FNewFrameMessage;
  }
  const auto Self = reinterpret_cast<LPARAM>(static_cast<TObject*>(this));
  P->OnBusMessage([Shared, Self](const TGstMessage& M) {
    Integer Code = 0;
    switch (M.Kind) {
      case TGstMessage::EndOfStream: Code = 1, Shared->EndOfStream = true; break;
      case TGstMessage::Error: Code = 2; break;
      case TGstMessage::Warning: Code = 3; break;
      case TGstMessage::StateChanged: Code = 4; break;
      default: return;
    }
    TWindowHandle Notify;
    Cardinal EventMsg = 0;
    {
      std::lock_guard<std::mutex> L(Shared->Lock);
      if (Code == 2 && Shared->Error.empty()) Shared->Error = M.Text;
      if (Shared->Events.size() >= kMaxEvents) Shared->Events.erase(Shared->Events.begin());
      Shared->Events.push_back(Code);
      Notify = Shared->Notify;
      EventMsg = Shared->EventMessage;
    }
    if (EventMsg) PostMessage(Notify, EventMsg, 0, Self);
  });
  // The grabber keeps the newest frame; it is announced when a notify
  // window was set at the connection.
  if (FHasGrabber)
    P->OnNewFrame("grab", [Shared, Self, Announce = FNewFrameMessage != 0] {
      if (!Announce) return;
      TWindowHandle Notify;
      Cardinal FrameMsg = 0;
      {
        std::lock_guard<std::mutex> L(Shared->Lock);
        Notify = Shared->Notify;
        FrameMsg = Shared->NewFrameMessage;
      }
      // A stream of frames never floods the main thread: a waiting
      // message takes the newest frame's place.
      if (FrameMsg) PostCoalescedMessage(Notify, FrameMsg, 0, Self);
    });
  FPipe = std::move(P);
  FDescription = D;
  FRate = 1.0;
  FTimeFormat = tfTime;
  FLast = TGstFrame();
  FFormats = std::move(Formats);
  // The elements get again what the user set on them.
  for (const auto& [Pages, Kept] : FKept)
    if (Kept.Launch == LaunchOfPage(TLKPropertyPages(Pages)))
      for (const TDeviceSetting& S : Kept.Settings)
        FPipe->ApplySetting(ElementOfPage(TLKPropertyPages(Pages), File), S);
  // The inputs of the device the source reads (a source that names no
  // video device has none).
  VideoInputSources.Clear();
  if (!File) {
    FDevice = std::make_unique<TV4L2Device>(FPipe->StringProperty("src", "device"));
    for (const String& Name : FDevice->Inputs()) VideoInputSources.Add(Name);
    const String Standards = VideoStandardsToText(VideoStandardsOfV4L2(FDevice->Standards()));
    for (const auto& F : FFormats) F->Standards = Standards;
  }
  return true;
}

bool TLKDirectShow::FileHasAudio(const String& Uri) {
  TGstMediaStreams Streams;
  String Why;
  return GstProbeStreams(Uri, kSettleMs, Streams, Why) && Streams.Audio > 0;
}

void TLKDirectShow::Disconnect() {
  if (!FPipe) return;
  // A recording gets its end so that the file is finished.
  if (FRecording && FPipe->State(0) == 2) FPipe->EndStream(kEndMs);
  FPipe->Stop();
  FPipe.reset();
  FDevice.reset();
  FFormats.clear();
  VideoInputSources.Clear();
}

bool TLKDirectShow::SaveGraph(const String& FileName) {
  if (!FPipe || FileName.empty()) return false;
  try {
    // With what the user set on its elements, so that the pipeline the
    // line builds is the one that runs.
    String Line = FDescription;
    const bool File = !InputFileName.empty();
    for (const auto& [Pages, Kept] : FKept) {
      const String Tag = " name=" + ElementOfPage(TLKPropertyPages(Pages), File);
      size_t At = Line.find(Tag + " ");
      if (Kept.Launch != LaunchOfPage(TLKPropertyPages(Pages)) || At == String::npos) continue;
      At += Tag.size();
      for (const TDeviceSetting& S : Kept.Settings) {
        const String Assign = " " + S.Key + "=" + LaunchValue(S);
        Line.insert(At, Assign);
        At += Assign.size();
      }
    }
    Line += "\n";
    WriteFileAtomically(FileName, [&](TStream* S) {
      S->WriteBuffer(Line.data(), static_cast<Integer>(Line.size()));
    });
  } catch (const std::exception& E) {
    std::lock_guard<std::mutex> L(FShared->Lock);
    FShared->Error = "the pipeline cannot be saved: " + String(E.what());
    return false;
  }
  return true;
}

void TLKDirectShow::Run() {
  // A file that gives no frame within the bound ends with an error event,
  // even when its decoder failed without saying so.
  if (FPipe) FPipe->PlayAsync(InputFileName.empty() ? -1 : kSettleMs);
}

void TLKDirectShow::Pause() {
  // A file is cued (its first frame decoded) before the caller asks for
  // lengths and frames; a live source has nothing to cue. Bounded: a
  // pipeline that never settles does not hold the caller.
  if (FPipe && !FPipe->Pause(kSettleMs)) {
    std::lock_guard<std::mutex> L(FShared->Lock);
    if (FShared->Error.empty()) FShared->Error = FPipe->Error();
  }
}

void TLKDirectShow::Stop() {
  if (!FPipe) return;
  if (FRecording && FPipe->State(0) == 2) FPipe->EndStream(kEndMs);
  if (InputFileName.empty() || FPipe->State(0) == 0) {
    FPipe->Ready();
    return;
  }
  // A media file's decoder gives its streams anew each time it is cued,
  // and the pipeline's links to them are made once: stopped, the pipeline
  // is built again, at the file's start, in the same time format.
  const TLKTimeFormat Format = FTimeFormat;
  Disconnect();
  if (Connect()) FTimeFormat = Format;
}

TLKDirectShowState TLKDirectShow::State() {
  if (!FPipe) return gsStopped;
  const Integer S = FPipe->State(100);
  return S == 2 ? gsRunning : S == 1 ? gsPaused : gsStopped;
}

void TLKDirectShow::SetRate(double Rate) {
  if (!FPipe || !(Rate > 0)) return;
  FPipe->State(1000);  // a state change under way settles first
  if (FPipe->SetRate(Rate, std::max<Int64>(0, FPipe->PositionNs()))) FRate = Rate;
}

bool TLKDirectShow::SetXTimeFormat(TLKTimeFormat Format) {
  if (!FPipe) return false;
  if (Format == tfTime || (Format == tfFrame && FPipe->DurationFrames() >= 0)) {
    FTimeFormat = Format;
    return true;
  }
  return false;
}

Int64 TLKDirectShow::ConvertTimeFormat(Int64 Value, TLKTimeFormat From, TLKTimeFormat To) {
  if (!FPipe) return 0;  // nothing to convert with
  if (From == To) return Value;
  const Int64 Frame = GetAverageTimePerFrame();
  if (Frame <= 0) return 0;
  if (From == tfTime && To == tfFrame) return Value / Frame;
  if (From == tfFrame && To == tfTime) return Value * Frame;
  return 0;
}

Int64 TLKDirectShow::GetDuration() {
  if (!FPipe) return 0;
  const Int64 V = FTimeFormat == tfFrame ? FPipe->DurationFrames() : FPipe->DurationNs();
  if (V < 0) return 0;
  return FTimeFormat == tfFrame ? V : V / 100;
}

Int64 TLKDirectShow::GetPosition() {
  if (!FPipe) return 0;
  const Int64 Ns = FPipe->PositionNs();
  if (FTimeFormat != tfFrame) return Ns < 0 ? 0 : Ns / 100;
  // Frames from the time and the frame length where the stream states its
  // rate (elements answer position queries in frames unevenly).
  const Int64 Frame = GetAverageTimePerFrame();
  if (Frame > 0 && Ns >= 0) return (Ns / 100 + Frame / 2) / Frame;
  const Int64 V = FPipe->PositionFrames();
  return V < 0 ? 0 : V;
}

void TLKDirectShow::SetPosition(Int64 Position) {
  if (!FPipe || Position < 0) return;
  FShared->EndOfStream = false;
  if (FTimeFormat == tfFrame) FPipe->SeekFrames(Position, kSettleMs);
  else FPipe->SeekNs(Position > INT64_MAX / 100 ? INT64_MAX : Position * 100, kSettleMs);
}

bool TLKDirectShow::GetEndOfStream() { return !FPipe || FShared->EndOfStream.load(); }

bool TLKDirectShow::Step(Integer Frames) { return FPipe && FPipe->Step(Frames); }

TLKVideoFormat* TLKDirectShow::GetVideoFormats(Integer I) {
  return I >= 0 && size_t(I) < FFormats.size() ? FFormats[size_t(I)].get() : nullptr;
}

void TLKDirectShow::SetCurrentVideoFormat(Integer Width, Integer Height, const String& SubtypeName) {
  FWantWidth = Width;
  FWantHeight = Height;
  if (!SubtypeName.empty()) FWantSubtype = SubtypeName;
  NewCaptureFormat();
}

void TLKDirectShow::GetCurrentVideoFormat(Integer& Width, Integer& Height, String& SubtypeName) {
  Width = Height = 0;
  SubtypeName.clear();
  if (!FPipe) return;
  // The format the device delivers, as its source negotiated it.
  TGstVideoCaps C;
  if (InputFileName.empty() && FPipe->SourceFormat("src", C)) {
    Width = C.MaxWidth;
    Height = C.MaxHeight;
    SubtypeName = SubtypeOfRaw(C.Format);
    return;
  }
  // Otherwise (a media file) the size of the frames the grabber takes.
  if (!FHasGrabber) return;
  TGstFrame F;
  if (FLast.Width > 0 || FPipe->PullFrame("grab", F, true, 0) || FPipe->LatestFrame("grab", F)) {
    if (F.Width > 0) FLast = std::move(F);
    Width = FLast.Width;
    Height = FLast.Height;
  }
}

Int64 TLKDirectShow::GetAverageTimePerFrame() {
  if (!FPipe) return 0;
  // The device's rate, else that of the frames the grabber takes.
  TGstVideoCaps C;
  if (InputFileName.empty() && FPipe->SourceFormat("src", C) && C.MaxRate > 0)
    return Int64(10000000 / C.MaxRate + 1e-6);
  Integer Num = 0, Den = 0;
  if (!FHasGrabber || !FPipe->FrameRate("grab", Num, Den)) return 0;
  return Int64(Den) * 10000000 / Num;
}

void TLKDirectShow::SetNotifyWindow(const TWindowHandle& Window, Cardinal NewFrameMessage, Cardinal EventMessage) {
  FNotify = Window;
  FNewFrameMessage = NewFrameMessage;
  FEventMessage = EventMessage;
  // A running pipeline posts to the new window from now on.
  std::lock_guard<std::mutex> L(FShared->Lock);
  FShared->Notify = Window;
  FShared->EventMessage = EventMessage;
  FShared->NewFrameMessage = NewFrameMessage;
}

bool TLKDirectShow::GetEventCode(Integer& Code) {
  std::lock_guard<std::mutex> L(FShared->Lock);
  if (FShared->Events.empty()) return false;
  Code = FShared->Events.front();
  FShared->Events.erase(FShared->Events.begin());
  return true;
}

namespace {

// Makes Bitmap a 24-bit picture of W x H in memory for a frame (frames come
// many a second: a file-backed bitmap takes them in memory); false when the
// allocation gate refuses the size.
bool PrepareFrameBitmap(TLKBitmap* Bitmap, Integer W, Integer H) {
  TProgressRec Pr;
  if (!LKAllowPicture(W, H, 24, Pr, "video frame")) return false;
  if (Bitmap->GetWidth() != W || Bitmap->GetHeight() != H || Bitmap->GetPixelFormat() != lk24RGB)
    Bitmap->Allocate(W, H, lk24RGB);
  // After the allocation, whose size rule may choose a file again.
  if (Bitmap->GetLocation() == lkFile) Bitmap->SetLocation(lkMemory);
  return true;
}

}  // namespace

void TLKDirectShow::GetSample(TLKBitmap* Bitmap) {
  if (!FPipe || !FHasGrabber || !Bitmap) return;
  TGstFrame F;
  // Paused: the frame shown (the preroll); running: the newest one, or the
  // last one taken when no newer came.
  const bool Got = FPipe->State(0) == 1 ? FPipe->PullFrame("grab", F, true, 0) : FPipe->LatestFrame("grab", F);
  if (Got) FLast = std::move(F);
  if (FLast.Width <= 0 || FLast.Height <= 0) {
    // No frame yet: once the format is settled the bitmap still becomes a
    // 24-bit one of the frames' size, with no pixel written.
    Integer W = 0, H = 0;
    String Sub;
    GetCurrentVideoFormat(W, H, Sub);
    if (W > 0 && H > 0) PrepareFrameBitmap(Bitmap, W, H);
    return;
  }
  if (!PrepareFrameBitmap(Bitmap, FLast.Width, FLast.Height)) return;
  for (Integer y = 0; y < FLast.Height; ++y)
    std::memcpy(Bitmap->GetScanLine(y), FLast.Pixels.data() + size_t(y) * size_t(FLast.Stride),
                size_t(FLast.Width) * 3);
}

void TLKDirectShow::BufferToTLKBitmap(const void* Buffer, Integer Size, TLKBitmap* Bitmap) {
  if (!FPipe || !FHasGrabber || Buffer == nullptr || Bitmap == nullptr || Size <= 0) return;
  Integer W = FLast.Width, H = FLast.Height;
  if (W <= 0 || H <= 0) {
    String Sub;
    GetCurrentVideoFormat(W, H, Sub);
  }
  if (W <= 0 || H <= 0) return;
  const UInt64 RowBytes = UInt64(W) * 3, Stride = (RowBytes + 3) / 4 * 4;
  if (Stride * UInt64(H) > UInt64(Size)) return;
  if (!PrepareFrameBitmap(Bitmap, W, H)) return;
  const Byte* Src = static_cast<const Byte*>(Buffer);
  for (Integer y = 0; y < H; ++y)
    std::memcpy(Bitmap->GetScanLine(H - 1 - y), Src + size_t(y) * size_t(Stride), size_t(RowBytes));
}

// ---------------------------------------------------------------------------
// The device's inputs and tuner, the encoder's quality

namespace {

// Keys of the settings this object adds to an element's own.
const String kControlKey = "control:";  // followed by the device's control number
const char* const kFormatKey = "format";
const char* const kWidthKey = "width";
const char* const kHeightKey = "height";
const char* const kInputKey = "input";
const char* const kFrequencyKey = "frequency";

}  // namespace

Integer TLKDirectShow::GetInputSource() {
  const Integer I = FDevice ? FDevice->Input() : -1;
  return I < 0 ? 0 : I;
}

void TLKDirectShow::SetInputSource(Integer Input) {
  if (FDevice && Input >= 0 && Input < VideoInputSources.GetCount()) FDevice->SetInput(Input);
}

void TLKDirectShow::SetVideoTunerChannel(Integer Channel) {
  if (FDevice) FDevice->SetFrequencyKHz(Channel);
}

Integer TLKDirectShow::GetVideoTunerChannel() {
  const Int64 F = FDevice ? FDevice->FrequencyKHz() : -1;
  return F < 0 ? 0 : Integer(std::min<Int64>(F, INT32_MAX));
}

bool TLKDirectShow::TunerFindSignal() { return FDevice && FDevice->Signal() > 0; }

void TLKDirectShow::SetVideoCodecQuality(double Quality) {
  TDeviceSetting S;
  if (!FPipe || std::isnan(Quality) || !GstQualitySetting(*FPipe, "vcodec", S)) return;
  GstSetQualityFraction(S, Quality);
  if (FPipe->ApplySetting("vcodec", S)) Keep(lkpVideoCodec, S);
}

double TLKDirectShow::GetVideoCodecQuality() {
  TDeviceSetting S;
  if (!FPipe || !GstQualitySetting(*FPipe, "vcodec", S)) return 0;
  return GstQualityFraction(S);
}

// ---------------------------------------------------------------------------
// Property pages

namespace {

String SizeText(Integer W, Integer H) { return std::to_string(W) + " x " + std::to_string(H); }

// A format's line in the format list: its subtype and the sizes it takes
// ("any size" for a format whose sizes reach as far as a size can go).
String FormatLabel(const TLKVideoFormat& V) {
  const bool Any = V.MinOutputWidth <= 1 && V.MinOutputHeight <= 1 && V.MaxOutputWidth == INT32_MAX &&
                   V.MaxOutputHeight == INT32_MAX;
  if (Any) return V.SubtypeName + "  " + lkmsg(LKMSG_ANYSIZE, msSystem);
  String Label = V.SubtypeName + "  " + SizeText(V.MinOutputWidth, V.MinOutputHeight);
  if (V.MaxOutputWidth != V.MinOutputWidth || V.MaxOutputHeight != V.MinOutputHeight)
    Label += " - " + SizeText(V.MaxOutputWidth, V.MaxOutputHeight);
  return Label;
}

}  // namespace

std::vector<TDeviceSetting> TLKDirectShow::PropertySettings(TLKPropertyPages Pages, TLKPropertyPagesType Type) {
  std::vector<TDeviceSetting> Out;
  if (!FPipe) return Out;
  if (Type == lktOutput && Pages == lkpVideoInput && !FFormats.empty()) {
    // The capture format: the device's formats, and a size within them.
    const String Group = lkmsg(LKMSG_FORMAT, msSystem);
    TDeviceSetting F;
    F.Key = kFormatKey, F.Label = Group, F.Group = Group, F.Kind = TDeviceSetting::kChoice, F.Value = -1;
    TDeviceSetting W, H;
    W.Key = kWidthKey, W.Label = lkmsg(LKMSG_WIDTH, msSystem), W.Group = Group;
    H.Key = kHeightKey, H.Label = lkmsg(LKMSG_HEIGHT, msSystem), H.Group = Group;
    W.Min = H.Min = INT32_MAX;
    Integer CurW = 0, CurH = 0;
    String Sub;
    GetCurrentVideoFormat(CurW, CurH, Sub);
    // The format in use is the one shown chosen: the one asked for, else
    // the one the device delivers.
    const String InUse = FWantSubtype.empty() ? Sub : FWantSubtype;
    for (size_t i = 0; i < FFormats.size(); ++i) {
      const TLKVideoFormat& V = *FFormats[i];
      F.Choices.emplace_back(FormatLabel(V), Int64(i));
      if (F.Value < 0 && !InUse.empty() && V.SubtypeName == InUse) F.Value = double(i);
      W.Min = std::min<double>(W.Min, V.MinOutputWidth), W.Max = std::max<double>(W.Max, V.MaxOutputWidth);
      H.Min = std::min<double>(H.Min, V.MinOutputHeight), H.Max = std::max<double>(H.Max, V.MaxOutputHeight);
    }
    W.Value = FWantWidth > 0 ? FWantWidth : CurW;
    H.Value = FWantHeight > 0 ? FWantHeight : CurH;
    Out = {std::move(F), std::move(W), std::move(H)};
    return Out;
  }
  if (Type != lktFilter) return Out;
  if (Pages == lkpVideoInputSource) {
    if (!FDevice || VideoInputSources.GetCount() == 0) return Out;
    TDeviceSetting S;
    S.Key = kInputKey, S.Label = lkmsg(LKMSG_INPUT, msSystem), S.Group = FDevice->Card();
    S.Kind = TDeviceSetting::kChoice;
    for (Integer i = 0; i < VideoInputSources.GetCount(); ++i) S.Choices.emplace_back(VideoInputSources.Strings(i), i);
    S.Value = GetInputSource();
    Out.push_back(std::move(S));
    return Out;
  }
  if (Pages == lkpTuner) {
    Int64 Low = 0, High = 0;
    if (!FDevice || !FDevice->FrequencyRangeKHz(Low, High)) return Out;
    TDeviceSetting S;
    S.Key = kFrequencyKey, S.Label = lkmsg(LKMSG_FREQUENCY, msSystem) + " (kHz)", S.Group = FDevice->Card();
    S.Min = double(Low), S.Max = double(High), S.Value = double(std::max<Int64>(0, FDevice->FrequencyKHz()));
    Out.push_back(std::move(S));
    return Out;
  }
  Out = FPipe->Settings(ElementOfPage(Pages, !InputFileName.empty()));
  if (Pages == lkpVideoInput && FDevice)
    for (TDeviceSetting& C : FDevice->Controls()) {
      C.Key = kControlKey + C.Key;
      C.Group = FDevice->Card();
      Out.push_back(std::move(C));
    }
  return Out;
}

bool TLKDirectShow::ApplyPropertySetting(TLKPropertyPages Pages, TLKPropertyPagesType Type,
                                         const TDeviceSetting& Setting) {
  if (!FPipe || !std::isfinite(Setting.Value)) return false;
  const double V = Setting.Value;
  if (Type == lktOutput && Pages == lkpVideoInput) {
    if (Setting.Key == kFormatKey) {
      if (V < 0 || V >= double(FFormats.size())) return false;
      FWantSubtype = FFormats[size_t(V)]->SubtypeName;
    } else if (Setting.Key == kWidthKey || Setting.Key == kHeightKey) {
      if (V < 1 || V > INT32_MAX) return false;
      (Setting.Key == kWidthKey ? FWantWidth : FWantHeight) = Integer(std::lround(V));
    } else {
      return false;
    }
    return true;
  }
  if (Type != lktFilter) return false;
  if (Pages == lkpVideoInputSource) {
    if (Setting.Key != kInputKey || !FDevice || V < 0 || V >= VideoInputSources.GetCount()) return false;
    return FDevice->SetInput(Integer(V));
  }
  if (Pages == lkpTuner) {
    if (Setting.Key != kFrequencyKey || !FDevice || V < 0 || V > 1e12) return false;
    return FDevice->SetFrequencyKHz(std::llround(V));
  }
  if (Pages == lkpVideoInput && FDevice && Setting.Key.rfind(kControlKey, 0) == 0) {
    Cardinal Id = 0;
    try {
      const unsigned long N = std::stoul(Setting.Key.substr(kControlKey.size()));
      if (N > UINT32_MAX) return false;
      Id = Cardinal(N);
    } catch (const std::exception&) {
      return false;
    }
    if (std::fabs(V) > 9e18) return false;
    return FDevice->SetControl(Id, std::llround(V));
  }
  if (!FPipe->ApplySetting(ElementOfPage(Pages, !InputFileName.empty()), Setting)) return false;
  Keep(Pages, Setting);
  return true;
}

String TLKDirectShow::LaunchOfPage(TLKPropertyPages Pages) const {
  const bool File = !InputFileName.empty();
  switch (Pages) {
    case lkpVideoInput: return File ? "file " + InputFileName : FVideoInput;
    case lkpAudioInput: return File ? "file " + InputFileName : FAudioInput;
    case lkpVideoCodec: return FVideoCodec;
    case lkpAudioCodec: return FAudioCodec;
    default: return String();
  }
}

void TLKDirectShow::Keep(TLKPropertyPages Pages, const TDeviceSetting& Setting) {
  TKept& K = FKept[Pages];
  const String Launch = LaunchOfPage(Pages);
  if (K.Launch != Launch) K = TKept{Launch, {}};
  for (TDeviceSetting& S : K.Settings)
    if (S.Key == Setting.Key) {
      S = Setting;
      return;
    }
  K.Settings.push_back(Setting);
}

bool TLKDirectShow::ShowPropertyPages(TLKPropertyPages Pages, TLKPropertyPagesType Type, bool CheckOnly) {
  if (!FPipe && !Connect()) return false;
  const std::vector<TDeviceSetting> Settings = PropertySettings(Pages, Type);
  if (Settings.empty()) return false;
  if (CheckOnly) return true;
  TLKDeviceSettingsDialog Dialog(Settings, lkmsg(LKMSG_PROPERTIES, msSystem));
  bool Changed = false;
  if (!Dialog.Execute([&](const TDeviceSetting& S) {
        const bool Ok = ApplyPropertySetting(Pages, Type, S);
        Changed = Changed || Ok;
        return Ok;
      }))
    return false;
  if (Changed && Type == lktOutput) NewCaptureFormat();
  return true;
}

// A new capture format needs the device's pipeline built again, in the
// state it was in; a recording is never started over (that would replace
// the file just written), so it takes the format at its next connection.
void TLKDirectShow::NewCaptureFormat() {
  if (!FPipe || FRecording || !InputFileName.empty()) return;
  const TLKDirectShowState Was = State();
  Disconnect();
  if (Connect()) {
    if (Was == gsRunning) Run();
    else if (Was == gsPaused) Pause();
  }
}

String TLKDirectShow::GetLastError() const {
  std::lock_guard<std::mutex> L(FShared->Lock);
  return FShared->Error;
}
