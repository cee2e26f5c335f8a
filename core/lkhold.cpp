#include "core/lkhold.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <unordered_map>

namespace {

// One job holding an object: its thread and what a main-thread wait for
// it makes afterwards.
struct THolder {
  TThreadID Worker;
  std::shared_ptr<std::function<void()>> Settle;
};

// The holders of every held object, in the order their jobs were queued.
// Holds are rare and short-lived beside the entries that test them, so one
// lock and one condition serve every object.
struct THoldTable {
  std::mutex Lock;
  std::condition_variable Changed;
  std::unordered_map<const TLKHeld*, std::vector<THolder>> Holders;
};

THoldTable& Table() {
  static THoldTable* table = new THoldTable;  // outlives every static object
  return *table;
}

// Set while the main thread runs the Synchronize calls of the workers it
// waits for: such a call acts for its worker, which is blocked until it
// returns, so the worker's objects are the call's to use.
thread_local bool tServingWorkers = false;

// How many waits the main thread is in (nested through the calls it serves).
std::atomic<int> gMainWaits{0};

// LUMERAK_GUARD_OFF=1 in the environment takes the waits out (the holds are
// still counted), so that a test or a fuzzing run can show what a road does
// without them. Read once.
bool GuardTakenOut() {
  static const bool off = [] {
    const char* v = std::getenv("LUMERAK_GUARD_OFF");
    return v != nullptr && *v != '\0' && *v != '0';
  }();
  return off;
}

}  // namespace

TLKHeld::~TLKHeld() {
  if (FHolds.load(std::memory_order_acquire) == 0) return;
  WaitForHolders();
  // A job that frees an object it holds leaves it here: the job's release
  // finds it gone.
  THoldTable& t = Table();
  std::lock_guard<std::mutex> lk(t.Lock);
  t.Holders.erase(this);
}

bool TLKHeld::HeldByOther() const {
  if (FHolds.load(std::memory_order_acquire) == 0) return false;
  THoldTable& t = Table();
  std::lock_guard<std::mutex> lk(t.Lock);
  auto it = t.Holders.find(this);
  return it != t.Holders.end() && !it->second.empty() && it->second.front().Worker != GetCurrentThreadId();
}

bool TLKHeld::MainThreadWaits() { return gMainWaits.load(std::memory_order_acquire) > 0; }

void TLKHeld::WaitForHolders() const {
  if (tServingWorkers || GuardTakenOut()) return;
  const TThreadID self = GetCurrentThreadId();
  const bool mainThread = IsMainThread();
  std::vector<std::shared_ptr<std::function<void()>>> settles;
  bool waiting = false;
  THoldTable& t = Table();
  std::unique_lock<std::mutex> lk(t.Lock);
  for (;;) {
    auto it = t.Holders.find(this);
    // The caller's turn: nobody holds the object, or the caller's job is
    // the first of its holders.
    if (it == t.Holders.end() || it->second.empty() || it->second.front().Worker == self) break;
    if (!mainThread) {
      t.Changed.wait(lk);
      continue;
    }
    if (!waiting) {
      waiting = true;
      gMainWaits.fetch_add(1, std::memory_order_acq_rel);
    }
    for (const THolder& h : it->second)
      if (h.Settle && std::find(settles.begin(), settles.end(), h.Settle) == settles.end()) settles.push_back(h.Settle);
    // A worker may need the main thread before it can end; its call runs
    // here, outside the lock.
    lk.unlock();
    bool served;
    tServingWorkers = true;
    try {
      served = RunWaitingSynchronizeCalls();
    } catch (...) {
      tServingWorkers = false;
      gMainWaits.fetch_sub(1, std::memory_order_acq_rel);
      throw;
    }
    tServingWorkers = false;
    lk.lock();
    if (!served) t.Changed.wait_for(lk, std::chrono::milliseconds(5));
  }
  lk.unlock();
  if (waiting) gMainWaits.fetch_sub(1, std::memory_order_acq_rel);
  // The holders waited for have ended: what they posted is made now, once
  // and in order.
  for (const auto& settle : settles) (*settle)();
}

void TLKHoldJob::Take(const TLKHeld* Object) {
  if (Object == nullptr || std::find(FObjects.begin(), FObjects.end(), Object) != FObjects.end()) return;
  THoldTable& t = Table();
  std::lock_guard<std::mutex> lk(t.Lock);
  t.Holders[Object].push_back(THolder{FWorker, FSettle});
  Object->FHolds.fetch_add(1, std::memory_order_release);
  FObjects.push_back(Object);
}

void TLKHoldJob::Release() {
  if (FObjects.empty()) return;
  THoldTable& t = Table();
  {
    std::lock_guard<std::mutex> lk(t.Lock);
    for (const TLKHeld* object : FObjects) {
      auto it = t.Holders.find(object);
      if (it == t.Holders.end()) continue;  // freed by its holder
      auto pos = std::find_if(it->second.begin(), it->second.end(),
                              [this](const THolder& h) { return h.Worker == FWorker; });
      if (pos == it->second.end()) continue;
      it->second.erase(pos);
      object->FHolds.fetch_sub(1, std::memory_order_release);
      if (it->second.empty()) t.Holders.erase(it);
    }
    FObjects.clear();
    // Notified under the lock: a waiter that sees the object free may free
    // it at once.
    t.Changed.notify_all();
  }
}
