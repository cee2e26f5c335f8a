// A capture device in a window, for a look at its lists and its property
// pages on a desktop (or under Xvfb, driven with xdotool):
//   dshow_show [camera|card]
// "camera" (the default) is GStreamer's test source; "card" a scripted
// television card (inputs, tuner, controls) in place of a real one. The
// window lists the device's formats and inputs, shows its live picture,
// and has a button for each property page; what a page returned is
// printed. Built by hand against a build of the library, e.g.
//   c++ -std=c++20 -I. $(pkg-config --cflags Qt6Widgets) bench/tools/dshow_show.cpp \
//       -Lbuild-rel/bin -Wl,-rpath,$PWD/build-rel/bin -llumerak -llumerak_core -lplatform -lplatform_gui -lplatform_core \
//       $(pkg-config --libs Qt6Widgets) -o dshow_show
// and run under Xvfb with QT_QPA_PLATFORM=xcb.
#include <QApplication>
#include <cstdio>
#include <string>

#include "acquisition/lkdshow.h"
#include "core/lkbitmap.h"
#include "io/lumerakio.h"
#include "platform/comctrls.h"
#include "platform/forms.h"
#include "platform/stdctrls.h"
#include "tests/acquisition/fake_v4l2.h"
#include "views/lumerakview.h"

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  LKViewInitGlobals();
  const bool UseCard = argc > 1 && std::string(argv[1]) == "card";
  TFakeV4L2 Card;
  Card.Inputs = {{"Television", true, V4L2_STD_PAL_BG}, {"Composite1", false, V4L2_STD_PAL_BG}, {"S-Video", false, 0}};
  Card.RangeLow = 704, Card.RangeHigh = 15328, Card.Frequency = 7540;
  Card.Controls = {{V4L2_CID_BRIGHTNESS, V4L2_CTRL_TYPE_INTEGER, "Brightness", 0, 255, 1, 128, 0, {}},
                   {V4L2_CID_SATURATION, V4L2_CTRL_TYPE_INTEGER, "Saturation", 0, 127, 1, 64, 0, {}},
                   {V4L2_CID_AUTOGAIN, V4L2_CTRL_TYPE_BOOLEAN, "Gain, Automatic", 0, 1, 1, 1, 0, {}},
                   {V4L2_CID_POWER_LINE_FREQUENCY, V4L2_CTRL_TYPE_MENU, "Power Line Frequency", 0, 2, 1, 1, 0,
                    {"Disabled", "50 Hz", "60 Hz"}}};
  LKDShowSetExtraVideoInputs({{"Test camera", "videotestsrc is-live=true"},
                              {"Fake TV card", "v4l2src device=/dev/lumerak-fake-video"}});
  TLKDirectShow D;
  D.SetVideoInput(D.GetVideoInputs()->IndexOf(UseCard ? "Fake TV card" : "Test camera"), 0);
  D.SetCurrentVideoFormat(160, 120, "");
  D.GrabberEnabled = true;

  TForm Form;
  Form.SetCaption("Capture device");
  Form.SetBounds(40, 40, 700, 420);
  auto* View = new TLumerakView(&Form);
  View->SetParent(&Form);
  View->SetBounds(360, 10, 320, 240);
  D.SetNotifyWindow(View->GetHandle(), LKM_DSHOWNEWFRAME, LKM_DSHOWEVENT);
  View->OnDShowNewFrame = [&](TObject*) {
    D.GetSample(View->GetLumerakIO()->GetLKBitmap());
    View->GetLumerakIO()->Update();
  };
  if (!D.Connect()) std::printf("connect: %s\n", D.GetLastError().c_str());
  auto* Formats = new TListBox(&Form);
  Formats->SetParent(&Form);
  Formats->SetBounds(10, 10, 340, 200);
  for (Integer i = 0; i < D.GetVideoFormatsCount(); ++i) {
    const TLKVideoFormat* F = D.GetVideoFormats(i);
    Formats->GetItems()->Add(F->SubtypeName + "  " + std::to_string(F->MinOutputWidth) + "x" +
                             std::to_string(F->MinOutputHeight) + " - " + std::to_string(F->MaxOutputWidth) + "x" +
                             std::to_string(F->MaxOutputHeight));
  }
  auto* Inputs = new TListBox(&Form);
  Inputs->SetParent(&Form);
  Inputs->SetBounds(10, 220, 340, 80);
  Inputs->GetItems()->AddStrings(D.VideoInputSources);
  struct {
    const char* Caption;
    TLKPropertyPages Pages;
    TLKPropertyPagesType Type;
  } Buttons[] = {{"Properties", lkpVideoInput, lktFilter},
                 {"Format", lkpVideoInput, lktOutput},
                 {"Inputs", lkpVideoInputSource, lktFilter},
                 {"Tuner", lkpTuner, lktFilter}};
  Integer X = 10;
  for (const auto& B : Buttons) {
    auto* Button = new TButton(&Form);
    Button->SetParent(&Form);
    Button->SetBounds(X, 320, 100, 28);
    Button->SetCaption(B.Caption);
    Button->SetEnabled(D.ShowPropertyPages(B.Pages, B.Type, true));
    Button->OnClick = [&D, B](TObject*) {
      std::printf("%s: %d\n", B.Caption, D.ShowPropertyPages(B.Pages, B.Type, false) ? 1 : 0);
      std::fflush(stdout);
    };
    X += 110;
  }
  D.Run();
  Form.ShowModal();
  D.Disconnect();
  return 0;
}
