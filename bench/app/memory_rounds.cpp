// The main window driven headless (offscreen) through three rounds of a
// 12-megapixel and a 24-megapixel camera file (each a click on its row:
// the develop, the fit and the paint), then the peak and the resident
// memory of the process: what the rounds cost at most and what stays.
//
//   velmoran_memory
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/formmain.h"
#include "raw/rawfiles.h"

namespace {

long StatusKiB(const char* Field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(Field) + ":";
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
  return -1;
}

void Write(const std::string& Path, const rawfiles::Bytes& Bytes) {
  std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication qt(argc, argv);
  Application->SetTitle("Velmoran");
  auto* form = new TFormMain(Application);
  form->Show();
  QApplication::processEvents();
  const long idle = StatusKiB("VmRSS");

  std::string folder = std::filesystem::temp_directory_path().string() + "/velmoran-memoryXXXXXX";
  if (!mkdtemp(folder.data())) return 1;
  // Rows sort by name: the 12-megapixel file first.
  Write(folder + "/a12.raw", rawfiles::Nucore(3000, 4000));
  Write(folder + "/b24.raw", rawfiles::Nucore(4000, 6000));
  form->DirectoryTreeView1->SetSelectedDir(folder);
  QApplication::processEvents();

  int status = 0;
  for (int round = 0; round < 3 && status == 0; ++round)
    for (const int item : {0, 1}) {
      form->FileListView1->SetSelected(nullptr);
      CurrentFile.clear();
      form->FileListView1->GetItems()->GetItem(item)->SetSelected(true);
      form->LumerakView1->Repaint();
      QApplication::processEvents();
      const Integer want = item == 0 ? 3998 : 5998;
      if (form->LumerakIO1->GetAborted() || form->LumerakView1->GetLKBitmap()->GetWidth() != want) {
        std::fprintf(stderr, "velmoran_memory: the file was not developed\n");
        status = 1;
        break;
      }
    }
  std::printf("idle %.1f MiB; after three rounds of 12 MP and 24 MP: peak %.1f MiB, resident %.1f MiB\n",
              idle / 1024.0, StatusKiB("VmHWM") / 1024.0, StatusKiB("VmRSS") / 1024.0);
  delete form;
  std::filesystem::remove_all(folder);
  return status;
}
