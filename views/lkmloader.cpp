/*
 * Runs picture reads on a pool of worker threads for the thumbnail view. Request queues work per
 * key. WorkerLoop takes a request when a pool slot is free and the results limit allows it, runs
 * Read outside the lock, and then moves the job out of FRunning. Read loads with its own reader,
 * copies the record, shrinks the picture for thumbnail cells and appends a result that TakeResults
 * hands over. Every shared field is guarded by FLock; cancellation flags a job and raises its
 * reader's abort flag.
 */
#include "views/lkmloader.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "core/lkmath.h"
#include "io/lkformatrow.h"
#include "io/lumerakio.h"
#include "core/lkfilterresample.h"

struct TLKMLoader::Job {
  TLKMLoadRequest Request;
  // The reader's abort flag while it reads; nil before and after.
  std::atomic<bool>* Abort = nullptr;
  // Read and written only under FLock.
  bool Cancelled = false;
};

bool LKMUseExifThumbnail(Integer ThumbWidth, Integer ThumbHeight, bool LoadExifThumbnails) {
  // For example, a 200 x 200 cell with the flag set uses embedded thumbnails; a 201 x 100 cell
  // does not.
  return ThumbWidth <= 200 && ThumbHeight <= 200 && LoadExifThumbnails;
}

void LKMPrepareRead(TIOParamsVals& Params, bool Thumb, Integer ThumbWidth, Integer ThumbHeight,
                    bool LoadExifThumbnails, bool AdjustOrientation) {
  if (Thumb) {
    const bool exif = LKMUseExifThumbnail(ThumbWidth, ThumbHeight, LoadExifThumbnails);
    // A thumbnail read gets the cell size as WIDTH and HEIGHT, automatic JPEG scaling and the fast
    // DCT. A full read keeps the full JPEG size.
    Params.JPEG_SCALE = ioJPEG_AUTOCALC;
    Params.SetJPEG_GetExifThumbnail(exif);
    Params.JPEG_DCTMETHOD = ioJPEG_IFAST;
    Params.WIDTH = ThumbWidth;
    Params.HEIGHT = ThumbHeight;
    Params.SetRAW_GetExifThumbnail(exif);
  } else {
    Params.JPEG_SCALE = ioJPEG_FULLSIZE;
  }
  Params.JPEG_ENABLEADJUSTORIENTATION = AdjustOrientation;
  Params.TIFF_ENABLEADJUSTORIENTATION = AdjustOrientation;
}

namespace {

// The size LKMReduce gives Bitmap; its own size when it is kept.
void LKMReducedSize(TLKBitmap* Bitmap, Integer Width, Integer Height, bool ResampleMinor, Integer& W, Integer& H) {
  const Integer bw = Bitmap->GetWidth(), bh = Bitmap->GetHeight();
  W = bw;
  H = bh;
  // For example, an 80 x 60 picture in a 100 x 100 cell with ResampleMinor false keeps 80 x 60, so
  // LKMReduce returns null.
  if (!ResampleMinor && bw <= Width && bh <= Height) return;
  W = Width;
  H = Height;
  // A zero-sized bitmap skips the fit and gets the plain cell size.
  if (bw > 0 && bh > 0) LKFitResample(bw, bh, Width, Height, W, H);
}

}  // namespace

bool LKMReduces(TLKBitmap* Bitmap, Integer Width, Integer Height, bool ResampleMinor) {
  Integer tw, th;
  LKMReducedSize(Bitmap, Width, Height, ResampleMinor, tw, th);
  return tw != Bitmap->GetWidth() || th != Bitmap->GetHeight();
}

std::unique_ptr<TLKBitmap> LKMReduce(TLKBitmap* Bitmap, Integer Width, Integer Height, bool ResampleMinor,
                                     TResampleFilter Filter) {
  const Integer bw = Bitmap->GetWidth(), bh = Bitmap->GetHeight();
  Integer tw, th;
  LKMReducedSize(Bitmap, Width, Height, ResampleMinor, tw, th);
  if (tw == bw && th == bh) return nullptr;
  auto out = std::make_unique<TLKBitmap>();
  const TLKPixelFormat f = Bitmap->GetPixelFormat();
  // An empty bitmap with ResampleMinor true and a 100 x 100 cell becomes a white 100 x 100
  // picture. With ResampleMinor false its 0 x 0 size already fits, and null is returned above.
  if (bw <= 0 || bh <= 0) {
    out->Allocate(tw, th, lk24RGB);
    out->Fill(clWhite);
    return out;
  }
  // 1-bit pictures become grey when reduced, whatever the filter asked, so
  // thin lines stay visible.
  out->Allocate(tw, th, f == lk1g || f == lk24RGB ? lk24RGB : f);
  // A palette picture is resized index by index: its palette goes with it.
  for (Integer i = 0; f == lk8p && i < std::min<Integer>(Bitmap->GetPaletteLen(), 256); ++i)
    out->SetPalette(i, Bitmap->GetPalette(i));
  // Only 24-bit pictures use the requested filter; other formats are resampled with rfNone.
  if (f == lk1g)
    _Resample1bitEx(Bitmap, out.get(), rfFastLinear);
  else
    _LKResampleLKBitmap(Bitmap, out.get(), f == lk24RGB || f == lk1g ? Filter : rfNone);
  return out;
}

