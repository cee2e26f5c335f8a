// Holding an object for a worker's job: the rule "a worker's picture, layer
// list and record are the worker's until it ends" kept by the object itself,
// not by each caller.
//
// An object a worker may use (a TLKBitmap; a list or record that wants the
// same rule) has a TLKHeld and calls its Enter at the top of each public
// entry. A job takes a TLKHoldJob for the thread that will run it, when it is
// queued (on the thread that starts the worker, so that no call made after
// the start can slip in before the worker), and Takes every object it will
// use; the holds go when the job is Released (or destroyed).
//
// Enter from a thread other than the holder's waits until the object's holds
// are gone:
// - on the main thread it runs meanwhile the Synchronize calls the workers
//   queue (a worker that needs the main thread before it can end is never
//   left waiting for its waiter), and once the holders have ended, what
//   their jobs name to be made then (the state a worker posted to its view:
//   the caller goes on as after the same work done synchronously); no
//   program handler runs inside a library call;
// - on another worker it waits in turn: jobs hold an object in the order
//   they were queued, and a job's thread passes only once every job queued
//   before it has released the object.
// A worker never waits for the main thread, and holds are queued in one
// order for every object, so no wait can close a circle. A paint never
// waits: it asks HeldByOther and owes itself.
//
// The cost on an entry that nobody holds is one atomic load (a plain load
// on x86) and a branch.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "platform/threads.h"

class TLKHeld {
 public:
  TLKHeld() = default;
  /// An object going away is a last entry: it waits for its holders first.
  ~TLKHeld();
  TLKHeld(const TLKHeld&) = delete;
  TLKHeld& operator=(const TLKHeld&) = delete;

  /// The check at the top of a public entry: returns at once when nobody
  /// holds the object or the caller's job is the one using it; otherwise
  /// waits (see the top of the file).
  void Enter() const {
    // Acquire: a caller that finds the object free sees everything its
    // last holder wrote before letting go (the release is a release).
    if (FHolds.load(std::memory_order_acquire) != 0) [[unlikely]]
      WaitForHolders();
  }
  /// Whether a job of another thread than the caller holds the object now
  /// (for those that must not wait, such as a paint).
  bool HeldByOther() const;
  /// Whether the main thread is waiting at a held object now (for a worker
  /// that wants to know it is being waited for).
  static bool MainThreadWaits();

 private:
  friend class TLKHoldJob;
  void WaitForHolders() const;
  // Number of jobs holding the object; their threads, in the order they
  // were queued, live in the holds' table (core/lkhold.cpp).
  mutable std::atomic<int> FHolds{0};
};

/// The holds of one job, for the thread Worker that runs it.
class TLKHoldJob {
 public:
  /// Settle, when given, is what a main-thread wait for this job makes once
  /// the job has ended (outside any lock; it may run the calls the job's
  /// worker posted, never a program's handler).
  explicit TLKHoldJob(TThreadID Worker, std::function<void()> Settle = {})
      : FWorker(Worker), FSettle(Settle ? std::make_shared<std::function<void()>>(std::move(Settle)) : nullptr) {}
  ~TLKHoldJob() { Release(); }
  TLKHoldJob(const TLKHoldJob&) = delete;
  TLKHoldJob& operator=(const TLKHoldJob&) = delete;

  /// Queues the job as a holder of Object (nil and an object held already
  /// by this job are ignored).
  void Take(const TLKHeld* Object);
  /// Gives back every hold and wakes the waiters. Safe to call twice.
  void Release();
  TThreadID Worker() const { return FWorker; }

 private:
  TThreadID FWorker;
  std::shared_ptr<std::function<void()>> FSettle;
  std::vector<const TLKHeld*> FObjects;
};
