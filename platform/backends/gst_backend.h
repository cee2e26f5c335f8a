// What the platform's media calls (platform/gstmedia.h, platform/gstcaps.h)
// ask of the GStreamer module, lkbackend_gst.so (gst_module.cpp). Both
// sides are built from this header; the version goes up when it changes.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "platform/gstcaps.h"
#include "platform/gstmedia.h"

constexpr int kLKGstBackendVersion = 6;
#define LK_GST_BACKEND_FILE "lkbackend_gst.so"
#define LK_GST_BACKEND_KIND "gst"

/// One pipeline: the calls of TGstPipeline, with the reason of a failed
/// state change put in Error. Deleting it stops the pipeline.
class ILKGstPipeline {
 public:
  virtual ~ILKGstPipeline() = default;
  virtual bool SetProperty(const String& Element, const String& Property, const String& Value) = 0;
  virtual bool Pause(Integer TimeoutMs, String& Error) = 0;
  virtual bool Play(Integer TimeoutMs, String& Error) = 0;
  virtual void Stop() = 0;
  virtual Int64 DurationNs() = 0;
  virtual Int64 DurationFrames() = 0;
  virtual bool SeekNs(Int64 Ns, Integer TimeoutMs) = 0;
  virtual TGstMessage PopMessage(Integer TimeoutMs) = 0;
  virtual bool PullFrame(const String& Sink, TGstFrame& Frame, bool Preroll, Integer TimeoutMs) = 0;
  virtual bool FrameRate(const String& Sink, Integer& Num, Integer& Den) = 0;
  virtual bool SourceFormat(const String& Element, TGstVideoCaps& Caps) = 0;
  virtual bool PauseAsync() = 0;
  /// PrerollLimitMs: see TGstPipeline::PlayAsync (-1 for none).
  virtual bool PlayAsync(Integer PrerollLimitMs) = 0;
  virtual void Ready() = 0;
  virtual Integer State(Integer TimeoutMs) = 0;
  virtual Int64 PositionNs() = 0;
  virtual Int64 PositionFrames() = 0;
  virtual bool SeekFrames(Int64 Frame, Integer TimeoutMs) = 0;
  virtual bool SetRate(double Rate, Int64 PositionNs) = 0;
  virtual bool Step(Int64 Frames) = 0;
  virtual bool EndStream(Integer TimeoutMs) = 0;
  /// Keeps the sink's newest frame in Holder and calls its Proc for each;
  /// Holder must outlive the pipeline's streaming.
  virtual bool OnNewFrame(const String& Sink, TGstFrameHolder* Holder) = 0;
  /// Calls Proc for every bus message; Proc must outlive the pipeline.
  virtual void OnBusMessage(std::function<void(const TGstMessage&)>* Proc) = 0;
  virtual String StringProperty(const String& Element, const String& Property) = 0;
  virtual std::vector<TDeviceSetting> Settings(const String& Element) = 0;
  virtual bool ApplySetting(const String& Element, const TDeviceSetting& Setting) = 0;
  virtual bool PushFrame(const String& Src, Integer Width, Integer Height, Int64 PtsNs, Int64 DurationNs,
                         const std::function<void(Integer, Byte*)>& FillRow, Integer TimeoutMs, String& Error) = 0;
  virtual bool EndFrames(const String& Src, Integer TimeoutMs, String& Error) = 0;
};

class ILKGstBackend {
 public:
  /// A pipeline made from Description; null with the reason in Error.
  virtual ILKGstPipeline* NewPipeline(const String& Description, String& Error) = 0;
  /// The file: address of a file name; false with the reason in Error.
  virtual bool FileNameToUri(const String& FileName, String& Uri, String& Error) = 0;
  virtual std::vector<TGstDevice> ListDevices(const String& Class) = 0;
  virtual std::vector<std::pair<String, String>> ListElements(const String& Klass) = 0;
  virtual std::vector<TGstVideoCaps> SourceCaps(const String& Description, String& Error) = 0;
  /// GstAviEncoders itself.
  virtual std::vector<TGstAviEncoder> AviEncoders(String& Error) = 0;
  /// GstFrameBytes itself.
  virtual Int64 FrameBytes(const String& Format, Integer Width, Integer Height) = 0;
  /// GstProbeStreams itself.
  virtual bool ProbeStreams(const String& Uri, Integer TimeoutMs, TGstMediaStreams& Streams, String& Error) = 0;

 protected:
  ~ILKGstBackend() = default;
};

/// The module, loaded on first use (in the platform library, gstmedia.cpp);
/// null with the reason in Error when it cannot be loaded.
ILKGstBackend* LKGstBackend(String& Error);