TLKMLoader::TLKMLoader(std::function<void()> Notify) : FNotify(std::move(Notify)) {}

TLKMLoader::~TLKMLoader() {
  {
    std::lock_guard<std::mutex> g(FLock);
    // Workers check FStop when they wake and return. A running Read sees Cancelled and drops its
    // result, so each join waits at most for one load to end.
    FStop = true;
    FQueue.clear();
    for (auto& j : FRunning) {
      j->Cancelled = true;
      if (j->Abort) j->Abort->store(true);
    }
  }
  FWake.notify_all();
  for (std::thread& t : FWorkers) t.join();
}

void TLKMLoader::SetPoolSize(Integer Value) {
  std::lock_guard<std::mutex> g(FLock);
  FPoolSize = std::max<Integer>(Value, 1);
}

Integer TLKMLoader::GetPoolSize() const {
  std::lock_guard<std::mutex> g(FLock);
  return FPoolSize;
}

bool TLKMLoader::Request(TLKMLoadRequest R) {
  std::unique_lock<std::mutex> g(FLock);
  // A duplicate key leaves the queue unchanged. A cancelled running job does not count, so its key
  // is queued again.
  for (const auto& q : FQueue)
    if (q.Key == R.Key) return true;
  for (const auto& j : FRunning)
    if (j->Request.Key == R.Key && !j->Cancelled) return true;
  FQueue.push_back(std::move(R));
  // Workers are started on demand, up to the pool size.
  if (static_cast<Integer>(FWorkers.size()) < FPoolSize) FWorkers.emplace_back([this] { WorkerLoop(); });
  g.unlock();
  FWake.notify_one();
  return true;
}

bool TLKMLoader::IsPending(Int64 Key) const {
  std::lock_guard<std::mutex> g(FLock);
  for (const auto& q : FQueue)
    if (q.Key == Key) return true;
  for (const auto& j : FRunning)
    if (j->Request.Key == Key && !j->Cancelled) return true;
  return false;
}

void TLKMLoader::Retain(const std::function<bool(Int64)>& Wanted) {
  // Wanted runs under FLock, so it must not call back into the loader.
  std::lock_guard<std::mutex> g(FLock);
  FQueue.erase(std::remove_if(FQueue.begin(), FQueue.end(), [&](const TLKMLoadRequest& r) { return !Wanted(r.Key); }),
               FQueue.end());
  for (auto& j : FRunning)
    if (!j->Cancelled && !Wanted(j->Request.Key)) {
      j->Cancelled = true;
      if (j->Abort) j->Abort->store(true);
    }
  if (FQueue.empty() && FRunning.empty()) FIdle.notify_all();
}

void TLKMLoader::CancelAll() {
  Retain([](Int64) { return false; });
}

std::vector<TLKMLoadResult> TLKMLoader::TakeResults() {
  std::lock_guard<std::mutex> g(FLock);
  std::vector<TLKMLoadResult> out;
  // Leaves FResults empty. Workers held back by the limit are woken by SetResultsHeld or
  // SetResultsLimit, not here.
  out.swap(FResults);
  return out;
}

Integer TLKMLoader::GetJobsRunning() const {
  std::lock_guard<std::mutex> g(FLock);
  return static_cast<Integer>(FRunning.size());
}

Integer TLKMLoader::GetJobsWaiting() const {
  std::lock_guard<std::mutex> g(FLock);
  return static_cast<Integer>(FQueue.size());
}

Integer TLKMLoader::GetPeakRunning() const {
  std::lock_guard<std::mutex> g(FLock);
  return FPeak;
}

void TLKMLoader::SetResultsLimit(Integer Value) {
  {
    std::lock_guard<std::mutex> g(FLock);
    if (FResultsLimit == std::max<Integer>(Value, 0)) return;
    FResultsLimit = std::max<Integer>(Value, 0);
  }
  FWake.notify_all();
}

void TLKMLoader::SetResultsHeld(Integer Value) {
  {
    std::lock_guard<std::mutex> g(FLock);
    FResultsHeld = std::max<Integer>(Value, 0);
  }
  FWake.notify_all();
}

