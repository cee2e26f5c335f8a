// Media files and devices over GStreamer: a pipeline wrapper with its bus,
// a frame pull from an application sink, and a media file opened for
// single frames (duration, frame rate, seeks by time).
//
// Frames come out as 24-bit rows in blue, green, red order, top row first,
// each row padded to a multiple of four bytes.
//
// Threads: GStreamer runs its own streaming threads; these objects are used
// from one thread at a time and wait on that thread (never for longer than
// the timeouts they are given). GStreamer is loaded (platform/backendload.h)
// and initialised once, on first use; when it cannot be loaded, pipelines
// are not Valid, media files do not open and no devices or elements are
// listed.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/devicesetting.h"
#include "platform/system.h"

/// One video frame pulled from a sink.
struct TGstFrame {
  Integer Width = 0;
  Integer Height = 0;
  Integer Stride = 0;          ///< bytes per row
  std::vector<Byte> Pixels;    ///< Height rows of Stride bytes, top row first
  Int64 Position = -1;         ///< presentation time in nanoseconds, -1 when unknown
};

/// What the bus said.
struct TGstMessage {
  enum TKind { None, EndOfStream, Error, Warning, StateChanged, Other } Kind = None;
  String Text;  ///< the error or warning text, with its debug detail
};

/// What a sink with a new-frame procedure keeps: the procedure and the
/// newest sample.
struct TGstFrameHolder {
  String Sink;
  std::function<void()> Proc;
  std::mutex Lock;
  TGstFrame Latest;
  bool HasLatest = false;
};

struct TGstVideoCaps;

/// A pipeline made from a description ("videotestsrc ! appsink name=sink").
class TGstPipeline {
 public:
  /// Parses Description; Error() says why when that failed (Valid false).
  explicit TGstPipeline(const String& Description);
  ~TGstPipeline();
  TGstPipeline(const TGstPipeline&) = delete;
  TGstPipeline& operator=(const TGstPipeline&) = delete;
  bool Valid() const;
  String Error() const { return FError; }
  /// Sets a string property of the element named Element.
  bool SetProperty(const String& Element, const String& Property, const String& Value);
  /// Goes to paused (prerolled) or playing and waits up to TimeoutMs for
  /// the change; false (Error set from the bus) when it fails.
  bool Pause(Integer TimeoutMs);
  bool Play(Integer TimeoutMs);
  /// Back to the null state (frees the streaming threads).
  void Stop();
  /// Duration in nanoseconds, -1 when the pipeline cannot tell.
  Int64 DurationNs();
  /// Duration in frames, -1 when the pipeline cannot tell.
  Int64 DurationFrames();
  /// Seeks to Ns nanoseconds, exactly (not to the key frame before), and
  /// waits up to TimeoutMs for the pipeline to settle there.
  bool SeekNs(Int64 Ns, Integer TimeoutMs);
  /// The next bus message, waiting up to TimeoutMs (None when none came).
  TGstMessage PopMessage(Integer TimeoutMs);
  /// The frame an application sink named Sink holds: the prerolled one in
  /// the paused state, the next one while playing. False at the end of the
  /// stream, on a timeout, or when the sink gives no 24-bit frame.
  bool PullFrame(const String& Sink, TGstFrame& Frame, bool Preroll, Integer TimeoutMs);
  /// The frame rate the sink negotiated (Num/Den), false before it has.
  bool FrameRate(const String& Sink, Integer& Num, Integer& Den);
  /// The raw video format the element named Element negotiated on its
  /// source pad (one size and rate); false before it has, or when that pad
  /// carries no raw video.
  bool SourceFormat(const String& Element, TGstVideoCaps& Caps);

  // ---- control of a running pipeline (capture and playback)

