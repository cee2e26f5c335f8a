/*
 * Checks each picture a reader wants to allocate against process-wide and per-file limits before
 * any memory or temporary file is taken. The process limit comes from the resource limits,
 * physical memory and the temporary folder's free space, unless a program has set one in gLimit.
 * LKAllowPicture runs its checks in a fixed order: no pixels, the format's largest side, input too
 * short, then bytes against the limit. Only after all of them pass does it charge the thread's
 * open TLKFileBudget and the gAllowed total. Budgets nest per thread through gOpenBudget and
 * FOuter, so they must close in the reverse order they opened, on the thread that opened them.
 */
#include "core/lkallocgate.h"

#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <limits>

#include "core/lkabort.h"
#include "core/lkfilebuffer.h"

namespace {

// Both "no limit" and any result that would overflow collapse to this value, so comparisons
// against it never wrap.
constexpr Int64 kUnlimited = std::numeric_limits<Int64>::max();

// 0 means no limit was set; LKSetAllocationLimit never stores a negative value.
std::atomic<Int64> gLimit{0};
// A running total that only grows: refused requests are never added.
std::atomic<Int64> gAllowed{0};

// What the pages of a file may store together: bytes of pictures for each
// byte of the file, and what any file may fill. The ratio is above what
// honest pages reach (a blank fax page stored a bit a pixel takes about
// 1700 bytes for a byte of its coding; photographs and scans of text far
// less), the floor above a file of many blank pages.
constexpr Int64 kPictureBytesPerFileByte = 2048;
// 256 MiB.
constexpr Int64 kPagesPictureFloor = Int64(256) << 20;

// The budget open on this thread, if any.
thread_local TLKFileBudget* gOpenBudget = nullptr;

// A failed getrlimit or an infinite limit counts as unlimited, and a limit above the Int64 range
// is clamped to kUnlimited.
Int64 ResourceLimit(int Resource) {
  rlimit rl{};
  if (::getrlimit(Resource, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return kUnlimited;
  return rl.rlim_cur > rlim_t(kUnlimited) ? kUnlimited : Int64(rl.rlim_cur);
}

// The callers pass only non-negative A and B, so kUnlimited - B cannot overflow.
Int64 SaturatingAdd(Int64 A, Int64 B) { return A > kUnlimited - B ? kUnlimited : A + B; }

}  // namespace

// For example, 4,000,000 pages of 4096 bytes give 16,384,000,000 bytes; an unknown count yields
// kUnlimited instead.
Int64 LKPhysicalMemory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page <= 0) return kUnlimited;
  return Int64(pages) > kUnlimited / page ? kUnlimited : Int64(pages) * page;
}

namespace {

// A failed statvfs gives 0, so the default limit then rests on physical memory alone; f_bsize is
// used only when f_frsize is 0.
Int64 TempFolderFree() {
  struct statvfs st {};
  if (::statvfs(LKTempFolder().c_str(), &st) != 0) return 0;
  const Int64 blocks = Int64(st.f_bavail);
  const Int64 size = Int64(st.f_frsize ? st.f_frsize : st.f_bsize);
  return size > 0 && blocks > kUnlimited / size ? kUnlimited : blocks * size;
}

String Describe(const TLKPictureRequest& R) {
  return std::to_string(R.Width) + " x " + std::to_string(R.Height);
}

}  // namespace

// For example, 100 x 50 at 24 bits gives (2400 + 31) / 32 = 75 words, so 300 bytes a row and
// 15,000 in all.
Int64 LKPictureBytes(Int64 Width, Int64 Height, Integer BitsPerPixel) {
  if (Width <= 0 || Height <= 0) return 0;
  const Int64 bits = BitsPerPixel > 0 ? BitsPerPixel : 8;
  if (Width > kUnlimited / bits) return kUnlimited;
  const Int64 rowBytes = ((Width * bits + 31) / 32) * 4;
  return Height > kUnlimited / rowBytes ? kUnlimited : rowBytes * Height;
}

namespace {

Int64 ProcessLimit() { return std::min(ResourceLimit(RLIMIT_AS), ResourceLimit(RLIMIT_FSIZE)); }

}  // namespace

// With no resource limits, 16 GiB of memory and 100 GiB free in the temporary folder, this is
// min(unlimited, max(8 GiB, 50 GiB)), which is 50 GiB.
Int64 LKDefaultAllocationLimit() {
  // A picture past half of physical memory lives in a temporary file.
  return std::min(ProcessLimit(), std::max(LKPhysicalMemory() / 2, TempFolderFree() / 2));
}

// A set limit is held to all of physical memory; the default is held to half of it.
Int64 LKMemoryAllocationLimit() {
  const Int64 set = gLimit.load(std::memory_order_relaxed);
  if (set > 0) return std::min(set, LKPhysicalMemory());
  return std::min(ProcessLimit(), LKPhysicalMemory() / 2);
}

Int64 LKAllocationLimit() {
  const Int64 set = gLimit.load(std::memory_order_relaxed);
  return set > 0 ? set : LKDefaultAllocationLimit();
}

void LKSetAllocationLimit(Int64 Bytes) { gLimit.store(Bytes > 0 ? Bytes : 0, std::memory_order_relaxed); }

