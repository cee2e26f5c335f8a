// Video capture, recording and media playback over a GStreamer pipeline
// (platform/gstmedia.h): the capture devices and compressors by name, the
// pipeline built from the chosen input (a device or a media file), an
// optional frame grabber and an optional AVI file, run, pause and stop,
// rates, seeks by time or by frame, frame steps, frames copied into a
// bitmap, and a posted message for every new frame and every pipeline
// event.
//
// Threads: every call on the main thread. GStreamer's streaming threads
// only post the two messages to the notify window; the frame is fetched on
// the main thread with GetSample. A message that arrives after the object
// is gone or its pipeline was torn down is recognised (LKDShowAlive).
//
// The inputs and the tuner are the video device's own (platform/v4l2dev.h),
// asked of the device the connected pipeline's source reads (a camera
// lists its one input); a source without them (a test source, a media
// file) answers as a device without them does: no inputs, 0, false. The codec
// quality is the pipeline's video encoder's "quality" property; property
// pages show the settings of one element of the pipeline (and the device's
// controls) in the settings dialog.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "io/lkacquirehooks.h"
#include "platform/classes.h"
#include "platform/controls.h"
#include "platform/devicesetting.h"
#include "platform/gstmedia.h"
#include "platform/v4l2dev.h"

class TLKBitmap;

enum TLKTimeFormat : Byte { tfNone, tfFrame, tfSample, tfField, tfByte, tfTime };
enum TLKDirectShowState : Byte { gsStopped, gsPaused, gsRunning };
enum TLKPropertyPages : Byte { lkpVideoInput, lkpAudioInput, lkpVideoCodec, lkpAudioCodec, lkpVideoInputSource,
                               lkpTuner };
enum TLKPropertyPagesType : Byte { lktFilter, lktInput, lktOutput };

/// One format a video input offers.
class TLKVideoFormat : public TObject {
 public:
  String SubtypeName;
  /// Bits per second at the format's size and highest frame rate; 0 when
  /// the size or the rate is a range or not told.
  Integer BitRate = 0;
  /// The analog standards of the device's input in use (VideoStandardsToText).
  String Standards;
  Integer MinOutputWidth = 0, MinOutputHeight = 0, MaxOutputWidth = 0, MaxOutputHeight = 0;
  Integer OutputGranularityX = 0, OutputGranularityY = 0;
};

/// Name of a video subtype by its four-character name ("" when not in the
/// table) and back (the first subtype, CLPL, for a name not in the table).
String SubtypeToName(const String& Subtype);
String NameToSubtype(const String& Name);
/// The names of the set analog-standard flags, separated by one blank.
String VideoStandardsToText(Cardinal Flags);
/// The analog-standard flags of a video device's standard set (its
/// V4L2_STD_ flags); standards the table has no name for are left out.
Cardinal VideoStandardsOfV4L2(UInt64 Standards);

class TLKDirectShow : public TObject {
 public:
  TLKDirectShow();
  ~TLKDirectShow() override;

  // ---- devices and compressors
  TStringList* GetVideoInputs();
  TStringList* GetAudioInputs();
  TStringList* GetVideoCodecs();
  TStringList* GetAudioCodecs();
  /// Chooses input Index (negative: none); Instance picks among inputs of
  /// the same name. An index beyond the list changes nothing.
  void SetVideoInput(Integer Index, Integer Instance = 0);
  void SetAudioInput(Integer Index, Integer Instance = 0);
  void SetVideoCodec(Integer Index);
  void SetAudioCodec(Integer Index);