  /// Starts the change to paused or playing without waiting for it.
  /// With PrerollLimitMs 0 or more, a pipeline that has not prerolled
  /// (its first frame at the sinks) that long after gives the change up
  /// with an error on its bus, also when no element said what went wrong.
  bool PauseAsync();
  bool PlayAsync(Integer PrerollLimitMs = -1);
  /// Back to the ready state (stopped, resources kept).
  void Ready();
  /// The state after waiting up to TimeoutMs for a change under way:
  /// 0 stopped (null or ready), 1 paused, 2 playing.
  Integer State(Integer TimeoutMs);
  /// Position in nanoseconds or in frames, -1 when the pipeline cannot tell.
  Int64 PositionNs();
  Int64 PositionFrames();
  /// Seeks to a frame (the pipeline's default format), exactly; false when
  /// the pipeline cannot seek by frames.
  bool SeekFrames(Int64 Frame, Integer TimeoutMs);
  /// Plays from the current position at Rate (1 normal, 2 twice as fast).
  bool SetRate(double Rate, Int64 PositionNs);
  /// Moves Frames video frames on while paused.
  bool Step(Int64 Frames);
  /// Sends the end of the stream down the pipeline and waits up to
  /// TimeoutMs for it to arrive (so that muxers finish their files).
  bool EndStream(Integer TimeoutMs);
  /// Called on a streaming thread for every frame the sink named Sink
  /// receives; it must only post. The newest frame is taken from the sink
  /// and kept for LatestFrame (the sink then never holds the stream back).
  bool OnNewFrame(const String& Sink, std::function<void()> Proc);
  /// The newest frame kept for a sink with OnNewFrame; false before the
  /// first.
  bool LatestFrame(const String& Sink, TGstFrame& Frame);
  /// Called on the thread that posts it for every bus message; it must
  /// only post. The messages stay on the bus for PopMessage.
  void OnBusMessage(std::function<void(const TGstMessage& Message)> Proc);

  // ---- the settings of an element

  /// A string property of the element named Element; "" when the element
  /// or a string property of that name is missing.
  String StringProperty(const String& Element, const String& Property);
  /// The properties of the element named Element that can be written once
  /// it is made: numbers with their ranges, switches, enumerations with
  /// their entries, and texts, each with its present value (Group: the
  /// element's long name). None for a missing element.
  std::vector<TDeviceSetting> Settings(const String& Element);
  /// Writes one property back, as Settings described it (numbers held to
  /// the property's range); false when the element or the property is
  /// missing or takes no such value.
  bool ApplySetting(const String& Element, const TDeviceSetting& Setting);

  // ---- frames pushed into an application source

  /// Pushes one frame into the application source named Src, whose caps
  /// fix a 24-bit blue, green, red frame of Width x Height: FillRow(y, Out)
  /// writes row y's Width * 3 bytes (top row first). PtsNs and DurationNs
  /// time the frame. Waits while the source holds as many bytes as it may
  /// (never longer than TimeoutMs); false with Error() set when the
  /// pipeline failed, the wait ran out or the frame does not fit the caps.
  bool PushFrame(const String& Src, Integer Width, Integer Height, Int64 PtsNs, Int64 DurationNs,
                 const std::function<void(Integer Row, Byte* Out)>& FillRow, Integer TimeoutMs);
  /// Ends the frames of the application source named Src after those
  /// pushed and waits up to TimeoutMs for the end to reach the sinks (so
  /// that muxers complete their files); false with Error() set otherwise.
  bool EndFrames(const String& Src, Integer TimeoutMs);

 private:
  std::unique_ptr<class ILKGstPipeline> FPipeline;
  String FError;
  std::shared_ptr<std::function<void(const TGstMessage&)>> FBusProc;
  std::vector<std::shared_ptr<struct TGstFrameHolder>> FFrameProcs;
};

/// A capture device GStreamer's device monitor lists: its name and the
/// pipeline description of its source element.
struct TGstDevice {
  String Name, Launch;
};
/// The devices of a class ("Video/Source", "Audio/Source").
std::vector<TGstDevice> GstListDevices(const String& Class);
/// Lists the devices of a class in place of GStreamer's device monitor:
/// tests give made-up devices instead of the machine's. An empty function
/// hands the listing back to the device monitor.
using TGstDeviceLister = std::function<std::vector<TGstDevice>(const String& Class)>;
void GstSetDeviceLister(TGstDeviceLister Lister);
/// The long names of the element factories whose class holds every word of
/// Klass ("Encoder/Video"), with their factory names.
std::vector<std::pair<String, String>> GstListElements(const String& Klass);

/// The "quality" property of the element named Element as a setting, when
/// it is a number with a range; false otherwise.
bool GstQualitySetting(TGstPipeline& Pipe, const String& Element, TDeviceSetting& Out);
/// A quality setting's value as a fraction of its range: 0 the least the
/// property allows, 1 the most.
double GstQualityFraction(const TDeviceSetting& Quality);
/// Sets the value of a quality setting to Fraction of its range (held to
/// 0..1).
void GstSetQualityFraction(TDeviceSetting& Quality, double Fraction);

/// The file: address of a file name (an absolute one made of a relative
/// one, the characters an address reserves escaped); false, with the
/// reason in Error, when GStreamer cannot be loaded or the name makes none.
bool GstFileNameToUri(const String& FileName, String& Uri, String& Error);

