// A window for trying the acquisition dialogs and the file operations under
// a virtual X server with real X input: "Source..." opens the scanner
// choice, "Scan" scans into the view through the scanner's own dialog, and
// the file list below shows FOLDER (the first argument), where "Delete"
// sends the selected names to the desktop's trash. With CAMERA (the second
// argument), a folder of pictures, libgphoto2's folder camera over it is
// listed beside the scanners: "Device..." opens the device choice and
// "Pictures..." the chosen camera's pictures, the first picked going into
// the view. Each step is told on standard error.
#include <QApplication>
#include <QPushButton>
#include <QWidget>
#include <cstdio>

#include "acquisition/lktwainparams.h"
#include "acquisition/lkwia.h"
#include "acquisition/lkwiasystem.h"
#include "app/kfiledir.h"
#include "core/lkbitmap.h"
#include "io/lumerakio.h"
#include "views/lumerakview.h"

namespace {

// The system's devices and libgphoto2's folder camera over Folder, which
// the library's detection does not find by itself.
class TWithFolderCamera : public TLKWiaManager {
 public:
  explicit TWithFolderCamera(const String& Folder)
      : FSystem(LKWiaSystemManager()), FCamera("gphoto:disk:" + Folder + "|Directory Browse") {}
  bool EnumDevices(std::vector<TLKWiaDeviceProperties>& Devices) override {
    if (!FSystem->EnumDevices(Devices)) return false;
    TLKWiaDeviceProperties P;
    P.Id = FCamera;
    P.Name = "Directory Browse";
    P.PortName = FCamera.substr(7, FCamera.find('|') - 7);
    P.DriverVersion = "libgphoto2";
    P.Type = 0x00020000;
    Devices.push_back(P);
    return true;
  }
  std::shared_ptr<TLKWiaDeviceItem> CreateDevice(const String& Id) override { return FSystem->CreateDevice(Id); }
  bool SelectDevice(String& Id) override {
    std::vector<TLKWiaDeviceProperties> Devices;
    return EnumDevices(Devices) && LKWiaChooseDevice(Devices, Id);
  }
  bool DeviceDialog(TLKWiaDeviceItem& Root, bool Common,
                    std::vector<std::shared_ptr<TLKWiaDeviceItem>>& Chosen) override {
    return FSystem->DeviceDialog(Root, Common, Chosen);
  }
  std::shared_ptr<void> RegisterEvents(TLKWiaEventSink Sink) override { return FSystem->RegisterEvents(Sink); }

 private:
  std::shared_ptr<TLKWiaManager> FSystem;
  String FCamera;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const String folder = argc > 1 ? argv[1] : "/tmp";
  QWidget form;
  form.resize(760, 560);
  form.setWindowTitle("acquire demo");
  auto* source = new QPushButton("Source...", &form);
  source->setGeometry(10, 10, 100, 28);
  auto* scan = new QPushButton("Scan", &form);
  scan->setGeometry(120, 10, 100, 28);
  auto* del = new QPushButton("Delete", &form);
  del->setGeometry(230, 10, 100, 28);
  auto* device = new QPushButton("Device...", &form);
  device->setGeometry(340, 10, 100, 28);
  auto* pictures = new QPushButton("Pictures...", &form);
  pictures->setGeometry(450, 10, 100, 28);
  if (argc > 2) LKWiaSetManager(std::make_shared<TWithFolderCamera>(argv[2]));
  TLumerakView view;
  view.SetParentWindow(&form);
  view.SetBounds(10, 48, 420, 500);
  TFileListView list;
  list.SetParentWindow(&form);
  list.SetBounds(440, 48, 310, 500);
  list.SetMultiSelect(true);
  list.SetDirectory(folder);
  TLumerakIO io;
  io.SetAttachedLumerak(&view);
  QObject::connect(source, &QPushButton::clicked, [&] {
    const bool chosen = io.SelectAcquireSource(lkaTWain);
    auto* s = dynamic_cast<TLKTWainParams*>(io.GetTWainParams());
    std::fprintf(stderr, "source chosen=%d selected=%s\n", chosen,
                 s ? s->GetSourceName(s->GetSelectedSource()).c_str() : "");
  });
  QObject::connect(scan, &QPushButton::clicked, [&] {
    const bool ok = io.Acquire(lkaTWain);
    std::fprintf(stderr, "scan ok=%d size=%dx%d %s\n", ok, io.GetLKBitmap()->GetWidth(),
                 io.GetLKBitmap()->GetHeight(), io.GetAbortReason().c_str());
  });
  QObject::connect(del, &QPushButton::clicked, [&] {
    TStringList names;
    for (Integer i : list.GetSelectedIndexes()) names.Add(folder + "/" + list.GetEntryName(i));
    std::vector<String> failed;
    const bool ok = names.GetCount() > 0 && ShellFileOperation("", &names, "", FO_DELETE, &failed);
    std::fprintf(stderr, "delete %d names ok=%d failed=%zu\n", names.GetCount(), ok, failed.size());
    list.SetDirectory(folder);
  });
  QObject::connect(device, &QPushButton::clicked, [&] {
    const bool chosen = io.SelectAcquireSource(lkaWIA);
    auto* w = dynamic_cast<TLKWia*>(io.GetWIAParams());
    const Integer i = w ? w->GetConnectedDevice() : -1;
    std::fprintf(stderr, "device chosen=%d connected=%s\n", chosen,
                 w && i >= 0 && w->GetDevicesInfo(i) ? w->GetDevicesInfo(i)->Name.c_str() : "");
  });
  QObject::connect(pictures, &QPushButton::clicked, [&] {
    auto* w = dynamic_cast<TLKWia*>(io.GetWIAParams());
    const bool ok = w && w->ShowAcquireDialog(false);
    std::vector<String> names;
    if (ok)
      for (auto& item : w->GetRoot()->SubItems) names.push_back(WiaItemCaption(item.get(), false));
    std::fprintf(stderr, "pictures ok=%d picked=%zu:", ok, names.size());
    for (const String& n : names) std::fprintf(stderr, " %s", n.c_str());
    bool moved = false;
    if (ok && !w->GetRoot()->SubItems.empty()) {
      w->TargetBitmap = io.GetLKBitmap();
      moved = w->Transfer(w->GetRoot()->SubItems.front().get(), false);
      w->TargetBitmap = nullptr;
      view.Update();
    }
    std::fprintf(stderr, " transfer=%d size=%dx%d\n", moved, io.GetLKBitmap()->GetWidth(),
                 io.GetLKBitmap()->GetHeight());
  });
  form.show();
  return app.exec();
}
