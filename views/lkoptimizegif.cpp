// The animated GIF optimiser: one hidden view per frame takes the frame as
// composed on the logical screen (the frames read once, in order), the
// change against the frame before is boxed, and the frames go in one pass
// into the new file that replaces the destination.
#include "views/lkoptimizegif.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <unordered_set>

#include "core/lkabort.h"
#include "core/lkbitmap.h"
#include "io/lkdetect.h"
#include "io/lkfilepages.h"
#include "io/lkformatrow.h"
#include "io/lkparams.h"
#include "io/lumerakio.h"
#include "io/lumerakio_frame.h"
#include "platform/atomicfile.h"
#include "platform/sysutils.h"
#include "processing/lumerakproc.h"
#include "views/lumerakview.h"

namespace {

// Start values of the change box: a box still holding them found nothing.
constexpr Integer kNoMin = 1000000, kNoMax = 0;

struct TChangeBox {
  Integer MinX = kNoMin, MinY = kNoMin, MaxX = kNoMax, MaxY = kNoMax;
  // A box whose maximum column or row is 0 is treated as empty, so a change
  // confined to the first column or row keeps the frame whole.
  bool Found() const { return MinX != kNoMin && MinY != kNoMin && MaxX != kNoMax && MaxY != kNoMax; }
};

// The picture as 24-bit pixels: the bitmap itself, or a converted copy in
// Scratch when it has another pixel format (the alpha channel comes along).
TLKBitmap& As24(TLKBitmap& B, TLKBitmap& Scratch) {
  if (B.GetPixelFormat() == lk24RGB) return B;
  Scratch.Assign(&B);
  Scratch.SetPixelFormat(lk24RGB);
  return Scratch;
}

// The box of the pixels of Frame that differ in colour from Shown over the
// part both cover. A pixel that is transparent in Frame but opaque in Shown
// cannot be drawn over the frame before, so it empties the box and ends the
// comparison.
TChangeBox ChangedBox(TLKBitmap& Shown, TLKBitmap& Frame) {
  TChangeBox box;
  TLKBitmap scratch;
  TLKBitmap& f = As24(Frame, scratch);
  const Integer w = std::min(Shown.GetWidth(), f.GetWidth());
  const Integer h = std::min(Shown.GetHeight(), f.GetHeight());
  TLKBitmap* fa = f.GetHasAlphaChannel() ? f.GetAlphaChannel() : nullptr;
  TLKBitmap* sa = Shown.GetHasAlphaChannel() ? Shown.GetAlphaChannel() : nullptr;
  for (Integer y = 0; y < h; ++y) {
    const Byte* fp = static_cast<const Byte*>(f.GetScanLine(y));
    const Byte* sp = static_cast<const Byte*>(Shown.GetScanLine(y));
    const Byte* fap = fa ? static_cast<const Byte*>(fa->GetScanLine(y)) : nullptr;
    const Byte* sap = sa ? static_cast<const Byte*>(sa->GetScanLine(y)) : nullptr;
    for (Integer x = 0; x < w; ++x) {
      const Byte frameAlpha = fap ? fap[x] : 255, shownAlpha = sap ? sap[x] : 255;
      if (frameAlpha == 0 && shownAlpha == 255) return TChangeBox{};
      const Byte* a = fp + 3 * x;
      const Byte* b = sp + 3 * x;
      if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) {
        box.MinX = std::min(box.MinX, x);
        box.MinY = std::min(box.MinY, y);
        box.MaxX = std::max(box.MaxX, x);
        box.MaxY = std::max(box.MaxY, y);
      }
    }
  }
  return box;
}

// The fewest bits per index that hold every colour of B (24 bits) apart,
// with one index left for transparency when B has an alpha channel: the
// frame is written with its own colours, not quantised down to the palette
// size of the source frame it was composed from. Never 1 bit, whose palette
// is black and white only; at most 8.
Integer BitsForColours(TLKBitmap& B) {
  const Integer reserved = B.GetHasAlphaChannel() ? 1 : 0;
  std::unordered_set<uint32_t> colours;
  for (Integer y = 0; y < B.GetHeight(); ++y) {
    const Byte* p = static_cast<const Byte*>(B.GetScanLine(y));
    for (Integer x = 0; x < B.GetWidth(); ++x, p += 3) {
      colours.insert(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16);
      if (Integer(colours.size()) + reserved > 256) return 8;
    }
  }
  Integer bits = 2;
  while ((Integer(1) << bits) < Integer(colours.size()) + reserved) ++bits;
  return bits;
}

}  // namespace

