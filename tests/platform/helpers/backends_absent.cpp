// Calls every back end of the platform once and prints what each answered,
// one line each. The test copies this program beside a copy of the platform
// library with no back-end module there, so that none of them can load:
// every call must then fail as it does when the device or service is
// absent, and the program must end normally.
#include <cstdio>

#include "platform/gphoto.h"
#include "platform/gstcaps.h"
#include "platform/gstmedia.h"
#include "platform/httpget.h"
#include "platform/sane.h"

int main() {
  THttpGetRequest Request;
  Request.Host = "127.0.0.1";
  std::vector<Byte> Body;
  const THttpGetResult R = HttpGet(Request, Body);
  std::printf("http ok=%d status=%d error=%s\n", R.Ok, R.Status, R.Error.c_str());

  TGstPipeline Pipeline("videotestsrc ! appsink name=sink");
  TGstFrame Frame;
  std::printf("pipeline valid=%d play=%d frame=%d state=%d error=%s\n", Pipeline.Valid(), Pipeline.Play(100),
              Pipeline.PullFrame("sink", Frame, false, 100), Pipeline.State(0), Pipeline.Error().c_str());
  TGstMediaFile Media;
  const bool Opened = Media.Open("/dev/null");
  std::printf("media open=%d error=%s\n", Opened, Media.Error().c_str());
  TGstMediaStreams Streams;
  String ProbeError, Uri;
  const bool Probed = GstProbeStreams("file:///dev/null", 100, Streams, ProbeError);
  const bool Named = GstFileNameToUri("/tmp/x.avi", Uri, ProbeError);
  std::printf("probe ok=%d uri=%d audio=%d error=%s\n", Probed, Named, Streams.Audio, ProbeError.c_str());
  String CapsError;
  const size_t Caps = GstSourceCaps("videotestsrc", CapsError).size();
  std::printf("caps count=%zu devices=%zu elements=%zu error=%s\n", Caps, GstListDevices("Video/Source").size(),
              GstListElements("Source/Video").size(), CapsError.c_str());

  String EncoderError;
  const size_t Encoders = GstAviEncoders(EncoderError).size();
  std::printf("encoders count=%zu error=%s\n", Encoders, EncoderError.c_str());
  TGstAviWriter Writer("/tmp/lkbackends-absent.avi", "vp8enc", 32, 32, 10, 0.5);
  const bool Pushed = Writer.Push([](Integer, Byte*) {});
  std::printf("writer valid=%d push=%d finish=%d error=%s\n", Writer.Valid(), Pushed, Writer.Finish(),
              Writer.Error().c_str());

  String ScanError;
  const bool Scanner = TSaneDevice::Open("test", ScanError) != nullptr;
  std::printf("sane devices=%zu open=%d error=%s\n", SaneListDevices().size(), Scanner, ScanError.c_str());

  String CameraError;
  const bool Camera = TGPhotoCamera::Open("Canon", "usb:", CameraError) != nullptr;
  std::printf("gphoto cameras=%zu settings=%zu open=%d error=%s\n", GPhotoListCameras().size(),
              GPhotoSettingsOf(nullptr).size(), Camera, CameraError.c_str());
  return 0;
}