bool LKAllowPicture(const TLKPictureRequest& R, TProgressRec& Progress, const char* Format) {
  // The picture's description is made only for a refusal's reason.
  const auto what = [&] { return String(Format ? Format : "picture") + " of " + Describe(R); };
  if (R.Width <= 0 || R.Height <= 0) {
    LKAbort(Progress, what() + ": the picture has no pixels");
    return false;
  }
  if (R.MaxSide > 0 && (R.Width > R.MaxSide || R.Height > R.MaxSide)) {
    LKAbort(Progress, what() + ": a side is past the format's largest, " + std::to_string(R.MaxSide));
    return false;
  }
  if (R.MinCodedBytes > 0 && R.AvailableBytes >= 0 && R.AvailableBytes < R.MinCodedBytes) {
    LKAbort(Progress, what() + ": the input holds " + std::to_string(R.AvailableBytes) + " bytes, such a picture needs " +
                          std::to_string(R.MinCodedBytes));
    return false;
  }
  const Int64 picture = LKPictureBytes(R.Width, R.Height, R.BitsPerPixel);
  // The work memory cannot go to a file, so it is held to the memory limit even when the picture
  // itself may.
  const Int64 work = std::max<Int64>(R.WorkBytes, 0);
  const Int64 bytes = SaturatingAdd(picture, work);
  const Int64 memoryLimit = LKMemoryAllocationLimit();
  const Int64 limit = R.MemoryOnly ? memoryLimit : LKAllocationLimit();
  if (bytes > limit || work > memoryLimit) {
    LKAbort(Progress, what() + ": " + std::to_string(bytes) + " bytes are past the allocation limit of " +
                          std::to_string(work > memoryLimit ? memoryLimit : limit));
    return false;
  }
  if (TLKFileBudget* budget = gOpenBudget) {
    // While FPictures is 0, the first picture is held to the limit alone. For example, after one
    // page of a 1000-byte file, room is min(limit, max(2,048,000, 256 MiB)).
    const Int64 room = budget->FPictures > 0 ? std::min(limit, LKPagesPictureLimit(budget->FFileBytes)) : limit;
    // Subtracting instead of adding keeps a huge picture from overflowing the sum.
    if (picture > room - budget->FPictures) {
      LKAbort(Progress, what() + ": with the pages before it, the file's pictures take more than the " +
                            std::to_string(room) + " bytes a file of " + std::to_string(budget->FFileBytes) +
                            " bytes may fill");
      return false;
    }
    const Int64 coded = std::max<Int64>(R.MinCodedBytes, 0);
    // A budget for 0 or fewer file bytes refuses any positive coded size; a request with
    // MinCodedBytes 0 always passes this check.
    if (coded > std::max<Int64>(budget->FFileBytes, 0) - budget->FCoded) {
      LKAbort(Progress, what() + ": with the pages before it, it decodes to more than the " +
                            std::to_string(budget->FFileBytes) + " bytes of the file can hold");
      return false;
    }
    budget->FPictures += picture;
    budget->FCoded += coded;
  }
  gAllowed.fetch_add(bytes, std::memory_order_relaxed);
  return true;
}

Int64 LKAllowedBytes() { return gAllowed.load(std::memory_order_relaxed); }

// For example, 1,000,000 bytes give 2,048,000,000, which passes the floor and is then capped at
// the allocation limit.
Int64 LKPagesPictureLimit(Int64 FileBytes) {
  const Int64 bytes = std::max<Int64>(FileBytes, 0);
  const Int64 scaled = bytes > kUnlimited / kPictureBytesPerFileByte ? kUnlimited : bytes * kPictureBytesPerFileByte;
  return std::min(LKAllocationLimit(), std::max(scaled, kPagesPictureFloor));
}

bool LKAllowPages(const TLKPagesRequest& R, TProgressRec& Progress, const char* Format) {
  // Zero or one page passes here; a single page is left to LKAllowPicture.
  if (R.Pages <= 1) return true;
  const String what = String(Format ? Format : "file") + ": its " + std::to_string(R.Pages) + " pages";
  if (R.MinCodedBytes > 0 && R.AvailableBytes >= 0 && R.AvailableBytes < R.MinCodedBytes) {
    LKAbort(Progress, String(Format ? Format : "file") + ": the input holds " + std::to_string(R.AvailableBytes) +
                          " bytes, its " + std::to_string(R.Pages) + " pages need at least " +
                          std::to_string(R.MinCodedBytes) + " (data that pages share counts for each of them)");
    return false;
  }
  // An unknown size of -1 counts as 0 here, so the room falls back to the 256 MiB floor.
  const Int64 room = LKPagesPictureLimit(R.AvailableBytes);
  if (R.PictureBytes > room) {
    LKAbort(Progress, what + " take " + std::to_string(R.PictureBytes) + " bytes as pictures, more than the " +
                          std::to_string(room) + " a file of " + std::to_string(std::max<Int64>(R.AvailableBytes, 0)) +
                          " bytes may fill");
    return false;
  }
  return true;
}

// Pushes this budget onto the thread's chain; the outer budget receives no charges until this one
// closes.
TLKFileBudget::TLKFileBudget(Int64 FileBytes) : FFileBytes(FileBytes), FOuter(gOpenBudget) { gOpenBudget = this; }

TLKFileBudget::TLKFileBudget(Int64 FileBytes, Int64 PictureBytes, Int64 CodedBytes) : TLKFileBudget(FileBytes) {
  FPictures = std::max<Int64>(PictureBytes, 0);
  FCoded = std::max<Int64>(CodedBytes, 0);
}

// Restores the outer budget, which holds only if budgets close in reverse order of opening.
TLKFileBudget::~TLKFileBudget() { gOpenBudget = FOuter; }

bool LKAllowPicture(Int64 Width, Int64 Height, Integer BitsPerPixel, TProgressRec& Progress, const char* Format) {
  // The other request fields keep their defaults: no largest side, unknown input, no work memory,
  // and the picture may go to a file.
  TLKPictureRequest r;
  r.Width = Width;
  r.Height = Height;
  r.BitsPerPixel = BitsPerPixel;
  return LKAllowPicture(r, Progress, Format);
}
