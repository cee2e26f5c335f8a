#include "platform/gstcaps.h"

#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <limits>
#include <mutex>

namespace {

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

double Fraction(const GValue* V) {
  const int D = gst_value_get_fraction_denominator(V);
  return D ? double(gst_value_get_fraction_numerator(V)) / D : 0;
}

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

}  // namespace

std::vector<TGstVideoCaps> GstSourceCaps(const String& Description, String& Error) {
  static std::once_flag Once;
  std::call_once(Once, [] { gst_init(nullptr, nullptr); });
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
    if (gst_iterator_next(It, &Item) == GST_ITERATOR_OK) Source = GST_ELEMENT(g_value_get_object(&Item));
    g_value_unset(&Item);
    gst_iterator_free(It);
  }
  if (gst_element_set_state(E, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
    Error = "the source cannot be opened";
  } else if (GstPad* Pad = gst_element_get_static_pad(Source, "src")) {
    if (GstCaps* Caps = gst_pad_query_caps(Pad, nullptr)) {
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

Int64 GstFrameBytes(const String& Format, Integer Width, Integer Height) {
  if (Width <= 0 || Height <= 0) return 0;
  const GstVideoFormat F = gst_video_format_from_string(Format.c_str());
  if (F == GST_VIDEO_FORMAT_UNKNOWN || F == GST_VIDEO_FORMAT_ENCODED) return 0;
  GstVideoInfo Info;
  gst_video_info_init(&Info);
  if (!gst_video_info_set_format(&Info, F, guint(Width), guint(Height))) return 0;
  return Int64(GST_VIDEO_INFO_SIZE(&Info));
}
