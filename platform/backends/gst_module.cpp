// The GStreamer module: pipelines, frame pulls, device and element lists
// and source capabilities over GStreamer, for platform/gstmedia.cpp and
// platform/gstcaps.cpp, which load it on first use.
#include "platform/backends/gst_backend.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <type_traits>

namespace {

// Calls gst_init once per process however many threads get here; every backend call that makes
// elements or parses formats starts with it.
void InitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

GstElement* Pipe(void* P) { return static_cast<GstElement*>(P); }

// Gives the text of an error or warning message: its message, then the debug detail in parentheses
// when there is one, or "unknown failure" with no message.
String ErrorText(GstMessage* M) {
  GError* err = nullptr;
  gchar* debug = nullptr;
  if (GST_MESSAGE_TYPE(M) == GST_MESSAGE_ERROR)
    gst_message_parse_error(M, &err, &debug);
  else
    gst_message_parse_warning(M, &err, &debug);
  String t = err ? err->message : "unknown failure";
  if (debug) t += String(" (") + debug + ")";
  if (err) g_error_free(err);
  g_free(debug);
  return t;
}

// A negative time counts as 0, so a negative timeout polls without waiting; Ms(250) is 250 000 000
// ns.
constexpr GstClockTime Ms(Integer T) { return GstClockTime(T < 0 ? 0 : T) * GST_MSECOND; }

// Waits up to TimeoutMs for an error on the bus of P: true with its text in
// Error when one came.
bool BusError(GstElement* P, Integer TimeoutMs, String& Error) {
  GstBus* bus = gst_element_get_bus(P);
  // Takes only an error message; a filtered pop also drops the messages of other types it passes
  // over while waiting. A timeout of 0 checks once.
  GstMessage* m = gst_bus_timed_pop_filtered(bus, Ms(TimeoutMs), GST_MESSAGE_ERROR);
  gst_object_unref(bus);
  if (!m) return false;
  Error = ErrorText(m);
  gst_message_unref(m);
  return true;
}

}  // namespace

