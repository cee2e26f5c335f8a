// A read into a fresh picture makes the picture's pages present a window of
// rows at a time, not a fault a page: where the kernel gives no huge pages
// (turned off here for the process, as on a machine that has none to give)
// and each fresh page costs a fault of its own, the faults the reading
// thread takes stay a small share of the picture's pages. Faults are
// counted as the processor takes them (the system's software counter; the
// thread's usage figures count the pages made present on request too).
// Every reader that writes its rows in order is in the table; the pixels
// read are the pixels written.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <functional>
#include <vector>

#include <linux/perf_event.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "codecs/codec_kit.h"
#include "codecs/gif/giffilter.h"
#include "codecs/jpeg/jpegfilt.h"
#include "codecs/pnm/pxmfilt.h"
#include "codecs/tiff/tiffilt.h"
#include "tests/common/sanitizer_kit.h"

namespace freshrows_test {
namespace {

using Coder = std::function<void(TStream&, TLKBitmap&, TIOParamsVals&, TProgressRec&)>;

struct Road {
  const char* Name;
  Coder Write, Read;
  double Tolerance;  // of the samples read, on average (lossy codings)
};

std::vector<Road> Roads() {
  return {
      {"PNM", [](TStream& S, TLKBitmap& B, TIOParamsVals& P, TProgressRec& R) { PXMWriteStream(&S, &B, P, R); },
       [](TStream& S, TLKBitmap& B, TIOParamsVals& P, TProgressRec& R) { PXMReadStream(&S, &B, P, R, false); }, 0},
      {"GIF", [](TStream& S, TLKBitmap& B, TIOParamsVals& P, TProgressRec& R) { WriteGIFStream(&S, &B, P, R); },
       [](TStream& S, TLKBitmap& B, TIOParamsVals& P, TProgressRec& R) {
         TLKMask* m = nullptr;
         Integer frames = 0;
         ReadGIFStream(&S, &B, frames, P, R, false, m, true);
         delete m;
       },
       0},
      {"TIFF", [](TStream& S, TLKBitmap& B, TIOParamsVals& P, TProgressRec& R) { TIFFWriteStream(&S, false, &B, P, R); },
       [](TStream& S, TLKBitmap& B, TIOParamsVals& P, TProgressRec& R) {
         Integer pages = 0;
         TIFFReadStream(&B, &S, pages, &P, R, false, nullptr, false, true, false);
       },
       0},
      {"JPEG", [](TStream& S, TLKBitmap& B, TIOParamsVals& P, TProgressRec& R) { WriteJPegStream(&S, &B, P, R); },
       [](TStream& S, TLKBitmap& B, TIOParamsVals& P, TProgressRec& R) {
         ReadJPegStream(&S, nullptr, &B, P, R, false, false, false, false, false, false, -1);
       },
       16},
  };
}

// Page faults this thread takes in user code while it lives; Open() false
// where the system lends no counter (a container may refuse it).
class FaultCounter {
 public:
  bool Open() {
    perf_event_attr a{};
    a.type = PERF_TYPE_SOFTWARE;
    a.size = sizeof a;
    a.config = PERF_COUNT_SW_PAGE_FAULTS;
    a.exclude_kernel = 1;
    a.exclude_hv = 1;
    fd_ = int(syscall(SYS_perf_event_open, &a, 0, -1, -1, 0));
    return fd_ >= 0;
  }
  long Count() const {
    long long v = 0;
    return read(fd_, &v, sizeof v) == sizeof v ? long(v) : -1;
  }
  ~FaultCounter() {
    if (fd_ >= 0) close(fd_);
  }

 private:
  int fd_ = -1;
};

// Transparent huge pages off for the process while it lives.
struct SmallPages {
  SmallPages() { ok = prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) == 0; }
  ~SmallPages() {
    if (ok) prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
  }
  bool ok = false;
};

// Whether the kernel makes pages present on request (Linux 5.14 on).
bool KernelPopulates() {
#ifndef MADV_POPULATE_WRITE
  constexpr int MADV_POPULATE_WRITE = 23;
#endif
  const long page = sysconf(_SC_PAGESIZE);
  void* p = mmap(nullptr, size_t(page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  const bool ok = madvise(p, size_t(page), MADV_POPULATE_WRITE) == 0;
  munmap(p, size_t(page));
  return ok;
}

TEST(FreshRows, AReadIntoAFreshPictureFaultsAWindowAtATime) {
  if (!KernelPopulates()) GTEST_SKIP() << "this kernel makes no pages present on request";
  FaultCounter counter;
  if (!counter.Open()) GTEST_SKIP() << "no page fault counter here";
  // 12 MB of rows: 3072 pages of 4 KiB; a palette picture for the
  // lossless codings, a smooth one for JPEG.
  constexpr Integer kW = 2048, kH = 2048;
  for (const Road& road : Roads()) {
    SCOPED_TRACE(road.Name);
    TLKBitmap source;
    source.SetMinFileSize(INT_MAX);
    codeckit::MakePicture(source, kW, kH, road.Tolerance > 0 ? 0 : 200);
    const long pages = long(source.GetRowLen()) * kH / sysconf(_SC_PAGESIZE);
    TMemoryStream file;
    {
      TIOParamsVals p;
      codeckit::Progress pr;
      road.Write(file, source, p, pr.rec);
      ASSERT_FALSE(pr.Aborted());
    }
    file.SetPosition(0);
    TLKBitmap read;
    read.SetMinFileSize(INT_MAX);
    TIOParamsVals p;
    std::atomic<bool> abort{false};
    TProgressRec pr;
    pr.AbortFlag = &abort;
    long faults = 0;
    {
      SmallPages small;
      ASSERT_TRUE(small.ok);
      const long before = counter.Count();
      road.Read(file, read, p, pr);
      faults = counter.Count() - before;
    }
    ASSERT_FALSE(abort.load());
    ASSERT_EQ(read.GetWidth(), kW);
    ASSERT_EQ(read.GetHeight(), kH);
    ASSERT_EQ(read.GetPixelFormat(), lk24RGB);
    // A fault a page would be 3072 and more. Under the address sanitizer
    // its shadow of the picture and its allocator's own pages fault beside
    // the rows (some 500 to 900 more, seen up to 1,301 in all).
    const long limit = sankit::AddressSanitizer() ? pages / 2 : pages / 4;
    EXPECT_LT(faults, limit) << "of " << pages << " pages";
    double off = 0;
    Integer samples = 0;
    for (Integer y = 0; y < kH; y += 97) {
      const Byte* a = static_cast<const Byte*>(source.GetScanLine(y));
      const Byte* b = static_cast<const Byte*>(read.GetScanLine(y));
      for (Integer i = 0; i < kW * 3; ++i, ++samples) off += std::abs(Integer(a[i]) - Integer(b[i]));
    }
    EXPECT_LE(off / samples, road.Tolerance);
  }
}

}  // namespace
}  // namespace freshrows_test