  // ---- the pipeline
  /// Builds the pipeline (Disconnect first to rebuild); false with
  /// GetLastError when it cannot be made. An OutputFileName ending in
  /// ".avi" or ".asf" (any case) is recorded; an ASF file's video is coded
  /// as WMV and an input's sound as WMA unless codecs are chosen. A media
  /// file's audio goes through the chosen audio codec to the recording (or
  /// to nothing).
  bool Connect();
  /// Stops and frees the pipeline; a recording is finished first. The
  /// choices stay.
  void Disconnect();
  bool GetGraphCreated() const { return FPipe != nullptr; }
  void Run();
  void Pause();
  /// Stops; a recording is finished first, and a media file goes back to
  /// its start (Run or Pause play it again).
  void Stop();
  /// The state after waiting up to 100 ms.
  TLKDirectShowState State();
  void SetRate(double Rate);
  double GetRate() const { return FPipe ? FRate : 0; }
  /// tfTime (100-ns units) or tfFrame when the pipeline can count frames;
  /// false (format unchanged) otherwise.
  bool SetXTimeFormat(TLKTimeFormat Format);
  TLKTimeFormat GetXTimeFormat() const { return FPipe ? FTimeFormat : tfNone; }
  /// Value in From as To (tfTime and tfFrame); 0 without a pipeline or
  /// when it cannot be converted.
  Int64 ConvertTimeFormat(Int64 Value, TLKTimeFormat From, TLKTimeFormat To);
  Int64 GetDuration();
  Int64 GetPosition();
  /// Seeks and waits for the pipeline to settle, at most a few seconds (a
  /// live source that cannot seek does not hold the caller).
  void SetPosition(Int64 Position);
  bool GetEndOfStream();
  bool Step(Integer Frames);

  // ---- formats
  /// The raw video formats the connected device offers (its subtype, size
  /// ranges and steps), read from the device at Connect; none for a file.
  TLKVideoFormat* GetVideoFormats(Integer I);
  Integer GetVideoFormatsCount() const { return Integer(FFormats.size()); }
  /// The capture size (and subtype; without one, the one asked before)
  /// asked of the video input: at Connect, and at once of a connected device
  /// (its pipeline is built again in its state; a recording takes it at
  /// its next connection).
  void SetCurrentVideoFormat(Integer Width, Integer Height, const String& SubtypeName);
  /// The format the capture device delivers (its size and subtype, once
  /// its pipeline has started); for a media file the size of the grabbed
  /// frames only. Zeros and "" before either is known.
  void GetCurrentVideoFormat(Integer& Width, Integer& Height, String& SubtypeName);
  /// 100-ns units per frame, 0 when unknown.
  Int64 GetAverageTimePerFrame();

  // ---- the device's inputs and tuner, the recording's quality
  /// The connected device's input in use (its place in VideoInputSources);
  /// 0 without inputs to choose from.
  Integer GetInputSource();
  /// Switches the connected device to input Input; nothing without such
  /// an input, or when the device refuses (some do while they stream).
  void SetInputSource(Integer Input);
  /// Tunes the tuner of the device's input in use to Channel, a frequency
  /// in kHz (held to the tuner's range); nothing without a tuner.
  void SetVideoTunerChannel(Integer Channel);
  /// The tuner's frequency in kHz; 0 without a tuner.
  Integer GetVideoTunerChannel();
  /// Whether the tuner receives a signal where it is tuned; false without
  /// a tuner.
  bool TunerFindSignal();
  /// The quality of the connected pipeline's video encoder, 0 (the least
  /// its "quality" property allows) to 1 (the most); values outside are
  /// held to that range. Nothing, and 0, without an encoder that has one.
  void SetVideoCodecQuality(double Quality);
  double GetVideoCodecQuality();

  // ---- property pages
  /// The settings one page shows: lktFilter the element's (lkpVideoInput
  /// the video source's, with the device's controls; lkpAudioInput the
  /// audio source's; lkpVideoCodec and lkpAudioCodec the encoders';
  /// lkpVideoInputSource the choice among the device's inputs; lkpTuner
  /// the tuner's frequency); lktOutput of lkpVideoInput the capture format
  /// (the device's formats, width and height); pins have no other
  /// settings. Empty without a pipeline or without that part.
  std::vector<TDeviceSetting> PropertySettings(TLKPropertyPages Pages, TLKPropertyPagesType Type);
  /// Writes one setting of a page back; false when it is refused. A format
  /// takes effect when the pipeline is built again.
  bool ApplyPropertySetting(TLKPropertyPages Pages, TLKPropertyPagesType Type, const TDeviceSetting& Setting);
  /// Shows a page's settings in the settings dialog (connecting first
  /// when there is no pipeline) and writes back what the user changes; a
  /// changed format rebuilds a connected pipeline in its state. With
  /// CheckOnly only whether the page has settings. False when it has none
  /// or the user cancels.
  bool ShowPropertyPages(TLKPropertyPages Pages, TLKPropertyPagesType Type, bool CheckOnly);
  /// Writes the connected pipeline's description (one line, as GStreamer
  /// parses it, with what the property pages set on its elements) to
  /// FileName, so that it can be built again; false without a pipeline or
  /// when the file cannot be written (the old file stays).
  bool SaveGraph(const String& FileName);