namespace {

// Sets State and waits for it; on failure the bus's error is the reason.
bool ChangeState(GstElement* P, GstState State, Integer TimeoutMs, String& Error) {
  // Sets State, then waits up to TimeoutMs when the change is asynchronous; NO_PREROLL, as a live
  // source gives, counts as success. A change still asynchronous after the wait is reported as not
  // settled.
  GstStateChangeReturn r = gst_element_set_state(P, State);
  if (r == GST_STATE_CHANGE_ASYNC) r = gst_element_get_state(P, nullptr, nullptr, Ms(TimeoutMs));
  if (r == GST_STATE_CHANGE_SUCCESS || r == GST_STATE_CHANGE_NO_PREROLL) return true;
  Error = r == GST_STATE_CHANGE_ASYNC ? "the pipeline did not settle in time" : "the pipeline failed";
  GstBus* bus = gst_element_get_bus(P);
  bool told = false;
  // Every queued error is popped, so the last one becomes the reason and none is left for a later
  // wait to find.
  while (GstMessage* m = gst_bus_pop_filtered(bus, GstMessageType(GST_MESSAGE_ERROR))) {
    Error = ErrorText(m);
    told = true;
    gst_message_unref(m);
  }
  gst_object_unref(bus);
  // An element's error can reach the bus just after the failed change
  // (a stream whose type nothing knows): it is the reason worth telling.
  if (!told && r == GST_STATE_CHANGE_FAILURE) BusError(P, 500, Error);
  return false;
}

// Only errors and warnings carry text; end of stream and state changes get their kinds, and every
// other type is Other.
TGstMessage ToMessage(GstMessage* M) {
  TGstMessage out;
  switch (GST_MESSAGE_TYPE(M)) {
    case GST_MESSAGE_EOS: out.Kind = TGstMessage::EndOfStream; break;
    case GST_MESSAGE_ERROR: out.Kind = TGstMessage::Error, out.Text = ErrorText(M); break;
    case GST_MESSAGE_WARNING: out.Kind = TGstMessage::Warning, out.Text = ErrorText(M); break;
    case GST_MESSAGE_STATE_CHANGED: out.Kind = TGstMessage::StateChanged; break;
    default: out.Kind = TGstMessage::Other; break;
  }
  return out;
}

// Gives the named element only when it is an app sink, with a reference the caller must drop; an
// element of another type is released and refused.
GstAppSink* SinkOf(void* P, const String& Name) {
  if (!P || !GST_IS_BIN(Pipe(P))) return nullptr;
  GstElement* e = gst_bin_get_by_name(GST_BIN(Pipe(P)), Name.c_str());
  if (!e) return nullptr;
  if (!GST_IS_APP_SINK(e)) {
    gst_object_unref(e);
    return nullptr;
  }
  return GST_APP_SINK(e);
}

// The 24-bit frame of a sample, rows padded to four bytes; false when the
// sample holds no such frame or less data than its caps promise.
bool SampleToFrame(GstSample* s, TGstFrame& Frame) {
  // Frame is written only when true is returned, and only for BGR frames; any other format gives
  // false.
  bool ok = false;
  GstVideoInfo info;
  GstBuffer* buf = gst_sample_get_buffer(s);
  GstCaps* caps = gst_sample_get_caps(s);
  GstMapInfo map;
  if (buf && caps && gst_video_info_from_caps(&info, caps) && GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_BGR &&
      gst_buffer_map(buf, &map, GST_MAP_READ)) {
    const Integer w = GST_VIDEO_INFO_WIDTH(&info), h = GST_VIDEO_INFO_HEIGHT(&info);
    const Integer srcStride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
    const Int64 offset = Int64(GST_VIDEO_INFO_PLANE_OFFSET(&info, 0));
    // Each row is padded to a multiple of four bytes: width 5 gives 15 bytes of pixels, and (15 +
    // 3) & ~3 = 16.
    const Integer stride = (w * 3 + 3) & ~3;
    // The last row must end inside the mapped data. Example: width 5, height 2, source stride 16,
    // offset 0 needs 0 + 16 × 1 + 15 = 31 bytes at most.
    if (w > 0 && h > 0 && srcStride >= w * 3 && offset + Int64(srcStride) * (h - 1) + w * 3 <= Int64(map.size)) {
      Frame.Width = w;
      Frame.Height = h;
      Frame.Stride = stride;
      // The padding bytes at the end of each row stay zero.
      Frame.Pixels.assign(size_t(stride) * size_t(h), 0);
      for (Integer y = 0; y < h; ++y)
        std::memcpy(Frame.Pixels.data() + size_t(y) * size_t(stride), map.data + offset + Int64(y) * srcStride,
                    size_t(w) * 3);
      // Position is the buffer's time stamp in ns, or -1 when it has none.
      Frame.Position = GST_BUFFER_PTS_IS_VALID(buf) ? Int64(GST_BUFFER_PTS(buf)) : -1;
      ok = true;
    }
    gst_buffer_unmap(buf, &map);
  }
  return ok;
}

GstFlowReturn NewSample(GstAppSink* Sink, gpointer Data) {
  // The sample is taken at once, so that the sink never holds back the
  // stream (it passes the end of the stream on only once it is empty).
  auto* H = static_cast<TGstFrameHolder*>(Data);
  if (GstSample* s = gst_app_sink_pull_sample(Sink)) {
    // Copied out at once: the sink reuses its sample objects.
    TGstFrame F;
    const bool ok = SampleToFrame(s, F);
    gst_sample_unref(s);
    // Only a converted frame replaces Latest; a sample that fails conversion leaves the previous
    // frame in place.
    if (ok) {
      std::lock_guard<std::mutex> L(H->Lock);
      H->Latest = std::move(F);
      H->HasLatest = true;
    }
  }
  // Proc runs for every call, whether or not a frame was stored, on the sink's streaming thread.
  H->Proc();
  return GST_FLOW_OK;
}

// Runs on the thread that posts each message, before it is queued; GST_BUS_PASS leaves the message
// on the bus, so PopMessage and the bus waits still see it.
GstBusSyncReply BusSync(GstBus*, GstMessage* M, gpointer Data) {
  (*static_cast<std::function<void(const TGstMessage&)>*>(Data))(ToMessage(M));
  return GST_BUS_PASS;
}

// ---------------------------------------------------------------------------
// The settings of an element

GstElement* ElementOf(void* P, const String& Name) {
  // The element comes with a reference the caller must drop; null when the pipeline is no bin or
  // has no such name.
  if (!P || !GST_IS_BIN(Pipe(P))) return nullptr;
  return gst_bin_get_by_name(GST_BIN(Pipe(P)), Name.c_str());
}

// The properties a user may set on a made element: writable, readable,
// not fixed at construction; the object's name and parent are its place
// in the pipeline, not settings.
bool Settable(const GParamSpec* P) {
  // Both readable and writable are needed: Settings reads the current value and ApplySetting
  // writes a new one.
  const String Name = g_param_spec_get_name(const_cast<GParamSpec*>(P));
  return (P->flags & G_PARAM_WRITABLE) && (P->flags & G_PARAM_READABLE) && !(P->flags & G_PARAM_CONSTRUCT_ONLY) &&
         Name != "name" && Name != "parent";
}

// A number with the range its property spec gives.
template <typename Spec, typename T>
void Ranged(TDeviceSetting& S, TDeviceSetting::TKind Kind, const Spec* Q, T Value) {
  // Integer kinds step by 1, real kinds by 0. The bounds are turned into doubles, so 64-bit bounds
  // can come out rounded.
  S.Kind = Kind;
  S.Min = double(Q->minimum), S.Max = double(Q->maximum), S.Value = double(Value);
  S.Step = Kind == TDeviceSetting::kReal ? 0 : 1;
}

// X held to a property's range, as its type (integers rounded to the
// nearest; the ends taken as they are, since a double may not hold them).
template <typename T, typename Spec>
T Clamped(double X, const Spec* Q) {
  // An integer type is rounded first: for the range 0 to 5, 7.6 becomes 8 and then the maximum 5.
  // The ends are returned from the spec itself, not from X.
  if constexpr (std::is_integral_v<T>) X = std::nearbyint(X);
  if (X <= double(Q->minimum)) return Q->minimum;
  if (X >= double(Q->maximum)) return Q->maximum;
  return T(X);
}

// A setting from a property and its value; false for a kind it does not
// show (flags, caps, objects, boxed values).
bool Describe(GParamSpec* P, const GValue* V, TDeviceSetting& S) {
  // The label is the property's nick, or its key when the nick is null or empty.
  S.Key = g_param_spec_get_name(P);
  const gchar* Nick = g_param_spec_get_nick(P);
  S.Label = Nick && *Nick ? Nick : S.Key.c_str();
  if (G_IS_PARAM_SPEC_BOOLEAN(P)) {
    S.Kind = TDeviceSetting::kBoolean;
    S.Min = 0, S.Max = 1;
    S.Value = g_value_get_boolean(V) ? 1 : 0;
  } else if (G_IS_PARAM_SPEC_INT(P)) {
    Ranged(S, TDeviceSetting::kInteger, G_PARAM_SPEC_INT(P), g_value_get_int(V));
  } else if (G_IS_PARAM_SPEC_UINT(P)) {
    Ranged(S, TDeviceSetting::kInteger, G_PARAM_SPEC_UINT(P), g_value_get_uint(V));
  } else if (G_IS_PARAM_SPEC_LONG(P)) {
    Ranged(S, TDeviceSetting::kInteger, G_PARAM_SPEC_LONG(P), g_value_get_long(V));
  } else if (G_IS_PARAM_SPEC_ULONG(P)) {
    Ranged(S, TDeviceSetting::kInteger, G_PARAM_SPEC_ULONG(P), g_value_get_ulong(V));
  } else if (G_IS_PARAM_SPEC_INT64(P)) {
    Ranged(S, TDeviceSetting::kInteger, G_PARAM_SPEC_INT64(P), g_value_get_int64(V));
  } else if (G_IS_PARAM_SPEC_UINT64(P)) {
    Ranged(S, TDeviceSetting::kInteger, G_PARAM_SPEC_UINT64(P), g_value_get_uint64(V));
  } else if (G_IS_PARAM_SPEC_FLOAT(P)) {
    Ranged(S, TDeviceSetting::kReal, G_PARAM_SPEC_FLOAT(P), g_value_get_float(V));
  } else if (G_IS_PARAM_SPEC_DOUBLE(P)) {
    Ranged(S, TDeviceSetting::kReal, G_PARAM_SPEC_DOUBLE(P), g_value_get_double(V));
  } else if (G_IS_PARAM_SPEC_ENUM(P)) {
    GEnumClass* E = G_PARAM_SPEC_ENUM(P)->enum_class;
    S.Kind = TDeviceSetting::kChoice;
    // Each choice pairs the value's name with its number; Value then holds the current value's
    // number.
    for (guint i = 0; i < E->n_values; ++i) S.Choices.emplace_back(E->values[i].value_name, E->values[i].value);
    S.Value = g_value_get_enum(V);
  } else if (G_IS_PARAM_SPEC_STRING(P)) {
    S.Kind = TDeviceSetting::kText;
    const gchar* T = g_value_get_string(V);
    S.Text = T ? T : "";
  } else {
    return false;
  }
  return true;
}

// A bound on a pipeline's wait for its first frame. A source can fail
// without a word: a demuxer whose streaming thread fails while decodebin
// is still plugging it has its error dropped as that of a candidate tried,
// and the sinks then wait for ever. At the bound, a pipeline still short
// of paused gives the change up with an error of its own. Checked on the
// clock's thread; Pipeline is null once the watch is called off.
struct TPrerollWatch {
  // Lock is held by PrerollDue for its whole run and by CallOffPrerollWatch while clearing
  // Pipeline, so the two never overlap.
  std::mutex Lock;
  GstElement* Pipeline = nullptr;
  Integer LimitMs = 0;
};

// Runs once on the system clock's thread at the limit. It acts only when the pipeline is still
// changing state and is below paused; a pipeline that has reached paused, or a watch called off,
// leaves it with nothing to do.
gboolean PrerollDue(GstClock*, GstClockTime, GstClockID, gpointer Data) {
  auto* W = static_cast<TPrerollWatch*>(Data);
  std::lock_guard<std::mutex> L(W->Lock);
  GstElement* P = W->Pipeline;
  if (!P) return TRUE;
  // The state lock keeps another thread's state change from coming between the check and the
  // abort.
  GST_STATE_LOCK(P);
  GstState Now = GST_STATE_NULL, Pending = GST_STATE_VOID_PENDING;
  if (gst_element_get_state(P, &Now, &Pending, 0) == GST_STATE_CHANGE_ASYNC && Now < GST_STATE_PAUSED) {
    // Given up first, so that whoever reads the error finds the pipeline
    // stopped.
    gst_element_abort_state(P);
    GError* E = g_error_new(GST_STREAM_ERROR, GST_STREAM_ERROR_FAILED,
                            "nothing came to play within %d ms: the media gives no stream that can be played",
                            int(W->LimitMs));
    gst_element_post_message(P, gst_message_new_error(GST_OBJECT(P), E, nullptr));
    g_error_free(E);
  }
  GST_STATE_UNLOCK(P);
  return TRUE;
}

// Owns one reference to the pipeline. The destructor calls off the preroll watch first, so the
// clock's callback cannot reach a pipeline being released, then sets it to null before dropping
// the reference.
class TGstPipelineImpl final : public ILKGstPipeline {
 public:
  explicit TGstPipelineImpl(GstElement* P) : FPipeline(P) {}
  ~TGstPipelineImpl() override {
    CallOffPrerollWatch();
    gst_element_set_state(Pipe(FPipeline), GST_STATE_NULL);
    gst_object_unref(Pipe(FPipeline));
  }

