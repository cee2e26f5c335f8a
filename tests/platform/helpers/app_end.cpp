// A program as programs are written: its main form, owned by the
// application, holds a running timer and a filled combo box; it is shown,
// closed as the window's close button closes it, and the program ends.
// Exit status 0 when the form was freed while the QApplication still
// existed, 3 when it was not freed by then.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "platform/comctrls.h"
#include "platform/forms.h"

namespace {
bool gFreed = false;
bool gFreedWithApplication = false;
}  // namespace

int main(int argc, char** argv) {
  {
    QApplication qt(argc, argv);
    TForm* form = new TForm(Application);
    form->SetBounds(10, 10, 300, 200);
    auto* combo = new TComboBox(form);
    combo->SetParent(form);
    combo->GetItems()->Add("one");
    combo->GetItems()->Add("two");
    combo->SetItemIndex(1);
    auto* timer = new TTimer(form);
    timer->SetInterval(20);
    timer->SetEnabled(true);
    form->OnDestroy = [](TObject*) {
      gFreed = true;
      gFreedWithApplication = QCoreApplication::instance() != nullptr;
    };
    Application->SetMainForm(form);
    QTimer::singleShot(100, [form] { form->GetPeer()->close(); });
    Application->Run();
  }
  return gFreed && gFreedWithApplication ? 0 : 3;
}
