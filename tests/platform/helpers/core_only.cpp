// A program over the platform's core part alone, with no event loop: it
// prints, one line each, how many libraries of the toolkit it maps, whether
// a thread's Synchronize and Queue reached the main thread while it waited
// or drained, and what a started timer did. The core part tests run it.
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/threads.h"
#include "platform/timer.h"

namespace {

class TWorker : public TThread {
 public:
  TWorker() : TThread(true) {}
  int Synchronized = 0;
  int Queued = 0;

 protected:
  void Execute() override {
    Synchronize([this] { Synchronized = IsMainThread() ? 1 : -1; });
    Queue([this] { Queued = IsMainThread() ? 1 : -1; });
  }
};

int MappedToolkitLibraries() {
  std::ifstream maps("/proc/self/maps");
  std::string line, last;
  int count = 0;
  while (std::getline(maps, line)) {
    const size_t at = line.find("libQt");
    if (at == std::string::npos) continue;
    const std::string name = line.substr(at);
    if (name != last) ++count;
    last = name;
  }
  return count;
}

}  // namespace

int main() {
  std::printf("toolkit libraries=%d\n", MappedToolkitLibraries());

  TWorker worker;
  worker.Start();
  worker.WaitFor();
  // The queued call ran in WaitFor or runs now.
  CheckSynchronize();
  std::printf("threads synchronized=%d queued=%d\n", worker.Synchronized, worker.Queued);

  int ticks = 0;
  TTimer timer;
  timer.SetInterval(5);
  timer.SetOnTimer([&ticks](TObject*) { ++ticks; });
  Sleep(60);
  CheckSynchronize(20);
  std::printf("timer active=%d ticks=%d\n", timer.GetActive(), ticks);
  timer.Timer();
  std::printf("hand tick ticks=%d\n", ticks);
  return 0;
}