  // False only when the pipeline is no bin or has no element of that name; the value is passed to
  // the property as a string.
  bool SetProperty(const String& Element, const String& Property, const String& Value) override {
    if (!GST_IS_BIN(Pipe(FPipeline))) return false;
    GstElement* e = gst_bin_get_by_name(GST_BIN(Pipe(FPipeline)), Element.c_str());
    if (!e) return false;
    g_object_set(G_OBJECT(e), Property.c_str(), Value.c_str(), nullptr);
    gst_object_unref(e);
    return true;
  }

  bool Pause(Integer TimeoutMs, String& Error) override {
    return ChangeState(Pipe(FPipeline), GST_STATE_PAUSED, TimeoutMs, Error);
  }
  bool Play(Integer TimeoutMs, String& Error) override {
    return ChangeState(Pipe(FPipeline), GST_STATE_PLAYING, TimeoutMs, Error);
  }
  void Stop() override { gst_element_set_state(Pipe(FPipeline), GST_STATE_NULL); }

  // Durations and positions are -1 when the query fails; the TIME format counts nanoseconds and
  // DEFAULT counts frames.
  Int64 DurationNs() override { return Query(true, GST_FORMAT_TIME); }
  Int64 DurationFrames() override { return Query(true, GST_FORMAT_DEFAULT); }
  Int64 PositionNs() override { return Query(false, GST_FORMAT_TIME); }
  Int64 PositionFrames() override { return Query(false, GST_FORMAT_DEFAULT); }

  bool SeekNs(Int64 Ns, Integer TimeoutMs) override {
    // A negative target is refused before any seek is sent.
    return Ns >= 0 && Seek(GST_FORMAT_TIME, Ns, TimeoutMs);
  }
  bool SeekFrames(Int64 Frame, Integer TimeoutMs) override {
    return Frame >= 0 && Seek(GST_FORMAT_DEFAULT, Frame, TimeoutMs);
  }

  // Pops the next message of any type, waiting up to TimeoutMs; a timeout gives a default
  // TGstMessage.
  TGstMessage PopMessage(Integer TimeoutMs) override {
    GstBus* bus = gst_element_get_bus(Pipe(FPipeline));
    GstMessage* m = gst_bus_timed_pop(bus, Ms(TimeoutMs));
    gst_object_unref(bus);
    if (!m) return TGstMessage();
    TGstMessage out = ToMessage(m);
    gst_message_unref(m);
    return out;
  }

  // With Preroll, the frame a paused pipeline holds is taken; otherwise the next sample. Either
  // waits up to TimeoutMs, and Frame is unchanged when false is returned.
  bool PullFrame(const String& Sink, TGstFrame& Frame, bool Preroll, Integer TimeoutMs) override {
    GstAppSink* sink = SinkOf(FPipeline, Sink);
    if (!sink) return false;
    GstSample* s = Preroll ? gst_app_sink_try_pull_preroll(sink, Ms(TimeoutMs))
                           : gst_app_sink_try_pull_sample(sink, Ms(TimeoutMs));
    gst_object_unref(sink);
    if (!s) return false;
    const bool ok = SampleToFrame(s, Frame);
    gst_sample_unref(s);
    return ok;
  }

  // Reads the rate from the sink pad's negotiated caps: 30000/1001 gives Num 30000 and Den 1001.
  // Num and Den are written even when false is returned, then holding 0 or the fraction read.
  bool FrameRate(const String& Sink, Integer& Num, Integer& Den) override {
    GstAppSink* sink = SinkOf(FPipeline, Sink);
    if (!sink) return false;
    GstPad* pad = gst_element_get_static_pad(GST_ELEMENT(sink), "sink");
    gst_object_unref(sink);
    if (!pad) return false;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    gst_object_unref(pad);
    if (!caps) return false;
    gint n = 0, d = 0;
    const bool ok =
        gst_structure_get_fraction(gst_caps_get_structure(caps, 0), "framerate", &n, &d) && n > 0 && d > 0;
    gst_caps_unref(caps);
    Num = n;
    Den = d;
    return ok;
  }

  // Reads the element's source pad's current caps; only raw video with a format and a positive
  // size counts. The one size and rate found become both ends of each range, and the rate stays at
  // TGstVideoCaps' default when the caps give no positive fraction.
  bool SourceFormat(const String& Element, TGstVideoCaps& Caps) override {
    GstElement* e = ElementOf(FPipeline, Element);
    if (!e) return false;
    GstPad* pad = gst_element_get_static_pad(e, "src");
    gst_object_unref(e);
    if (!pad) return false;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    gst_object_unref(pad);
    if (!caps) return false;
    const GstStructure* s = gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
    const char* format = s && gst_structure_has_name(s, "video/x-raw") ? gst_structure_get_string(s, "format") : nullptr;
    gint w = 0, h = 0, n = 0, d = 0;
    const bool ok = format && gst_structure_get_int(s, "width", &w) && gst_structure_get_int(s, "height", &h) &&
                    w > 0 && h > 0;
    if (ok) {
      Caps = TGstVideoCaps();
      Caps.Format = format;
      Caps.MinWidth = Caps.MaxWidth = w;
      Caps.MinHeight = Caps.MaxHeight = h;
      if (gst_structure_get_fraction(s, "framerate", &n, &d) && n > 0 && d > 0) Caps.MinRate = Caps.MaxRate = double(n) / d;
    }
    gst_caps_unref(caps);
    return ok;
  }

  // Does not wait: a change still asynchronous counts as success.
  bool PauseAsync() override {
    return gst_element_set_state(Pipe(FPipeline), GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE;
  }
  // Any earlier watch is called off first, so at most one is pending; a new one is set only when
  // the change is asynchronous and a limit of 0 or more is given.
  bool PlayAsync(Integer PrerollLimitMs) override {
    CallOffPrerollWatch();
    const GstStateChangeReturn R = gst_element_set_state(Pipe(FPipeline), GST_STATE_PLAYING);
    if (R == GST_STATE_CHANGE_ASYNC && PrerollLimitMs >= 0) WatchPreroll(PrerollLimitMs);
    return R != GST_STATE_CHANGE_FAILURE;
  }
  void Ready() override { gst_element_set_state(Pipe(FPipeline), GST_STATE_READY); }

  // Maps the state to 2 for playing, 1 for paused and 0 for anything else, ready, null or a failed
  // query included.
  Integer State(Integer TimeoutMs) override {
    GstState Now = GST_STATE_NULL, Pending = GST_STATE_VOID_PENDING;
    const GstStateChangeReturn R = gst_element_get_state(Pipe(FPipeline), &Now, &Pending, Ms(TimeoutMs));
    // A change still on its way (a busy machine, a device slow to start)
    // counts as the state it goes to: that is the state the pipeline was
    // asked for, and the one a rebuild must put it back in.
    const GstState S = R == GST_STATE_CHANGE_ASYNC && Pending != GST_STATE_VOID_PENDING ? Pending : Now;
    // Example: paused with playing pending after the wait gives 2.
    return S == GST_STATE_PLAYING ? 2 : S == GST_STATE_PAUSED ? 1 : 0;
  }

  bool SetRate(double Rate, Int64 PositionNs) override {
    // A rate of 0 or less, or NaN, is refused.
    if (!(Rate > 0)) return false;
    // A flushing, exact seek to PositionNs (a negative one taken as 0) at the new rate, leaving
    // the stop where it was.
    return gst_element_seek(Pipe(FPipeline), Rate, GST_FORMAT_TIME,
                            GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), GST_SEEK_TYPE_SET,
                            std::max<Int64>(0, PositionNs), GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE);
  }