bool LKOptimizeGIF(const String& Source, const String& Destination, String* Reason) {
  const auto fail = [&](const String& Why) {
    if (Reason) *Reason = Why;
    return false;
  };
  if (Reason) Reason->clear();
  const TLKFormatRow* row = LKFormatRowOf(lkftGIF);
  if (row == nullptr || row->Pages == nullptr || row->Pages->WritePages == nullptr)
    return fail("GIF: animations cannot be written");
  TLKBitmap shown;  // the previous frame as loaded, in 24 bits
  // A GIF's frames are read in order through the file's page source, which
  // keeps the screen from one frame to the next: the file is read once, not
  // once for every frame (each frame's load would replay those before it).
  // Anything else goes to the GIF load, which refuses it.
  std::unique_ptr<TLKFilePages> pages;
  if (FileExists(Source) && FindFileFormat(Source, false) == lkftGIF) pages = std::make_unique<TLKFilePages>(Source);

  // The frames go once each, in one pass, into the new file that replaces
  // Destination once the last is written. A frame is written when the one
  // after it is loaded: its disposal says how that one is drawn over it.
  std::unique_ptr<TAtomicFile> target;
  std::unique_ptr<TLKPageSink> sink;
  std::unique_ptr<TLumerakView> pending;
  Integer count = 0;
  const auto frameOf = [&](Integer i) { return "frame " + IntToStr(i + 1) + " of " + IntToStr(count); };
  // Writes the pending frame (index I); its reason when that fails.
  const auto writePending = [&](Integer I) -> String {
    TLumerakIO* io = pending->GetLumerakIO();
    TLKBitmap* bitmap = pending->GetLKBitmap();
    TIOParamsVals* params = io->GetIOParams();
    if (bitmap->GetPixelFormat() != lk24RGB) bitmap->SetPixelFormat(lk24RGB);
    params->BITSPERSAMPLE = BitsForColours(*bitmap);
    io->SetAborted(false);
    TProgressRec progress = lkio::MakeProgress(*io);
    TLKFormatJob job(*row, *target->Stream(), bitmap, *params, progress, false);
    try {
      sink->AddPage(job);
    } catch (const std::exception& e) {
      io->SetAbortedWith(e.what());
    }
    const bool failed = io->GetAborted() || target->WriteFailed();
    // A write that came up short (a full disk) is the reason, not what the
    // frame's writer made of it.
    const String why = target->WriteFailed() ? target->WriteFailure() : io->GetAbortReason();
    pending.reset();
    if (!failed) return String();
    return "GIF: " + frameOf(I) + " cannot be written" + (why.empty() ? String() : ": " + why);
  };

  try {
    for (Integer i = 0;; ++i) {
      auto view = std::make_unique<TLumerakView>(nullptr);
      TLumerakIO* io = view->GetLumerakIO();
      TIOParamsVals* params = io->GetIOParams();
      params->SetImageIndex(i);
      String why;
      try {
        if (!pages || !pages->Load(*io, i)) io->LoadFromFileGIF(Source);
        why = io->GetAborted() ? io->GetAbortReason() : String();
      } catch (const std::exception& e) {
        io->SetAbortedWith(e.what());
        why = e.what();
      }
      TLKBitmap* bitmap = view->GetLKBitmap();
      // A frame that cannot be loaded (a missing file, no GIF, damaged data,
      // more frames than the file may decode to) fails the whole rewrite:
      // an animation cut short there is not the source's.
      if (io->GetAborted() || !bitmap || bitmap->IsEmpty()) {
        const String what = i == 0 ? String("GIF: no frame of \"" + Source + "\" can be read")
                                   : "GIF: " + frameOf(i) + " of \"" + Source + "\" cannot be read";
        return fail(what + (why.empty() ? String() : ": " + why));
      }
      if (i == 0) {
        count = std::max<Integer>(1, params->GIF_IMAGECOUNT);
        target = std::make_unique<TAtomicFile>(Destination);
        sink = row->Pages->WritePages(*target->Stream(), count);
      }

      TLKGIFAction disposal = ioGIF_DontRemove;
      if (i > 0) {
        const TChangeBox box = ChangedBox(shown, *bitmap);
        const Integer fullWidth = bitmap->GetWidth(), fullHeight = bitmap->GetHeight();
        shown.Assign(bitmap);
        if (box.Found()) {
          TLumerakProc* proc = view->GetLumerakProc();
          proc->SetAutoUndo(false);  // a throw-away view needs no undo copy
          proc->Crop(box.MinX, box.MinY, box.MaxX, box.MaxY);
          params->GIF_XPOS = box.MinX;
          params->GIF_YPOS = box.MinY;
          params->GIF_WINWIDTH = fullWidth;
          params->GIF_WINHEIGHT = fullHeight;
        } else {
          disposal = ioGIF_DrawBackground;
        }
        // A frame's disposal says how the frame after it is drawn over it,
        // so the frame before takes the one worked out for this one.
        pending->GetLumerakIO()->GetIOParams()->GIF_Disposal = disposal;
        const String failure = writePending(i - 1);
        if (!failure.empty()) return fail(failure);
      } else {
        shown.Assign(bitmap);
      }
      if (shown.GetPixelFormat() != lk24RGB) shown.SetPixelFormat(lk24RGB);
      params->GIF_Disposal = disposal;
      pending = std::move(view);
      if (i + 1 >= count) break;
    }
    const String failure = writePending(count - 1);
    if (!failure.empty()) return fail(failure);
    std::atomic<bool> failed{false};
    TLKAbortNote note;
    TProgressRec progress;
    progress.AbortFlag = &failed;
    progress.AbortNote = &note;
    sink->Finish(progress);
    if (failed || target->WriteFailed()) {
      const String why = target->WriteFailed() ? target->WriteFailure() : note.Get();
      return fail("GIF: the file cannot be finished" + (why.empty() ? String() : ": " + why));
    }
    target->Commit();
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  return true;
}