// For example, with a limit of 10, six results, two reads running and two held, the total is 6 + 2
// + 2 = 10 and no read starts.
bool TLKMLoader::Full() const {
  // Reads under way count too: each brings one more result.
  return FResultsLimit > 0 &&
         static_cast<Integer>(FResults.size() + FRunning.size()) + FResultsHeld >= FResultsLimit;
}

bool TLKMLoader::WaitIdle(Integer TimeoutMs) {
  std::unique_lock<std::mutex> g(FLock);
  const auto idle = [&] { return FQueue.empty() && FRunning.empty(); };
  FIdle.wait_for(g, std::chrono::milliseconds(TimeoutMs), [&] { return idle() || (FRunning.empty() && Full()); });
  // Returns false when the wait ended on the results limit or the timeout with work still queued.
  return idle();
}

void TLKMLoader::WorkerLoop() {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock<std::mutex> g(FLock);
      FWake.wait(g, [&] {
        // A worker waits until a request is queued, a slot is free and the limit allows it, or
        // until stop.
        return FStop || (!FQueue.empty() && static_cast<Integer>(FRunning.size()) < FPoolSize && !Full());
      });
      if (FStop) return;
      job = std::make_shared<Job>();
      job->Request = std::move(FQueue.front());
      FQueue.pop_front();
      FRunning.push_back(job);
      FPeak = std::max(FPeak, static_cast<Integer>(FRunning.size()));
    }
    // Runs outside the lock, so Request, Retain and TakeResults proceed during the load.
    Read(*job);
    bool notify = false;
    {
      std::lock_guard<std::mutex> g(FLock);
      FRunning.erase(std::find(FRunning.begin(), FRunning.end(), job));
      // Failed reads also notify, because they come back as results.
      notify = !job->Cancelled;
      if ((FQueue.empty() || Full()) && FRunning.empty()) FIdle.notify_all();
    }
    // A slot has freed and the limit may have changed, so a waiting worker rechecks.
    FWake.notify_one();
    if (notify && FNotify) FNotify();
  }
}

void TLKMLoader::Read(Job& J) {
  TLumerakIO io;
  auto bitmap = std::make_unique<TLKBitmap>();
  io.SetAttachedLKBitmap(bitmap.get());
  io.SetReBackground(J.Request.Background);
  LKMPrepareRead(*io.GetIOParams(), J.Request.Thumb, J.Request.ThumbWidth, J.Request.ThumbHeight,
                 J.Request.ExifThumbnail, J.Request.AdjustOrientation);
  {
    std::lock_guard<std::mutex> g(FLock);
    // A job cancelled before loading never starts.
    if (J.Cancelled) return;
    // Published under the lock so that Retain or the destructor can abort this load.
    J.Abort = io.GetAbortedFlag();
  }
  bool failed = false;
  try {
    io.LoadFromFileAuto(J.Request.FileName);
    failed = io.GetAborted() || bitmap->IsEmpty();
  } catch (...) {
    failed = true;
  }
  {
    std::lock_guard<std::mutex> g(FLock);
    // Cleared before returning, because the flag belongs to io, which is destroyed here.
    J.Abort = nullptr;
    if (J.Cancelled) {
      io.SetAttachedLKBitmap(nullptr);
      return;
    }
  }
  TLKMLoadResult r;
  r.Key = J.Request.Key;
  r.Failed = failed;
  TIOParamsVals* p = io.GetIOParams();
  r.Background = io.GetReBackground();
  const TSize original = LKOriginalPictureSize(*p);
  r.OriginalWidth = original.cx;
  r.OriginalHeight = original.cy;
  // A cell made from the file's embedded thumbnail has that picture as its
  // stored image already; the record does not keep a second copy of it.
  if (J.Request.Thumb && LKMUseExifThumbnail(J.Request.ThumbWidth, J.Request.ThumbHeight, J.Request.ExifThumbnail))
    p->EXIF_ThumbnailImage.reset();
  // The result gets its own record filled from p, since p belongs to the local reader.
  r.Params = std::make_unique<TIOParamsVals>();
  r.Params->Assign(p);
  io.SetAttachedLKBitmap(nullptr);
  if (!failed && J.Request.Thumb) {
    if (auto reduced = LKMReduce(bitmap.get(), J.Request.ThumbWidth, J.Request.ThumbHeight, J.Request.ResampleMinor,
                                 J.Request.Filter))
      bitmap = std::move(reduced);
  }
  // A failed result carries no bitmap but does carry its record and original size.
  if (!failed) r.Bitmap = std::move(bitmap);
  std::lock_guard<std::mutex> g(FLock);
  // A cancellation that arrives during the copy or reduction still discards the result.
  if (!J.Cancelled) FResults.push_back(std::move(r));
}