  bool Step(Int64 Frames) override {
    // Zero or a negative count is refused; a step is counted in buffers, at rate 1.0, flushing.
    if (Frames <= 0) return false;
    return gst_element_send_event(Pipe(FPipeline),
                                  gst_event_new_step(GST_FORMAT_BUFFERS, guint64(Frames), 1.0, TRUE, FALSE));
  }

  // Sends end of stream to the whole pipeline and waits for it to come out at the sinks; an error
  // message, or no message within TimeoutMs, gives false.
  bool EndStream(Integer TimeoutMs) override {
    gst_element_send_event(Pipe(FPipeline), gst_event_new_eos());
    GstBus* bus = gst_element_get_bus(Pipe(FPipeline));
    GstMessage* m =
        gst_bus_timed_pop_filtered(bus, Ms(TimeoutMs), GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    gst_object_unref(bus);
    const bool ok = m && GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS;
    if (m) gst_message_unref(m);
    return ok;
  }

  // The sink keeps at most one sample and drops older ones; each new sample is taken by NewSample
  // into Holder. No destroy notify is given, so the caller keeps ownership of Holder.
  bool OnNewFrame(const String& Sink, TGstFrameHolder* Holder) override {
    GstAppSink* sink = SinkOf(FPipeline, Sink);
    if (!sink) return false;
    gst_app_sink_set_max_buffers(sink, 1);
    gst_app_sink_set_drop(sink, TRUE);
    GstAppSinkCallbacks cb{};
    cb.new_sample = NewSample;
    gst_app_sink_set_callbacks(sink, &cb, Holder, nullptr);
    gst_object_unref(sink);
    return true;
  }

  void OnBusMessage(std::function<void(const TGstMessage&)>* Proc) override {
    GstBus* bus = gst_element_get_bus(Pipe(FPipeline));
    // Replaces any earlier sync handler; the bus frees nothing when Proc is replaced.
    gst_bus_set_sync_handler(bus, BusSync, Proc, nullptr);
    gst_object_unref(bus);
  }

  // Only a readable string property is read; an unknown element, another type or a null value
  // gives an empty string. The copy g_object_get returns is freed here.
  String StringProperty(const String& Element, const String& Property) override {
    GstElement* E = ElementOf(FPipeline, Element);
    if (!E) return String();
    String Out;
    GParamSpec* P = g_object_class_find_property(G_OBJECT_GET_CLASS(E), Property.c_str());
    if (P && G_IS_PARAM_SPEC_STRING(P) && (P->flags & G_PARAM_READABLE)) {
      gchar* T = nullptr;
      g_object_get(G_OBJECT(E), Property.c_str(), &T, nullptr);
      if (T) Out = T;
      g_free(T);
    }
    gst_object_unref(E);
    return Out;
  }

  // Lists every settable property of one element that Describe can show, grouped under the
  // factory's long name, else the element's name; an unknown element gives an empty list.
  std::vector<TDeviceSetting> Settings(const String& Element) override {
    std::vector<TDeviceSetting> Out;
    GstElement* E = ElementOf(FPipeline, Element);
    if (!E) return Out;
    GstElementFactory* F = gst_element_get_factory(E);
    const gchar* Long = F ? gst_element_factory_get_metadata(F, GST_ELEMENT_METADATA_LONGNAME) : nullptr;
    guint N = 0;
    GParamSpec** Props = g_object_class_list_properties(G_OBJECT_GET_CLASS(E), &N);
    for (guint i = 0; i < N; ++i) {
      GParamSpec* P = Props[i];
      if (!Settable(P)) continue;
      GValue V = G_VALUE_INIT;
      // Each value is set up for the property's own type before reading and unset after, whatever
      // Describe decides.
      g_value_init(&V, P->value_type);
      g_object_get_property(G_OBJECT(E), g_param_spec_get_name(P), &V);
      TDeviceSetting S;
      S.Group = Long ? Long : GST_OBJECT_NAME(E);
      if (Describe(P, &V, S)) Out.push_back(std::move(S));
      g_value_unset(&V);
    }
    g_free(Props);
    gst_object_unref(E);
    return Out;
  }

  // The element must be an app source; its reference is dropped on every path.
  bool PushFrame(const String& Src, Integer Width, Integer Height, Int64 PtsNs, Int64 DurationNs,
                 const std::function<void(Integer, Byte*)>& FillRow, Integer TimeoutMs, String& Error) override {
    GstElement* E = ElementOf(FPipeline, Src);
    if (!E || !GST_IS_APP_SRC(E)) {
      if (E) gst_object_unref(E);
      Error = "the pipeline has no frame source \"" + Src + "\"";
      return false;
    }
    const bool Ok = Push(GST_APP_SRC(E), Width, Height, PtsNs, DurationNs, FillRow, TimeoutMs, Error);
    gst_object_unref(E);
    return Ok;
  }

  // Ends the app source's stream, then waits up to TimeoutMs for end of stream to reach the bus,
  // which needs the whole pipeline to drain. An error's text becomes the reason; with no message,
  // the result of the end call tells a source that refused it from a stream still draining.
  bool EndFrames(const String& Src, Integer TimeoutMs, String& Error) override {
    GstElement* E = ElementOf(FPipeline, Src);
    if (!E || !GST_IS_APP_SRC(E)) {
      if (E) gst_object_unref(E);
      Error = "the pipeline has no frame source \"" + Src + "\"";
      return false;
    }
    const GstFlowReturn R = gst_app_src_end_of_stream(GST_APP_SRC(E));
    gst_object_unref(E);
    GstBus* bus = gst_element_get_bus(Pipe(FPipeline));
    GstMessage* m =
        gst_bus_timed_pop_filtered(bus, Ms(TimeoutMs), GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    gst_object_unref(bus);
    bool Ok = m && GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS;
    if (m && !Ok) Error = ErrorText(m);
    if (!m) Error = R == GST_FLOW_OK ? "the stream did not end in time" : "the frame source did not take the end";
    if (m) gst_message_unref(m);
    return Ok;
  }

  // False for an unknown element or property, one not settable, a type Describe does not show, or
  // a value the enumeration lacks; only then is nothing written.
  bool ApplySetting(const String& Element, const TDeviceSetting& Setting) override {
    GstElement* E = ElementOf(FPipeline, Element);
    if (!E) return false;
    GParamSpec* P = g_object_class_find_property(G_OBJECT_GET_CLASS(E), Setting.Key.c_str());
    bool Ok = P && Settable(P);
    GValue V = G_VALUE_INIT;
    if (Ok) {
      g_value_init(&V, P->value_type);
      // NaN and infinities become 0, which the clamp below then moves into range: NaN for an int
      // property of range 1 to 10 gives 1.
      const double X = std::isfinite(Setting.Value) ? Setting.Value : 0;
      if (G_IS_PARAM_SPEC_BOOLEAN(P)) {
        g_value_set_boolean(&V, X != 0);
      } else if (G_IS_PARAM_SPEC_INT(P)) {
        g_value_set_int(&V, Clamped<gint>(X, G_PARAM_SPEC_INT(P)));
      } else if (G_IS_PARAM_SPEC_UINT(P)) {
        g_value_set_uint(&V, Clamped<guint>(X, G_PARAM_SPEC_UINT(P)));
      } else if (G_IS_PARAM_SPEC_LONG(P)) {
        g_value_set_long(&V, Clamped<glong>(X, G_PARAM_SPEC_LONG(P)));
      } else if (G_IS_PARAM_SPEC_ULONG(P)) {
        g_value_set_ulong(&V, Clamped<gulong>(X, G_PARAM_SPEC_ULONG(P)));
      } else if (G_IS_PARAM_SPEC_INT64(P)) {
        g_value_set_int64(&V, Clamped<gint64>(X, G_PARAM_SPEC_INT64(P)));
      } else if (G_IS_PARAM_SPEC_UINT64(P)) {
        g_value_set_uint64(&V, Clamped<guint64>(X, G_PARAM_SPEC_UINT64(P)));
      } else if (G_IS_PARAM_SPEC_FLOAT(P)) {
        g_value_set_float(&V, Clamped<gfloat>(X, G_PARAM_SPEC_FLOAT(P)));
      } else if (G_IS_PARAM_SPEC_DOUBLE(P)) {
        g_value_set_double(&V, Clamped<gdouble>(X, G_PARAM_SPEC_DOUBLE(P)));
      } else if (G_IS_PARAM_SPEC_ENUM(P)) {
        // Only a value the enumeration has.
        const double R = std::nearbyint(X);
        // The bounds are checked before the conversion to gint, and the number must be one the
        // enumeration declares.
        Ok = R >= G_MININT && R <= G_MAXINT && g_enum_get_value(G_PARAM_SPEC_ENUM(P)->enum_class, gint(R)) != nullptr;
        if (Ok) g_value_set_enum(&V, gint(R));
      } else if (G_IS_PARAM_SPEC_STRING(P)) {
        g_value_set_string(&V, Setting.Text.c_str());
      } else {
        Ok = false;
      }
      if (Ok) g_object_set_property(G_OBJECT(E), Setting.Key.c_str(), &V);
      g_value_unset(&V);
    }
    gst_object_unref(E);
    return Ok;
  }

 private:
  // The source's caps must be BGR of exactly Width by Height; anything else is refused before any
  // waiting.
  bool Push(GstAppSrc* Src, Integer Width, Integer Height, Int64 PtsNs, Int64 DurationNs,
            const std::function<void(Integer, Byte*)>& FillRow, Integer TimeoutMs, String& Error) {
    GstVideoInfo Info;
    GstCaps* Caps = gst_app_src_get_caps(Src);
    const bool Known = Caps && gst_video_info_from_caps(&Info, Caps);
    if (Caps) gst_caps_unref(Caps);
    if (!Known || GST_VIDEO_INFO_FORMAT(&Info) != GST_VIDEO_FORMAT_BGR || GST_VIDEO_INFO_WIDTH(&Info) != Width ||
        GST_VIDEO_INFO_HEIGHT(&Info) != Height) {
      Error = "the frame source takes no 24-bit frame of " + std::to_string(Width) + " x " + std::to_string(Height);
      return false;
    }
    // Room in the source first: its queue is bounded, and a pipeline that
    // failed never empties it.
    const guint64 Limit = std::max<guint64>(gst_app_src_get_max_bytes(Src), 1);
    // Each round waits up to 5 ms on the bus for an error, so TimeoutMs is counted in steps of 5:
    // with 20, a queue that stays full gives up after five waits (Waited 0, 5, 10, 15, 20).
    for (Integer Waited = 0; gst_app_src_get_current_level_bytes(Src) >= Limit; Waited += 5) {
      if (BusError(Pipe(FPipeline), 5, Error)) return false;
      if (Waited >= TimeoutMs) {
        Error = "the encoder took no frame in time";
        return false;
      }
    }
    // One last check without waiting: a pipeline that has already failed is given no frame.
    if (BusError(Pipe(FPipeline), 0, Error)) return false;
    // The buffer is as large as the caps make one frame, padding included.
    GstBuffer* Buf = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&Info), nullptr);
    GstMapInfo Map;
    if (!Buf || !gst_buffer_map(Buf, &Map, GST_MAP_WRITE)) {
      if (Buf) gst_buffer_unref(Buf);
      Error = "no memory for the frame";
      return false;
    }
    const size_t Offset = GST_VIDEO_INFO_PLANE_OFFSET(&Info, 0);
    const size_t Stride = size_t(GST_VIDEO_INFO_PLANE_STRIDE(&Info, 0));
    // FillRow gets each row's start at the caps' stride, which can be larger than Width × 3.
    for (Integer y = 0; y < Height; ++y) FillRow(y, Map.data + Offset + size_t(y) * Stride);
    gst_buffer_unmap(Buf, &Map);
    // A negative time stamp becomes 0; a duration of 0 or less is left unset.
    GST_BUFFER_PTS(Buf) = GstClockTime(std::max<Int64>(PtsNs, 0));
    GST_BUFFER_DURATION(Buf) = DurationNs > 0 ? GstClockTime(DurationNs) : GST_CLOCK_TIME_NONE;
    // The source takes the buffer in every case.
    if (gst_app_src_push_buffer(Src, Buf) != GST_FLOW_OK) {
      // The bus's error is the reason when there is one.
      if (!BusError(Pipe(FPipeline), 0, Error)) Error = "the frame source takes no more frames";
      return false;
    }
    return true;
  }