/// A failure text of the media framework as a reason that reads from its
/// start: a stream no installed decoder takes gives "no decoder for H.264
/// video" (the decoder's name and the stream's kind); otherwise the
/// framework's message without the source locations and element paths it
/// appends for debugging. A text of neither kind comes back as it is.
String GstPlainReason(const String& Text);

/// The streams a media file gives decoded.
struct TGstMediaStreams {
  Integer Video = 0;  ///< raw video streams
  Integer Audio = 0;  ///< raw audio streams
};
/// Counts the streams of the media at Uri ("file:///...") that the
/// installed decoders turn into raw video and raw audio (streams nothing
/// decodes count as neither). Waits up to TimeoutMs for the file's
/// streams to be known; false, with the reason in Error, when the file
/// cannot be read or the wait ran out.
bool GstProbeStreams(const String& Uri, Integer TimeoutMs, TGstMediaStreams& Streams, String& Error);

/// An installed video encoder whose output an AVI file can carry.
struct TGstAviEncoder {
  String Name;     ///< the encoder's long name
  String Factory;  ///< its element factory
  String Code;     ///< the four-character code the AVI file stores
  /// The frame sizes the AVI muxer takes from it.
  Integer MinWidth = 0, MaxWidth = 0, MinHeight = 0, MaxHeight = 0;
};
/// The encoders of class "Encoder/Video" whose output the AVI muxer takes,
/// in name order. None, with the reason in Error, when GStreamer cannot be
/// loaded or has no AVI muxer.
std::vector<TGstAviEncoder> GstAviEncoders(String& Error);

/// Frames pushed one at a time into an AVI file through an installed
/// encoder: an application source, a colour conversion, the encoder, the
/// AVI muxer and a file sink.
class TGstAviWriter {
 public:
  /// Starts writing FileName (created, or emptied) with frames of Width x
  /// Height at Rate frames per second, coded by the encoder factory
  /// Encoder; Quality (0..1) goes to the encoder's "quality" property where
  /// it has one (NaN keeps the encoder's own). Valid() is false, with
  /// Error() saying why, when the pipeline cannot start.
  TGstAviWriter(const String& FileName, const String& Encoder, Integer Width, Integer Height, Integer Rate,
                double Quality);
  ~TGstAviWriter();
  TGstAviWriter(const TGstAviWriter&) = delete;
  TGstAviWriter& operator=(const TGstAviWriter&) = delete;
  bool Valid() const { return FPipeline != nullptr; }
  String Error() const { return FError; }
  Integer Width() const { return FWidth; }
  Integer Height() const { return FHeight; }
  /// The quality the encoder was given as a fraction of its range; -1
  /// when it has no quality property or kept its own.
  double Quality() const { return FQuality; }
  /// Appends the next frame: FillRow(y, Out) writes row y (Width * 3
  /// bytes, blue, green, red). False, with Error() set, once the pipeline
  /// has failed.
  bool Push(const std::function<void(Integer Row, Byte* Out)>& FillRow);
  /// Ends the stream, waits for the muxer to complete the file and closes
  /// it. False, with Error() set, when anything failed on the way (the file
  /// is then not a complete AVI file).
  bool Finish();

 private:
  std::unique_ptr<TGstPipeline> FPipeline;
  String FError;
  Integer FWidth = 0, FHeight = 0, FRate = 1;
  Int64 FFrames = 0;
  double FQuality = -1;
};

/// A media file opened for single frames: the first video stream, decoded
/// by whatever GStreamer finds for it.
class TGstMediaFile {
 public:
  TGstMediaFile();
  ~TGstMediaFile();
  /// Opens and prerolls the file; false (Error says why) when GStreamer
  /// cannot play it or it has no video.
  bool Open(const String& FileName);
  void Close();
  bool IsOpen() const { return FPipeline != nullptr; }
  String Error() const { return FError; }
  Integer Width() const { return FWidth; }
  Integer Height() const { return FHeight; }
  /// Length in nanoseconds (0 when unknown).
  Int64 DurationNs() const { return FDuration; }
  /// Length of one frame in nanoseconds (from the frame rate; 0 when the
  /// stream states none).
  Int64 FrameNs() const { return FFrameNs; }
  /// Frames in the file: the duration over the frame length (rounded),
  /// else the pipeline's own count, 0 when neither is known.
  Int64 FrameCount() const { return FFrames; }
  /// The frame shown at Ns nanoseconds.
  bool FrameAt(Int64 Ns, TGstFrame& Frame);

 private:
  std::unique_ptr<TGstPipeline> FPipeline;
  String FError;
  Integer FWidth = 0, FHeight = 0;
  Int64 FDuration = 0, FFrameNs = 0, FFrames = 0;
};
