// Shows pictures on the display for a look by hand or through xdotool: a
// JPEG twice in image views, on the left with its embedded colour profile
// applied and on the right with its stored colours, and a GIF playing in an
// image control that loaded it through a picture object. The program ends
// when its window is closed.
//
//   picture_show PHOTO.jpg ANIM.gif
#include <QApplication>
#include <cstdio>

#include "app/RxGIF.h"
#include "io/lkconvertcolor.h"
#include "io/lumerakio.h"
#include "platform/forms.h"
#include "platform/imagecontrol.h"
#include "views/lumerakview.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: picture_show PHOTO.jpg ANIM.gif\n");
    return 2;
  }
  QApplication app(argc, argv);
  RegisterGIFGraphic();
  TForm form;
  form.SetCaption("Pictures");
  form.SetBounds(0, 0, 1000, 420);
  TLumerakView* views[2];
  for (int i = 0; i < 2; ++i) {
    views[i] = new TLumerakView(&form);
    views[i]->SetParent(&form);
    views[i]->SetBounds(10 + i * 400, 10, 390, 390);
    views[i]->SetAutoFit(true);
    lkgEnableCMS = i == 0;
    views[i]->GetLumerakIO()->LoadFromFile(argv[1]);
    views[i]->Fit();
  }
  TImage* image = new TImage(&form);
  image->SetParent(&form);
  image->SetBounds(820, 10, 170, 170);
  image->SetStretch(true);
  image->SetProportional(true);
  image->GetPicture()->LoadFromFile(argv[2]);
  if (auto* gif = dynamic_cast<TGIFImage*>(image->GetPicture()->GetGraphic())) {
    gif->SetAnimate(true);
    std::printf("gif frames %d\n", gif->GetCount());
  }
  std::fflush(stdout);
  // The window is the program's main form: closing it ends the loop (a
  // closed form only hides, which leaves Qt's own loop running).
  Application->SetMainForm(&form);
  Application->Run();
  Application->SetMainForm(nullptr);
  return 0;
}