  Int64 Query(bool Duration, GstFormat Format) {
    gint64 v = -1;
    const bool ok = Duration ? gst_element_query_duration(Pipe(FPipeline), Format, &v)
                             : gst_element_query_position(Pipe(FPipeline), Format, &v);
    return ok ? v : -1;
  }
  // Seeks exactly (not to the key frame before) and waits for the
  // pipeline to settle there.
  bool Seek(GstFormat Format, Int64 To, Integer TimeoutMs) {
    if (!gst_element_seek_simple(Pipe(FPipeline), Format,
                                 GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), To))
      return false;
    // Only a failed change gives false; a pipeline still settling when TimeoutMs runs out counts
    // as success.
    return gst_element_get_state(Pipe(FPipeline), nullptr, nullptr, Ms(TimeoutMs)) != GST_STATE_CHANGE_FAILURE;
  }

  // Schedules a single shot on the system clock at now + LimitMs. The clock frees W through the
  // destroy notify when its entry goes; FWatch is kept so that the watch can be called off under
  // W's lock.
  void WatchPreroll(Integer LimitMs) {
    auto* W = new TPrerollWatch;
    W->Pipeline = Pipe(FPipeline);
    W->LimitMs = LimitMs;
    GstClock* Clock = gst_system_clock_obtain();
    FWatchId = gst_clock_new_single_shot_id(Clock, gst_clock_get_time(Clock) + Ms(LimitMs));
    gst_object_unref(Clock);
    FWatch = W;
    if (gst_clock_id_wait_async(FWatchId, PrerollDue, W, [](gpointer D) { delete static_cast<TPrerollWatch*>(D); }) !=
        GST_CLOCK_OK) {
      // Not scheduled: the clock never calls (the entry frees the watch
      // when it had taken it).
      gst_clock_id_unref(FWatchId);
      FWatchId = nullptr, FWatch = nullptr;
    }
  }
  // Clearing Pipeline under the lock waits for a callback already running to finish, and a later
  // one finds nothing to act on; FWatch is not used after the entry's reference is dropped, since
  // the clock may free it then.
  void CallOffPrerollWatch() {
    if (!FWatchId) return;
    {
      std::lock_guard<std::mutex> L(FWatch->Lock);
      FWatch->Pipeline = nullptr;
    }
    gst_clock_id_unschedule(FWatchId);
    gst_clock_id_unref(FWatchId);
    FWatchId = nullptr, FWatch = nullptr;
  }