  // ---- frames and notifications
  /// Posts NewFrameMessage for each grabbed frame and EventMessage for
  /// each pipeline event to Window, LParam this object; a connected
  /// pipeline posts to Window from then on (its frames only when a notify
  /// window was set when it was connected).
  void SetNotifyWindow(const TWindowHandle& Window, Cardinal NewFrameMessage, Cardinal EventMessage);
  TWindowHandle GetNotifyWindow() const { return FNotify; }
  /// Takes one pipeline event; false when none is waiting. Code: 1 end of
  /// stream, 2 error (GetLastError), 3 warning, 4 state change.
  bool GetEventCode(Integer& Code);
  /// Copies the grabber's newest frame into Bitmap (lk24RGB, top row first).
  /// Before the first frame, once the frame size is known, the bitmap only
  /// becomes lk24RGB of that size (no pixel written); without a grabber or
  /// a known size it stays as it is.
  void GetSample(TLKBitmap* Bitmap);
  /// Copies a frame the grabber's way round into Bitmap: Size bytes of
  /// 24-bit rows (blue, green, red), each padded to a multiple of 4 bytes,
  /// the bottom row first. The bitmap becomes lk24RGB of the grabbed
  /// frames' size. Without a grabber or a frame size, or when Size is too
  /// small for the rows, the bitmap stays as it is.
  void BufferToTLKBitmap(const void* Buffer, Integer Size, TLKBitmap* Bitmap);
  String GetLastError() const;

  String InputFileName;
  String OutputFileName;
  bool GrabberEnabled = false;
  bool PlayAudio = false;
  /// The names of the connected device's inputs (filled by Connect).
  TStringList VideoInputSources;

 private:
  struct TDevice {
    String Name, Launch;
  };
  static String Pick(const std::vector<TDevice>& List, Integer Index, Integer Instance);
  /// Whether the media at Uri has an audio stream the decoders can give
  /// (false when that cannot be told in time).
  static bool FileHasAudio(const String& Uri);
  std::vector<TDevice> FVideoDevs, FAudioDevs, FVideoCodecDevs, FAudioCodecDevs;
  TStringList FVideoInputs, FAudioInputs, FVideoCodecs, FAudioCodecs;
  String FVideoInput, FAudioInput, FVideoCodec, FAudioCodec;
  std::unique_ptr<TGstPipeline> FPipe;
  String FDescription;  ///< of the connected pipeline
  std::vector<std::unique_ptr<TLKVideoFormat>> FFormats;
  TWindowHandle FNotify;
  Cardinal FNewFrameMessage = 0, FEventMessage = 0;
  double FRate = 1.0;
  TLKTimeFormat FTimeFormat = tfTime;
  bool FRecording = false, FHasGrabber = false, FPrerolled = false;
  Integer FWantWidth = 0, FWantHeight = 0;
  String FWantSubtype;
  TGstFrame FLast;
  std::unique_ptr<TV4L2Device> FDevice;  ///< of the connected video source
  // What the user set on the elements of the chosen inputs and codecs: set
  // again on each connection, as the element stays chosen; forgotten when
  // another is chosen.
  struct TKept {
    String Launch;  ///< the element it was set on
    std::vector<TDeviceSetting> Settings;
  };
  std::map<Integer, TKept> FKept;  ///< by TLKPropertyPages
  String LaunchOfPage(TLKPropertyPages Pages) const;
  void Keep(TLKPropertyPages Pages, const TDeviceSetting& Setting);
  void NewCaptureFormat();
  // Shared with the streaming threads' posts.
  struct TShared {
    std::mutex Lock;
    std::vector<Integer> Events;
    String Error;
    std::atomic<bool> EndOfStream{false};
    TWindowHandle Notify;  ///< where the streaming threads post
    Cardinal EventMessage = 0, NewFrameMessage = 0;
  };
  std::shared_ptr<TShared> FShared;
};

/// Whether Object is a live TLKDirectShow with a pipeline (message handlers
/// check what a posted message names). Main thread.
bool LKDShowAlive(const TObject* Object);

/// Devices added to the system's video inputs (name and pipeline
/// description), for machines without a camera; empty by default.
void LKDShowSetExtraVideoInputs(std::vector<std::pair<String, String>> Inputs);