  GstElement* FPipeline;
  GstClockID FWatchId = nullptr;
  TPrerollWatch* FWatch = nullptr;  // freed by the clock with FWatchId's entry
};

// ---------------------------------------------------------------------------
// Source capabilities

// An integer field: a value, a range (with its step) or a list.
void IntField(const GstStructure* S, const char* Name, Integer& Min, Integer& Max, Integer& Step) {
  const GValue* V = gst_structure_get_value(S, Name);
  if (!V) return;
  if (G_VALUE_HOLDS_INT(V)) {
    Min = Max = g_value_get_int(V);
  } else if (GST_VALUE_HOLDS_INT_RANGE(V)) {
    Min = gst_value_get_int_range_min(V);
    Max = gst_value_get_int_range_max(V);
    Step = std::max(1, gst_value_get_int_range_step(V));
  } else if (GST_VALUE_HOLDS_LIST(V)) {
    Min = std::numeric_limits<Integer>::max();
    Max = 0;
    for (guint i = 0; i < gst_value_list_get_size(V); ++i) {
      const GValue* E = gst_value_list_get_value(V, i);
      if (!G_VALUE_HOLDS_INT(E)) continue;
      Min = std::min<Integer>(Min, g_value_get_int(E));
      Max = std::max<Integer>(Max, g_value_get_int(E));
    }
    if (Max == 0) Min = 0;
  }
}

// A zero denominator gives 0; 30000/1001 gives about 29.97.
double Fraction(const GValue* V) {
  const int D = gst_value_get_fraction_denominator(V);
  return D ? double(gst_value_get_fraction_numerator(V)) / D : 0;
}

// For a list, a Min of 0 counts as not yet set and the first rate replaces it, while Max only
// grows: {15/1, 30/1} from 0 and 0 gives 15 to 30.
void RateField(const GstStructure* S, double& Min, double& Max) {
  const GValue* V = gst_structure_get_value(S, "framerate");
  if (!V) return;
  if (GST_VALUE_HOLDS_FRACTION(V)) {
    Min = Max = Fraction(V);
  } else if (GST_VALUE_HOLDS_FRACTION_RANGE(V)) {
    Min = Fraction(gst_value_get_fraction_range_min(V));
    Max = Fraction(gst_value_get_fraction_range_max(V));
  } else if (GST_VALUE_HOLDS_LIST(V)) {
    for (guint i = 0; i < gst_value_list_get_size(V); ++i) {
      const GValue* E = gst_value_list_get_value(V, i);
      if (!GST_VALUE_HOLDS_FRACTION(E)) continue;
      const double R = Fraction(E);
      Min = Min == 0 ? R : std::min(Min, R);
      Max = std::max(Max, R);
    }
  }
}

// The format names of a structure (one, or each of a list).
std::vector<String> Formats(const GstStructure* S) {
  // Formats that are neither a string nor a list give an empty result.
  std::vector<String> Out;
  const GValue* V = gst_structure_get_value(S, "format");
  if (V && G_VALUE_HOLDS_STRING(V)) Out.push_back(g_value_get_string(V));
  if (V && GST_VALUE_HOLDS_LIST(V))
    for (guint i = 0; i < gst_value_list_get_size(V); ++i) {
      const GValue* E = gst_value_list_get_value(V, i);
      if (G_VALUE_HOLDS_STRING(E)) Out.push_back(g_value_get_string(E));
    }
  return Out;
}

// ---------------------------------------------------------------------------
// Encoders an AVI file carries

// The caps of a factory's pad template of direction Dir (the one named Name,
// else the first of that direction); null when it has none.
GstCaps* TemplateCaps(const gchar* Factory, GstPadDirection Dir, const gchar* Name) {
  // The first static template of direction Dir, and of name Name when given, wins; the caller owns
  // the caps returned, and the factory's reference is dropped here.
  GstElementFactory* F = gst_element_factory_find(Factory);
  if (!F) return nullptr;
  GstCaps* Caps = nullptr;
  for (const GList* L = gst_element_factory_get_static_pad_templates(F); L && !Caps; L = L->next) {
    auto* T = static_cast<GstStaticPadTemplate*>(L->data);
    if (T->direction == Dir && (!Name || std::strcmp(T->name_template, Name) == 0))
      Caps = gst_static_pad_template_get_caps(T);
  }
  gst_object_unref(F);
  return Caps;
}

// Whether the encoder Factory codes a small picture of odd size into an AVI
// stream: encoders that refuse pictures below their own minimum or of odd
// sizes (some want 32 pixels or even sizes) would fail the saves of the
// pictures such a list is offered for, after the user chose them.
bool CodesSmallPictures(const gchar* Factory) {
  // A short test run: two BGR frames of 15 by 13 through the encoder into the AVI muxer; true only
  // when end of stream comes within 10 s.
  const String Description = String("videotestsrc num-buffers=2 ! video/x-raw,format=BGR,width=15,height=13,"
                                    "framerate=10/1 ! videoconvert ! ") +
                             Factory + " ! avimux ! fakesink";
  GError* Err = nullptr;
  GstElement* P = gst_parse_launch(Description.c_str(), &Err);
  // Any parse error counts as failure, even when an element was made.
  if (Err) {
    g_error_free(Err);
    if (P) gst_object_unref(P);
    return false;
  }
  if (!P) return false;
  bool Ok = false;
  if (gst_element_set_state(P, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
    GstBus* Bus = gst_element_get_bus(P);
    GstMessage* M =
        gst_bus_timed_pop_filtered(Bus, Ms(10000), GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    Ok = M != nullptr && GST_MESSAGE_TYPE(M) == GST_MESSAGE_EOS;
    if (M) gst_message_unref(M);
    gst_object_unref(Bus);
  }
  // The test pipeline is stopped and released whether it ran or not.
  gst_element_set_state(P, GST_STATE_NULL);
  gst_object_unref(P);
  return Ok;
}

// The four-character code the AVI muxer writes for a coded stream; "" for
// a kind it stores under no fixed code (raw frames, or a version the
// encoder leaves open).
String AviCode(const GstStructure* S) {
  // Fixed kinds give their code at once; others need a version field holding a single integer, and
  // a range or list of versions gives "". Example: video/x-divx with divxversion 5 gives DX50.
  const String Kind = gst_structure_get_name(S);
  static const std::pair<const char*, const char*> Fixed[] = {
      {"image/jpeg", "MJPG"},   {"image/png", "MPNG"},     {"video/x-vp8", "VP80"}, {"video/x-h264", "H264"},
      {"video/x-h263", "H263"}, {"video/x-huffyuv", "HFYU"}, {"video/x-dv", "dvsd"}, {"image/x-jpc", "MJ2C"}};
  for (const auto& [Name, Code] : Fixed)
    if (Kind == Name) return Code;
  // Kinds with a version: the code of the one version the caps fix.
  static const struct {
    const char* Kind;
    const char* Field;
    int Version;
    const char* Code;
  } Versioned[] = {{"video/x-divx", "divxversion", 3, "DIV3"},   {"video/x-divx", "divxversion", 4, "DIVX"},
                   {"video/x-divx", "divxversion", 5, "DX50"},   {"video/x-msmpeg", "msmpegversion", 41, "MPG4"},
                   {"video/x-msmpeg", "msmpegversion", 42, "MP42"}, {"video/x-msmpeg", "msmpegversion", 43, "MP43"},
                   {"video/mpeg", "mpegversion", 1, "MPEG"},     {"video/mpeg", "mpegversion", 2, "MPEG"},
                   {"video/mpeg", "mpegversion", 4, "FMP4"},     {"video/x-wmv", "wmvversion", 1, "WMV1"},
                   {"video/x-wmv", "wmvversion", 2, "WMV2"},     {"video/x-wmv", "wmvversion", 3, "WMV3"}};
  int Version = 0;
  // The first of these fields present in the caps gives the version.
  if (!gst_structure_get_int(S, "divxversion", &Version) && !gst_structure_get_int(S, "msmpegversion", &Version) &&
      !gst_structure_get_int(S, "mpegversion", &Version) && !gst_structure_get_int(S, "wmvversion", &Version))
    return String();
  for (const auto& V : Versioned)
    if (Kind == V.Kind && gst_structure_has_field(S, V.Field) && Version == V.Version) return V.Code;
  return String();
}

// ---------------------------------------------------------------------------
// What a media file's decoder exposes

struct TStreamProbe {
  // Atomic, since the streaming threads write these while the waiting thread reads them.
  std::atomic<Integer> Video{0}, Audio{0};
  std::atomic<bool> AllKnown{false};
};

// On a streaming thread: one decoded stream of the file.
void ProbePadAdded(GstElement*, GstPad* Pad, gpointer Data) {
  // Reads the pad's current caps, else asks for them, and counts only raw audio or raw video by
  // the first structure; a stream of any other kind is not counted.
  auto* P = static_cast<TStreamProbe*>(Data);
  GstCaps* Caps = gst_pad_get_current_caps(Pad);
  if (!Caps) Caps = gst_pad_query_caps(Pad, nullptr);
  if (!Caps) return;
  if (gst_caps_get_size(Caps) > 0) {
    const gchar* Name = gst_structure_get_name(gst_caps_get_structure(Caps, 0));
    if (g_str_has_prefix(Name, "audio/x-raw")) ++P->Audio;
    else if (g_str_has_prefix(Name, "video/x-raw")) ++P->Video;
  }
  gst_caps_unref(Caps);
}

// Set once the decoder has exposed every stream it has.
void ProbeNoMorePads(GstElement*, gpointer Data) { static_cast<TStreamProbe*>(Data)->AllKnown = true; }

// ---------------------------------------------------------------------------

class TGstBackend final : public ILKGstBackend {
 public:
  // The parsed pipeline is returned unstarted; a parse error is reported even when an element was
  // made, and that element is released.
  ILKGstPipeline* NewPipeline(const String& Description, String& Error) override {
    InitOnce();
    GError* err = nullptr;
    GstElement* p = gst_parse_launch(Description.c_str(), &err);
    if (err) {
      Error = err->message;
      g_error_free(err);
      if (p) gst_object_unref(p);
      return nullptr;
    }
    if (!p) {
      Error = "the pipeline cannot be made";
      return nullptr;
    }
    return new TGstPipelineImpl(p);
  }

  bool FileNameToUri(const String& FileName, String& Uri, String& Error) override {
    InitOnce();
    GError* err = nullptr;
    gchar* uri = gst_filename_to_uri(FileName.c_str(), &err);
    if (!uri) {
      Error = err ? err->message : "no such file";
      if (err) g_error_free(err);
      return false;
    }
    Uri = uri;
    g_free(uri);
    return true;
  }

  // Lists the devices matching Class through a monitor started only for the call. Each is listed
  // with its element's factory name, followed by device="…" when the device's properties carry
  // device.path; a device whose element cannot be made is left out.
  std::vector<TGstDevice> ListDevices(const String& Class) override {
    InitOnce();
    std::vector<TGstDevice> Out;
    GstDeviceMonitor* mon = gst_device_monitor_new();
    gst_device_monitor_add_filter(mon, Class.c_str(), nullptr);
    if (gst_device_monitor_start(mon)) {
      GList* list = gst_device_monitor_get_devices(mon);
      for (GList* l = list; l; l = l->next) {
        GstDevice* d = GST_DEVICE(l->data);
        TGstDevice dev;
        gchar* name = gst_device_get_display_name(d);
        dev.Name = name ? name : "";
        g_free(name);
        // The device's own element, described so that it can stand in a
        // pipeline description.
        if (GstElement* e = gst_device_create_element(d, nullptr)) {
          GstElementFactory* f = gst_element_get_factory(e);
          dev.Launch = f ? GST_OBJECT_NAME(f) : "";
          if (GstStructure* props = gst_device_get_properties(d)) {
            if (const gchar* path = gst_structure_get_string(props, "device.path"))
              dev.Launch += String(" device=\"") + path + "\"";
            gst_structure_free(props);
          }
          gst_object_unref(e);
        }
        if (!dev.Launch.empty()) Out.push_back(dev);
      }
      g_list_free_full(list, gst_object_unref);
      gst_device_monitor_stop(mon);
    }
    gst_object_unref(mon);
    return Out;
  }

  // Klass is split on '/' and every non-empty word must occur somewhere in the factory's class
  // text, so "Source/Video" matches "Source/Video/Device" and an empty Klass matches every
  // factory.
  std::vector<std::pair<String, String>> ListElements(const String& Klass) override {
    InitOnce();
    std::vector<std::pair<String, String>> Out;
    GList* list = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_ANY, GST_RANK_NONE);
    for (GList* l = list; l; l = l->next) {
      GstElementFactory* f = GST_ELEMENT_FACTORY(l->data);
      const gchar* k = gst_element_factory_get_metadata(f, GST_ELEMENT_METADATA_KLASS);
      if (!k) continue;
      const String Have = k;
      bool all = true;
      size_t at = 0;
      while (at <= Klass.size()) {
        const size_t slash = Klass.find('/', at);
        const String word = Klass.substr(at, slash == String::npos ? String::npos : slash - at);
        if (!word.empty() && Have.find(word) == String::npos) all = false;
        if (slash == String::npos) break;
        at = slash + 1;
      }
      if (!all) continue;
      const gchar* lname = gst_element_factory_get_metadata(f, GST_ELEMENT_METADATA_LONGNAME);
      Out.emplace_back(lname ? lname : GST_OBJECT_NAME(f), GST_OBJECT_NAME(f));
    }
    gst_plugin_feature_list_free(list);
    // Sorted by long name, then by factory name.
    std::sort(Out.begin(), Out.end());
    return Out;
  }

  // Intersects each video encoder's output template with what the AVI muxer's video pad takes; the
  // first structure gives the code and size bounds. An encoder is kept only with a known code and
  // a passing test run, and the list is sorted by name.
  std::vector<TGstAviEncoder> AviEncoders(String& Error) override {
    InitOnce();
    std::vector<TGstAviEncoder> Out;
    GstCaps* Carried = TemplateCaps("avimux", GST_PAD_SINK, "video_%u");
    if (!Carried) {
      Error = "GStreamer has no AVI muxer (avimux)";
      return Out;
    }
    GList* List = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_VIDEO_ENCODER, GST_RANK_NONE);
    for (GList* L = List; L; L = L->next) {
      GstElementFactory* F = GST_ELEMENT_FACTORY(L->data);
      const gchar* K = gst_element_factory_get_metadata(F, GST_ELEMENT_METADATA_KLASS);
      // The class must name both an encoder and video.
      if (!K || !std::strstr(K, "Encoder") || !std::strstr(K, "Video")) continue;
      GstCaps* Made = TemplateCaps(GST_OBJECT_NAME(F), GST_PAD_SRC, nullptr);
      if (!Made) continue;
      GstCaps* Both = gst_caps_intersect(Made, Carried);
      gst_caps_unref(Made);
      TGstAviEncoder E;
      if (!gst_caps_is_empty(Both)) {
        const GstStructure* S = gst_caps_get_structure(Both, 0);
        E.Code = AviCode(S);
        Integer Step = 1;
        // The bounds stay 1 to G_MAXINT when the caps give no width or height; the step read is
        // not kept.
        E.MinWidth = 1, E.MaxWidth = G_MAXINT, E.MinHeight = 1, E.MaxHeight = G_MAXINT;
        IntField(S, "width", E.MinWidth, E.MaxWidth, Step);
        IntField(S, "height", E.MinHeight, E.MaxHeight, Step);
      }
      gst_caps_unref(Both);
      if (E.Code.empty() || !CodesSmallPictures(GST_OBJECT_NAME(F))) continue;
      const gchar* Long = gst_element_factory_get_metadata(F, GST_ELEMENT_METADATA_LONGNAME);
      E.Name = Long ? Long : GST_OBJECT_NAME(F);
      E.Factory = GST_OBJECT_NAME(F);
      Out.push_back(std::move(E));
    }
    gst_plugin_feature_list_free(List);
    gst_caps_unref(Carried);
    std::sort(Out.begin(), Out.end(), [](const TGstAviEncoder& A, const TGstAviEncoder& B) { return A.Name < B.Name; });
    return Out;
  }

  // The size one frame of Format takes, padding included, as GstVideoInfo gives it; 0 for a size
  // not above zero or a format unknown or encoded.
  Int64 FrameBytes(const String& Format, Integer Width, Integer Height) override {
    if (Width <= 0 || Height <= 0) return 0;
    InitOnce();
    const GstVideoFormat F = gst_video_format_from_string(Format.c_str());
    if (F == GST_VIDEO_FORMAT_UNKNOWN || F == GST_VIDEO_FORMAT_ENCODED) return 0;
    GstVideoInfo Info;
    gst_video_info_init(&Info);
    if (!gst_video_info_set_format(&Info, F, guint(Width), guint(Height))) return 0;
    return Int64(GST_VIDEO_INFO_SIZE(&Info));
  }

  // Pauses uridecodebin alone in a pipeline and polls every 10 ms until all streams are known, an
  // error comes or TimeoutMs runs out; Streams is written only on success.
  bool ProbeStreams(const String& Uri, Integer TimeoutMs, TGstMediaStreams& Streams, String& Error) override {
    InitOnce();
    GstElement* Decoder = gst_element_factory_make("uridecodebin", nullptr);
    if (!Decoder) {
      Error = "GStreamer has no decoder bin (uridecodebin)";
      return false;
    }
    GstElement* P = gst_pipeline_new(nullptr);
    gst_bin_add(GST_BIN(P), Decoder);
    g_object_set(Decoder, "uri", Uri.c_str(), nullptr);
    TStreamProbe Probe;
    g_signal_connect(Decoder, "pad-added", G_CALLBACK(ProbePadAdded), &Probe);
    g_signal_connect(Decoder, "no-more-pads", G_CALLBACK(ProbeNoMorePads), &Probe);
    // The streams are exposed while the decoder cues; the pads stay
    // unlinked, so the data that follows goes nowhere (and may end in an
    // error once every stream is known).
    bool Ok = false;
    if (gst_element_set_state(P, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
      Error = "the media cannot be opened";
      BusError(P, 0, Error);
    } else {
      GstBus* Bus = gst_element_get_bus(P);
      const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<Integer>(TimeoutMs, 0));
      while (true) {
        if (Probe.AllKnown) {
          Ok = true;
          break;
        }
        GstMessage* M = gst_bus_timed_pop_filtered(Bus, 10 * GST_MSECOND, GST_MESSAGE_ERROR);
        if (M) {
          // An error after every stream is known still counts as success, with its text dropped.
          Ok = Probe.AllKnown;
          if (!Ok) Error = ErrorText(M);
          gst_message_unref(M);
          break;
        }
        if (std::chrono::steady_clock::now() >= End) {
          Error = "the media's streams were not known in time";
          break;
        }
      }
      gst_object_unref(Bus);
    }
    // Null first: the streaming threads that call the probe are gone then.
    gst_element_set_state(P, GST_STATE_NULL);
    gst_object_unref(P);
    if (Ok) Streams.Video = Probe.Video, Streams.Audio = Probe.Audio;
    return Ok;
  }

  // Opens the description's source in ready and lists one TGstVideoCaps per raw-video structure
  // and format its source pad can give; the element is stopped and released on every path.
  std::vector<TGstVideoCaps> SourceCaps(const String& Description, String& Error) override {
    InitOnce();
    std::vector<TGstVideoCaps> List;
    GError* Err = nullptr;
    GstElement* E = gst_parse_launch(Description.c_str(), &Err);
    if (!E || Err) {
      Error = Err ? Err->message : "the source cannot be made";
      if (Err) g_error_free(Err);
      if (E) gst_object_unref(E);
      return List;
    }
    // A description of one element gives that element; of more, a bin whose
    // source pad is the first element's.
    GstElement* Source = E;
    if (GST_IS_BIN(E)) {
      GstIterator* It = gst_bin_iterate_sources(GST_BIN(E));
      GValue Item = G_VALUE_INIT;
      // The bin keeps Source alive after the iterator's value is unset.
      if (gst_iterator_next(It, &Item) == GST_ITERATOR_OK) Source = GST_ELEMENT(g_value_get_object(&Item));
      g_value_unset(&Item);
      gst_iterator_free(It);
    }
    if (gst_element_set_state(E, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
      Error = "the source cannot be opened";
    } else if (GstPad* Pad = gst_element_get_static_pad(Source, "src")) {
      if (GstCaps* Caps = gst_pad_query_caps(Pad, nullptr)) {
        // Structures stop being read once 1024 entries are listed.
        for (guint i = 0; i < gst_caps_get_size(Caps) && List.size() < 1024; ++i) {
          const GstStructure* S = gst_caps_get_structure(Caps, i);
          if (!gst_structure_has_name(S, "video/x-raw")) continue;
          TGstVideoCaps C;
          IntField(S, "width", C.MinWidth, C.MaxWidth, C.StepWidth);
          IntField(S, "height", C.MinHeight, C.MaxHeight, C.StepHeight);
          RateField(S, C.MinRate, C.MaxRate);
          for (const String& F : Formats(S)) {
            C.Format = F;
            List.push_back(C);
          }
        }
        gst_caps_unref(Caps);
      }
      gst_object_unref(Pad);
    } else {
      Error = "the source has no source pad";
    }
    gst_element_set_state(E, GST_STATE_NULL);
    gst_object_unref(E);
    return List;
  }
};

}  // namespace

// The loader reads this before calling LKBackendEntry, so a module of another kind is refused
// first.
extern "C" __attribute__((visibility("default"))) const char* LKBackendKind() { return LK_GST_BACKEND_KIND; }

// The backend is a function-local static, made on the first call; a caller built with another
// interface version gets null.
extern "C" __attribute__((visibility("default"))) void* LKBackendEntry(int Version) {
  static TGstBackend Backend;
  return Version == kLKGstBackendVersion ? static_cast<ILKGstBackend*>(&Backend) : nullptr;
}
