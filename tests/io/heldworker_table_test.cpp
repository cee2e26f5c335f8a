// Calls a program makes on the main thread while a worker of an I/O
// component attached to the same view is held in the middle of a load into
// the view's picture: the single-image view's own calls, a second I/O
// component's, the loading component's own record calls, the processing
// component's, the thumbnail view's and its multi-image component's, and a
// second component's given the same outside bitmap as the loading one. The
// worker goes on only when the main thread waits for it (it asks the main
// thread for a call, which only such a wait serves), so a row whose call
// must wait sees at once whether it did. Each row then lets the worker
// finish and compares the picture, the loading component's record, the
// view and what the call gave with the same call made after a synchronous
// load.
//
// A row whose call frees what the worker writes ends the program under the
// sanitizers, and with it the rows after it: HELDWORKER_ROW=<part of a row's
// name> runs only the rows whose name holds it.
#include <gtest/gtest.h>

#include <QWidget>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "common/built_kit.h"
#include "common/held_worker_kit.h"
#include "core/lkbitmap.h"
#include "core/lkmask.h"
#include "io/io_kit.h"
#include "io/lkiodialogs.h"
#include "io/lkmetafile.h"
#include "io/lkkeywords.h"
#include "io/lkmio.h"
#include "io/lkparams.h"
#include "io/lumerakio.h"
#include "io/lkacquirehooks.h"
#include "io/lkprintparams.h"
#include "platform/forms.h"
#include "platform/testhooks.h"
#include "platform/graphics.h"
#include "platform/threads.h"
#include "processing/lkcolorreduce.h"
#include "processing/lkconvolve.h"
#include "processing/lkfft.h"
#include "processing/lkhistogram.h"
#include "processing/lkmedian.h"
#include "processing/lkpreviewparams.h"
#include "processing/lkrotate.h"
#include "processing/lktone.h"
#include "processing/lumerakproc.h"
#include "views/lumerakmview.h"
#include "views/lumerakview.h"

namespace {

using heldkit::THeldStream;

// The side of the picture the worker loads.
constexpr Integer kHTSide = 256;

// What a row's call must do while the worker is held: wait for it, or
// anything that leaves the same end state (refuse, queue behind it).
enum THTExpect { htWaits, htSameEnd };

// Starting value of every hash in this file. HTMix uses it by default, and HTPicture and HTMask
// seed their row chains with it, so a picture or mask with no rows hashed ends on exactly this
// value.
constexpr uint64_t kHTSeed = 1469598103934665603ull;

// Folds Size bytes at Data into H one byte at a time: each byte is xored into H, then H is
// multiplied by a fixed 64-bit constant, wrapping as unsigned arithmetic does. Passing a previous
// result as H chains buffers into one hash. Size 0 gives H back unchanged.
uint64_t HTMix(const void* Data, size_t Size, uint64_t H = kHTSeed) {
  const auto* p = static_cast<const Byte*>(Data);
  for (size_t i = 0; i < Size; ++i) H = (H ^ p[i]) * 1099511628211ull;
  return H;
}

// Formats a hash as exactly sixteen zero-padded lowercase hex digits, so hashes compare as
// equal-length strings. The seventeenth char holds the terminating zero snprintf writes.
std::string HTHex(uint64_t H) {
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(H));
  return out;
}

// Hash of one buffer as hex. Stream, file and text fingerprints compared between the two load
// orders are built from it.
std::string HTHash(const void* Data, size_t Size) { return HTHex(HTMix(Data, Size)); }

// A stream's fingerprint is its size, a colon, then the hash of all its bytes: a 1234-byte stream
// gives "1234:" plus sixteen hex digits. The read position plays no part, so a rewound stream
// fingerprints the same.
std::string HTStreamHash(TMemoryStream& S) {
  return std::to_string(S.GetSize()) + ":" + HTHash(S.GetMemory(), size_t(S.GetSize()));
}

// A picture's size, format and pixels (and alpha) in a few characters.
std::string HTPicture(TLKBitmap* B) {
  // A null bitmap gives "none", so a state or row that finds no picture still yields a comparable
  // string.
  if (B == nullptr) return "none";
  // Size and pixel format come first, e.g. "256x256/" followed by the format's enum value. An
  // empty bitmap stops here with no pixel hash.
  std::string s = std::to_string(B->GetWidth()) + "x" + std::to_string(B->GetHeight()) + "/" +
                  std::to_string(int(B->GetPixelFormat()));
  if (B->IsEmpty()) return s;
  // Only the bytes the row's pixels occupy are hashed, rounded up to a whole byte, so padding at a
  // scanline's end never makes equal pictures differ. A 13-pixel 24-bit row is (13*24+7)/8 = 39
  // bytes, and an 11-pixel 1-bit row is (11+7)/8 = 2.
  const size_t row = (size_t(B->GetWidth()) * size_t(B->GetBitCount()) + 7) / 8;
  uint64_t h = kHTSeed;
  // Rows are chained top to bottom into one hash, so the same rows in another order give another
  // hash.
  for (Integer y = 0; y < B->GetHeight(); ++y) h = HTMix(B->GetScanLine(y), row, h);
  s += "/" + HTHex(h);
  // The alpha channel is added, described the same way, only when the bitmap has one and GetFull
  // does not report it full.
  if (B->GetHasAlphaChannel() && !B->GetAlphaChannel()->GetFull()) s += "/alpha:" + HTPicture(B->GetAlphaChannel());
  return s;
}

// A selection mask's size, depth, box and rows.
std::string HTMask(TLKMask* M) {
  // A null mask gives "none", as a null picture does.
  if (M == nullptr) return "none";
  // Width, height and bits per pixel, then the box X1,Y1,X2,Y2. A selection of the same shape at
  // another place therefore gives another string.
  std::string s = std::to_string(M->GetWidth()) + "x" + std::to_string(M->GetHeight()) + "/" +
                  std::to_string(M->GetBitsPerPixel()) + " " + std::to_string(M->GetX1()) + "," +
                  std::to_string(M->GetY1()) + "," + std::to_string(M->GetX2()) + "," + std::to_string(M->GetY2());
  uint64_t h = kHTSeed;
  // Rows are hashed only while the mask has rows of nonzero length. A mask with GetRowLen 0 hashes
  // to the seed alone, whatever its height.
  for (Integer y = 0; y < M->GetHeight() && M->GetRowLen() > 0; ++y) h = HTMix(M->GetScanLine(y), size_t(M->GetRowLen()), h);
  return s + "/" + HTHex(h);
}

// The fields of a component's record that differ from a new record's.
std::string HTRecord(TLumerakIO& IO) {
  // The keyword table is fetched once, on the first call, and reused for every record compared
  // after that.
  static const std::vector<TLKKeywordInfo> keywords = LKParamsKeywords();
  // A default-constructed record is the baseline. Only fields whose text differs from it are
  // listed, so two records left at their defaults both give "".
  const TIOParamsVals blank;
  std::string s;
  for (const TLKKeywordInfo& k : keywords) {
    // COLORMAPITEM is left out of the comparison. Every other keyword's value is read back as text
    // through GetProperty.
    if (std::string(k.Name) == "COLORMAPITEM") continue;
    const String value = IO.GetIOParams()->GetProperty(k.Name);
    // Each differing field adds NAME=value and a comma, in the keyword table's order. Two records
    // with the same changes give the same string.
    if (value != blank.GetProperty(k.Name)) s += std::string(k.Name) + "=" + value + ",";
  }
  return s;
}

// The files the rows read, made once.
struct THTFiles {
  // The temporary folder holding every file the rows write or read. It belongs to the single
  // THTFiles and lives as long as the process.
  iokit::TempDir Dir;
  std::string Png;    // the PNG the worker loads
  std::string Small;  // a small PNG
  std::string Jpeg;   // a JPEG, for the record calls
  // Jpeg written out as photo.jpg, for calls that take a file name.
  String JpegFile;
  // Builds the encodings once: a 256x256 noise picture as the PNG the held worker loads, an 11x7
  // one as the small PNG, and the 11x7 picture again as a JPEG.
  THTFiles() {
    TLKBitmap big, small;
    heldkit::Noise(big, kHTSide, kHTSide, 101);
    heldkit::Noise(small, 11, 7, 102);
    Png = heldkit::Png(big);
    Small = heldkit::Png(small);
    // A throwaway component encodes the small picture. Its record's resolution is set to 123 in
    // both axes before the save, so the JPEG carries that value for the record rows to read back.
    TLumerakIO io;
    io.SetAttachedLKBitmap(&small);
    io.GetIOParams()->SetDpiX(123);
    io.GetIOParams()->SetDpiY(123);
    TMemoryStream s;
    io.SaveToStream(&s, lkftJPEG);
    // The encoded bytes are kept as a std::string, from which HTStreamOf makes a fresh stream for
    // each call.
    Jpeg.assign(static_cast<const char*>(s.GetMemory()), size_t(s.GetSize()));
    JpegFile = Dir.File("photo.jpg");
    // The same bytes also go to photo.jpg, which ParamsFromFile, the thumbnail rows and the
    // loaders that take a path read.
    iokit::WriteAll(JpegFile, Jpeg);
  }
};

// Function-local static: the files are made on first use, by whichever row asks first, and then
// shared by every row of every test in the program.
const THTFiles& HTFilesOnce() {
  static const THTFiles files;
  return files;
}

// Returns a new stream holding a copy of Bytes, rewound to 0 so a reader starts at the first byte.
// The caller owns it and must keep it alive while any worker may still read it, which is why
// queued loads park it in THTSingle::Kept.
std::unique_ptr<TMemoryStream> HTStreamOf(const std::string& Bytes) {
  auto s = std::make_unique<TMemoryStream>();
  s->WriteBuffer(Bytes.data(), Integer(Bytes.size()));
  s->SetPosition(0);
  return s;
}

// The format-options form: notes the picture it was shown and writes a
// quality into the record it edits.
struct THTOptionsForm : TLKPreviewsForm {
  // The string ShowModal appends to. The dialogs object points it at its own Seen before handing
  // the form out, and ShowModal writes through it without a check, so it must be set by then.
  std::string* Seen = nullptr;
  // A borrowed pointer to the picture last given to ShowPicture, reset by ReleasePicture. The form
  // never frees it.
  TLKBitmap* Picture = nullptr;
  void SetLanguage(TMsgLanguage) override {}
  void ShowPicture(TLKBitmap* B) override { Picture = B; }
  void ReleasePicture() override { Picture = nullptr; }
  bool SetPreviewParams(TPreviewParams) override { return true; }
  // Records the held picture ("none" if there is none). Then, when Params is set, it writes 61 as
  // the JPEG quality, so an options call ends with the same record in both orders.
  bool ShowModal() override {
    *Seen += HTPicture(Picture) + ";";
    if (Params != nullptr) Params->JPEG_QUALITY = 61;
    return true;
  }
};

// Installed globally by HTWithOptionsForm. It makes no open or save dialog (null), and each
// previews form it makes appends to this object's Seen, so one string collects every form shown
// during one call.
struct THTDialogs : TLKIODialogs {
  std::string Seen;
  std::unique_ptr<TLKFileDialog> CreateOpenDialog(TComponent*) override { return nullptr; }
  std::unique_ptr<TLKFileDialog> CreateSaveDialog(TComponent*) override { return nullptr; }
  std::unique_ptr<TLKPreviewsForm> CreatePreviewsForm(TComponent*) override {
    auto f = std::make_unique<THTOptionsForm>();
    f->Seen = &Seen;
    return f;
  }
};

// The options form's dialogs installed for one call.
std::string HTWithOptionsForm(const std::function<bool()>& Call) {
  // The dialogs are installed for exactly one call and removed again with nullptr, so later rows
  // run without them.
  THTDialogs dialogs;
  LKSetIODialogs(&dialogs);
  const bool ok = Call();
  LKSetIODialogs(nullptr);
  // "ok " or "no " from Call's result, followed by each picture a form was shown, each ending in
  // ';'. For example, "ok 256x256/<format>/<hash>;" means one form was shown the loaded picture.
  return std::string(ok ? "ok " : "no ") + dialogs.Seen;
}

// The processing dialog: notes the box it was given and confirms.
struct THTEffectsDialog : TLKPreviewDialog {
  // Set by HTProcDoPreviews's factory before the dialog is used. ShowModal writes through it.
  std::string* Seen = nullptr;
  // The dialog's own preview bitmap, handed out through GetBitmap for the processing component to
  // fill.
  TLKBitmap Box;
  void SetLockPreview(bool) override {}
  bool GetLockPreview() override { return false; }
  void SetLanguage(TMsgLanguage) override {}
  void SetPreviewFont(TFont*) override {}
  void SetProcessing(const TLKProgressEvent&, TLumerakProc*) override {}
  void SetBackground(TColor) override {}
  void SetFilterFolder(const String&) override {}
  TLKBitmap* GetBitmap() override { return &Box; }
  void SetPages(TPreviewEffects, TIPDialogParams*) override {}
  // Records Box as it stands when the dialog would appear, so both orders compare what the
  // component placed in it before confirming.
  Integer ShowModal() override {
    *Seen += HTPicture(&Box) + ";";
    return 1;
  }
  String GetUndoCaption() override { return "effects"; }
};

// ---------------------------------------------------------------------------
// The single-image view, its layers and the components attached to it

struct THTSingle {
  std::unique_ptr<TMemoryStream> Kept;  // a stream a worker may still read
  TLKBitmap Outside;  // a picture of the caller's that a row hands the view
  std::unique_ptr<QWidget> Form;  // the window of a shown view
  std::unique_ptr<TLumerakView> View;
  std::unique_ptr<TLumerakView> Nav;  // a navigator a row gives the view
  TLumerakIO Loader;  // loads into the view's picture
  TLumerakIO Other;   // a second I/O component on the same view
  TLumerakProc Proc;  // the processing component on the same view
  // The view's own picture is 24x16 noise. With TwoLayers, a layer is added and the Noise call
  // after it fills whatever GetLKBitmap then returns, at 20x12. The three components are attached
  // last, once the layers exist.
  THTSingle(bool TwoLayers, bool Shown) : View(std::make_unique<TLumerakView>()) {
    if (Shown) {
      // In a window, as a program's: fitting, zooming, scrolling and
      // painting then work on a client area.
      Form = std::make_unique<QWidget>();
      // The window is a little larger than the 200x150 bounds given to the view, so the whole view
      // lies inside it.
      Form->resize(220, 180);
      View->SetParentWindow(Form.get());
      View->SetBounds(0, 0, 200, 150);
      Form->show();
    }
    // Outside is 13x9 noise. Rows that hand it to the view expect that size back, as the "gave
    // 13x9" pattern of a handler row shows.
    heldkit::Noise(Outside, 13, 9, 103);
    heldkit::Noise(*View->GetLKBitmap(), 24, 16, 104);
    if (TwoLayers) {
      View->LayersAdd();
      heldkit::Noise(*View->GetLKBitmap(), 20, 12, 105);
    }
    Loader.SetAttachedLumerak(View.get());
    Other.SetAttachedLumerak(View.get());
    Proc.SetAttachedLumerak(View.get());
  }
  // Dereferences View with no check. After the "view destroyed" row resets it, only code that
  // first tests View may touch the view, as HTRun and State do.
  TLumerakView& V() { return *View; }
  // What the program sees afterwards.
  std::string State() {
    // Both I/O records come first, so a change to either shows even when the view is gone.
    std::string s = "record " + HTRecord(Loader) + " other " + HTRecord(Other);
    // After the "view destroyed" row, View is null. The state then reports the loader's own bitmap
    // in place of the view's picture, layers and resolution.
    if (!View) return s + " no view, loader's " + HTPicture(Loader.GetLKBitmap());
    // Picture, then layer count and current index: "layers 2/1" means two layers with the second
    // current. The handler rows' Ends patterns match against this exact text.
    s += " picture " + HTPicture(View->GetLKBitmap()) + " layers " + std::to_string(View->GetLayersCount()) + "/" +
         std::to_string(View->GetLayersCurrent());
    // Every layer's picture in list order, so a call that swaps, merges or removes layers changes
    // the text even when the current picture does not.
    for (Integer i = 0; i < View->GetLayersCount(); ++i) s += " layer " + HTPicture(View->GetLayerBitmap(i));
    s += " dpi " + std::to_string(View->GetDpiX()) + "x" + std::to_string(View->GetDpiY());
    // What the second I/O component and the processing component see as their bitmap. This catches
    // a component left pointing at a picture other than the view's.
    s += " components " + HTPicture(Other.GetLKBitmap()) + " " + HTPicture(Proc.GetAttachedLKBitmap());
    // Outside is included because rows hand it to the view, and a call might write into it.
    s += " outside " + HTPicture(&Outside);
    return s;
  }
};

// One single-image row: a name, which the coverage test also searches for method names; what the
// call must do while the worker is held; whether the scene gets two layers; and the call, made on
// a fresh scene in each order.
struct THTSingleRow {
  const char* Name;
  THTExpect Expect;
  bool TwoLayers;
  // Runs on the main thread with the scene. Its string becomes the "gave" part of the compared end
  // text.
  std::function<std::string(THTSingle&)> Call;
  bool Shown = false;  // the view in a window
  // A program's handler of the loader's end of work. The event loop runs
  // it after the call that met the held worker, so the synchronous order
  // runs it after the call too.
  std::function<void(THTSingle&)> OnFinish = nullptr;
  // What the row's rule asks of the end ("gave ... then " and the state), a
  // pattern that both orders must match.
  const char* Ends = nullptr;
};

// Runs the processing previews with a contrast page through a recording dialog. The factory is
// cleared afterwards, so no later call makes a dialog that writes into this function's local
// string.
std::string HTProcDoPreviews(TLumerakProc& Proc) {
  std::string seen;
  Proc.SetPreviewDialogFactory([&seen](TLumerakProc*) {
    auto d = std::make_unique<THTEffectsDialog>();
    d->Seen = &seen;
    return d;
  });
  // DoPreviews's result becomes "ok " or "no ", followed by each dialog's Box picture.
  const bool ok = Proc.DoPreviews(TPreviewEffects{peContrast});
  Proc.SetPreviewDialogFactory(nullptr);
  return std::string(ok ? "ok " : "no ") + seen;
}

// What the row's call gave, or what it raised.
template <typename Scene, typename Row>
std::string HTCall(const Row& R, Scene& S) {
  // An exception from the call becomes text, so a call that throws in one order only shows up as a
  // difference and does not end the test.
  try {
    return R.Call(S);
  } catch (const std::exception& e) {
    return std::string("raised ") + e.what();
  }
}

// Runs Call on the main thread with the load held on a worker, or after a
// synchronous load, lets every worker finish and runs what they posted;
// gives what the call returned and the state afterwards.
template <typename Scene, typename Row>
std::string HTRun(const Row& R, bool Held, Scene& S) {
  // Every scene type names its loading component Loader, so this template serves all three.
  TLumerakIO& Loader = S.Loader;
  // Both orders load the same 256x256 PNG.
  const std::string& png = HTFilesOnce().Png;
  // Each run builds its own held stream from the PNG, with half its length and hkByMainWait as the
  // hold settings. Both orders therefore start from identical unread bytes.
  THeldStream held(Int64(png.size() / 2), THeldStream::hkByMainWait);
  held.WriteBuffer(png.data(), Integer(png.size()));
  // Rewound so the load reads from the first byte.
  held.SetPosition(0);
  // A row's finish handler runs once: from the event loop after the call
  // that met the worker, or right after the call in the synchronous order.
  std::function<void()> handler;
  // Only row types that have an OnFinish member take part. For the thumbnail and shared-bitmap
  // scenes this block compiles away.
  if constexpr (requires { R.OnFinish; }) {
    if (R.OnFinish) {
      // The flag is shared by every copy of the handler, since copies go into both the loader's
      // and the view's events. Whichever fires first runs OnFinish; any later firing finds the
      // flag set and returns.
      auto once = std::make_shared<bool>(false);
      handler = [&R, &S, once] {
        if (*once) return;
        *once = true;
        R.OnFinish(S);
      };
    }
  }
  std::string out;
  if (Held) {
    if (handler) {
      // A worker's end of work reaches a view in a window as the view's
      // finish event: a program sets its handler there and on the loader.
      Loader.OnFinishWork = [handler](TObject*) { handler(); };
      // The view's own synchronous calls fire that event too, for
      // themselves: the handler waits for the load's.
      if constexpr (requires { S.V(); })
        S.V().SetOnFinishWork([handler, view = &S.V()](TObject* Sender) {
          // The view's finish event reaches the handler only when this view itself is the sender.
          if (Sender == view) handler();
        });
    }
    // Only the held order enables asynchronous loading, so LoadFromStream returns while the worker
    // runs. The other order's load has ended before the call.
    Loader.SetAsyncEnabled(true);
    Loader.LoadFromStream(&held);
    // Waits until the worker has reached the hold. If it never does, the row would not exercise a
    // held worker, so this expectation fails.
    EXPECT_TRUE(held.WaitHeld());
    out = HTCall(R, S);
    // Released() is asked right after the call returns. For a row that must wait, a worker still
    // held means the call finished without waiting for it.
    if (R.Expect == htWaits) EXPECT_TRUE(held.Released()) << "the call went on while the worker was loading";
  } else {
    // The synchronous order: the same kind of stream, loaded to its end before the call, as a
    // program without a worker would see it.
    Loader.LoadFromStream(&held);
    out = HTCall(R, S);
    // No event loop delivers the end of work in this order, so the finish handler runs directly
    // after the call, where the held order's event loop would reach it.
    if (handler) handler();
  }
  // Lets every worker end, then runs what they posted to the main thread, looping for as long as
  // CheckSynchronize(0) reports something run.
  Loader.WaitThreads(false);
  while (CheckSynchronize(0)) {
  }
  // Processing messages can deliver finish events whose handlers start another load, so workers
  // are waited for and drained a second time.
  Application->ProcessMessages();
  Loader.WaitThreads(false);
  while (CheckSynchronize(0)) {
  }
  // What a load the handler started posted.
  if (handler) Application->ProcessMessages();
  // Handlers are cleared so nothing this run installed fires during scene teardown.
  Loader.OnFinishWork = nullptr;
  // Only a scene that still has a view had its finish event set. After the "view destroyed" row
  // there is no view to clear.
  if constexpr (requires { S.V(); })
    if (handler && S.View) S.V().SetOnFinishWork(nullptr);
  // An aborted load appends its reason, so an abort in one order only makes the two end texts
  // differ.
  return out + (Loader.GetAborted() ? " aborted: " + Loader.GetAbortReason() : String());
}

// The view's own changes of its picture.
const std::vector<THTSingleRow>& HTViewRows() {
  using S = THTSingle;
  // Built once and kept for the program's life. Each row's call changes or replaces the picture
  // the loader is writing.
  static const std::vector<THTSingleRow> rows = {
      {"view SetExternalBitmap", htWaits, false,
       [](S& s) {
         // The view's picture is recorded while Outside is attached, then Outside is detached
         // again, so the result is what the view showed with the external bitmap set.
         s.V().SetExternalBitmap(&s.Outside);
         const std::string shown = HTPicture(s.V().GetLKBitmap());
         s.V().SetExternalBitmap(nullptr);
         return shown;
       }},
      {"view Blank", htWaits, false, [](S& s) { return s.V().Blank(), std::string(); }},
      {"view Clear", htWaits, false, [](S& s) { return s.V().Clear(), std::string(); }},
      {"view Assign(nil)", htWaits, false, [](S& s) { return s.V().Assign(nullptr), std::string(); }},
      {"view Assign(another view)", htWaits, false,
       [](S& s) {
         // A separate local view holding a copy of Outside is the source of the Assign. It is
         // destroyed when the lambda returns.
         TLumerakView from;
         from.GetLKBitmap()->Assign(&s.Outside);
         s.V().Assign(&from);
         return std::string();
       }},
      {"view SetLegacyBitmap", htWaits, false,
       [](S& s) { return s.V().SetLegacyBitmap(!s.V().GetLegacyBitmap()), std::string(); }},
      {"view LayersRemove of the current layer", htWaits, true,
       [](S& s) { return s.V().LayersRemove(s.V().GetLayersCurrent()), std::string(); }},
      {"view LayersClear", htWaits, true, [](S& s) { return s.V().LayersClear(), std::string(); }},
      {"view LayersMerge", htWaits, true, [](S& s) { return s.V().LayersMerge(0, 1, true), std::string(); }},
      {"view LayersMergeAll", htWaits, true, [](S& s) { return s.V().LayersMergeAll(), std::string(); }},
      {"view destroyed", htWaits, false, [](S& s) { return s.View.reset(), std::string(); }},
      {"view LayersDrawTo", htSameEnd, true,
       [](S& s) {
         // Both LayersDrawTo's result and the merged picture are returned, so the merge must
         // include the same layers in both orders.
         TLKBitmap merged;
         return std::to_string(s.V().LayersDrawTo(&merged)) + " " + HTPicture(&merged);
       }},
      {"view LayersSaveToStream", htSameEnd, true,
       [](S& s) {
         // The layers stream's size and hash must match the synchronous order's bytes exactly.
         TMemoryStream m;
         s.V().LayersSaveToStream(&m, 0);
         return HTStreamHash(m);
       }},
      {"view LayersAdd", htSameEnd, false, [](S& s) { return std::to_string(s.V().LayersAdd()); }},
      {"view ChangeResolution", htWaits, false,
       [](S& s) { return s.V().ChangeResolution(150, rfNone), std::string(); }},
      {"view select and copy the selection", htSameEnd, false,
       [](S& s) {
         // A bitmap-based selection from 2,3 to 40,30 is copied out. The copy's picture must equal
         // the synchronous order's, so it must be cut from the finished load.
         s.V().SetSelectionBase(lksbBitmap);
         s.V().Select(2, 3, 40, 30, lkspReplace);
         TLKBitmap copy;
         s.V().CopySelectionToLKBitmap(&copy);
         return HTPicture(&copy);
       }},
      {"view DrawTo", htSameEnd, false,
       [](S& s) {
         // DrawTo goes to a 64x48 canvas. Only the end state is compared, since the call's result
         // is empty.
         TBitmap canvas(64, 48, pf24bit);
         s.V().DrawTo(canvas.GetCanvas());
         return std::string();
       }},
      {"view Update and Fit", htSameEnd, false,
       [](S& s) {
         s.V().Update();
         s.V().Fit();
         return std::string();
       }},
  };
  return rows;
}

// What SaveToText of IO writes in Format.
std::string HTText(TLumerakIO& IO, TLKTextFormat Format) {
  // Every call writes the same picture.txt, replacing the previous content. The text is read back
  // at once and only its hash is returned.
  const String file = HTFilesOnce().Dir.File("picture.txt");
  // lkftPNG is passed as the file type and Format as the text form.
  IO.SaveToText(file, lkftPNG, Format);
  const std::string text = iokit::ReadAll(file);
  return HTHash(text.data(), text.size());
}

// A second I/O component on the same view.
const std::vector<THTSingleRow>& HTSecondRows() {
  using S = THTSingle;
  // Calls of Other, a second I/O component attached to the same view the loader writes into.
  static const std::vector<THTSingleRow> rows = {
      {"second SaveToText, ASCII art", htWaits, false, [](S& s) { return HTText(s.Other, lktfASCIIArt); }},
      {"second SaveToText, Base64", htWaits, false, [](S& s) { return HTText(s.Other, lktfBase64); }},
      {"second PrintImagePosEx", htWaits, false,
       [](S& s) {
         // The print goes onto a 120x90 bitmap's canvas, which is copied into a TLKBitmap so its
         // pixels can be hashed.
         TBitmap page(120, 90, pf24bit);
         s.Other.PrintImagePosEx(page.GetCanvas(), 100, 100, 0.1, 0.1, 1.0, 0.7, 1.0);
         TLKBitmap seen;
         seen.CopyFromTBitmap(&page);
         return HTPicture(&seen);
       }},
      {"second DoPreviews", htWaits, false,
       [](S& s) { return HTWithOptionsForm([&] { return s.Other.DoPreviews(TPreviewParams(1u << ppJPEG)); }); }},
      {"second SaveToStream", htWaits, false,
       [](S& s) {
         // A BMP written by the second component from the shared view. Size and hash must match
         // the synchronous order's, so the save must see the finished load.
         TMemoryStream m;
         s.Other.SaveToStream(&m, lkftBMP);
         return HTStreamHash(m);
       }},
      {"second LoadFromStream", htWaits, false,
       [](S& s) { return s.Other.LoadFromStream(HTStreamOf(HTFilesOnce().Small).get()), std::string(); }},
      {"second AssignParams from the loader", htWaits, false,
       [](S& s) { return s.Other.AssignParams(&s.Loader), std::string(); }},
  };
  return rows;
}

// Two I/O components given the same outside bitmap: one loads into it on a
// worker, the other's calls read or write it.
struct THTShared {
  TLKBitmap Outside;
  TLumerakIO Loader;
  TLumerakIO Other;
  // Both components point at Outside, 24x16 noise, so the loader's worker writes the very bitmap
  // the other component's calls read or write.
  THTShared() {
    heldkit::Noise(Outside, 24, 16, 106);
    Loader.SetAttachedLKBitmap(&Outside);
    Other.SetAttachedLKBitmap(&Outside);
  }
  // There is no view here. The two records and Outside's picture are all there is to compare.
  std::string State() {
    return "record " + HTRecord(Loader) + " other " + HTRecord(Other) + " picture " + HTPicture(&Outside);
  }
};

// Row of the shared-bitmap table; unlike a single-image row, it has no layer, window, handler or
// pattern fields.
struct THTSharedRow {
  const char* Name;
  THTExpect Expect;
  std::function<std::string(THTShared&)> Call;
};

const std::vector<THTSharedRow>& HTSharedRows() {
  using S = THTShared;
  // Each call is the other component's, on the bitmap the held worker is loading into.
  static const std::vector<THTSharedRow> rows = {
      {"shared bitmap: the other's DoPreviews", htWaits,
       [](S& s) { return HTWithOptionsForm([&] { return s.Other.DoPreviews(TPreviewParams(1u << ppJPEG)); }); }},
      {"shared bitmap: the other's SaveToStream", htWaits,
       [](S& s) {
         TMemoryStream m;
         s.Other.SaveToStream(&m, lkftBMP);
         return HTStreamHash(m);
       }},
      {"shared bitmap: the other's asynchronous save", htWaits,
       [](S& s) {
         // The other component saves on its own worker. WaitThreads lets that worker end before m
         // is hashed and before m, a local, goes out of scope.
         TMemoryStream m;
         s.Other.SetAsyncEnabled(true);
         s.Other.SaveToStream(&m, lkftBMP);
         s.Other.WaitThreads(false);
         return HTStreamHash(m);
       }},
      {"shared bitmap: the other's asynchronous load", htWaits,
       [](S& s) {
         const auto small = HTStreamOf(HTFilesOnce().Small);  // read by the other's worker
         // The other component loads on its own worker into the same bitmap. WaitThreads keeps the
         // call from returning, and small from being freed, until that worker has finished.
         s.Other.SetAsyncEnabled(true);
         s.Other.LoadFromStream(small.get());
         s.Other.WaitThreads(false);
         return std::string();
       }},
  };
  return rows;
}

// What an injection of IO's record into the JPEG gives, from stream to
// stream or into a file.
std::string HTInjectStream(TLumerakIO& IO, bool (TLumerakIO::*Inject)(TStream*, TStream*)) {
  // Inject points at one of TLumerakIO's stream-to-stream members, so one body serves the IPTC and
  // EXIF rows. The JPEG source is a temporary that lives until the call returns.
  TMemoryStream out;
  const bool ok = (IO.*Inject)(HTStreamOf(HTFilesOnce().Jpeg).get(), &out);
  // The result is "1" or "0", immediately followed by the output's size:hash, so "1" and
  // "2048:..." run together as "12048:...". Both orders produce the same form.
  return std::to_string(ok) + HTStreamHash(out);
}

std::string HTInjectFile(TLumerakIO& IO, bool (TLumerakIO::*Inject)(const String&)) {
  // The file is rewritten with the original JPEG before each call, so every run injects into the
  // same starting bytes, not into what an earlier run left behind.
  const String file = HTFilesOnce().Dir.File("inject.jpg");
  iokit::WriteAll(file, HTFilesOnce().Jpeg);
  const bool ok = (IO.*Inject)(file);
  const std::string bytes = iokit::ReadAll(file);
  return std::to_string(ok) + HTHash(bytes.data(), bytes.size());
}

// The loading component's own record.
const std::vector<THTSingleRow>& HTRecordRows() {
  using S = THTSingle;
  // Calls of the loader itself, made while its own worker holds the record and the picture.
  static const std::vector<THTSingleRow> rows = {
      {"ParamsFromFile", htWaits, false,
       [](S& s) { return s.Loader.ParamsFromFile(HTFilesOnce().JpegFile), std::string(); }},
      {"ParamsFromFileFormat", htWaits, false,
       [](S& s) { return s.Loader.ParamsFromFileFormat(HTFilesOnce().JpegFile, lkftJPEG), std::string(); }},
      {"ParamsFromStream", htWaits, false,
       [](S& s) { return s.Loader.ParamsFromStream(HTStreamOf(HTFilesOnce().Jpeg).get()), std::string(); }},
      {"ParamsFromStreamFormat", htWaits, false,
       [](S& s) {
         return s.Loader.ParamsFromStreamFormat(HTStreamOf(HTFilesOnce().Jpeg).get(), lkftJPEG), std::string();
       }},
      {"InjectJpegIPTCStream", htWaits, false,
       [](S& s) { return HTInjectStream(s.Loader, &TLumerakIO::InjectJpegIPTCStream); }},
      {"InjectJpegEXIFStream", htWaits, false,
       [](S& s) { return HTInjectStream(s.Loader, &TLumerakIO::InjectJpegEXIFStream); }},
      {"InjectJpegIPTC", htWaits, false, [](S& s) { return HTInjectFile(s.Loader, &TLumerakIO::InjectJpegIPTC); }},
      {"InjectJpegEXIF", htWaits, false, [](S& s) { return HTInjectFile(s.Loader, &TLumerakIO::InjectJpegEXIF); }},
      {"the loader's synchronous save", htWaits, false,
       [](S& s) {
         s.Loader.SetAsyncEnabled(false);
         TMemoryStream m;
         s.Loader.SaveToStreamBMP(&m);
         return HTStreamHash(m);
       }},
      {"the loader's next load, queued", htSameEnd, false,
       [](S& s) {
         // The queued load's stream is parked in the scene. A stream local to the lambda would be
         // gone by the time the worker reads it.
         s.Kept = HTStreamOf(HTFilesOnce().Small);
         return s.Loader.LoadFromStream(s.Kept.get()), std::string();
       }},
      {"the loader's AdjustDPI", htWaits, false, [](S& s) { return s.Loader.AdjustDPI(), std::string(); }},
      {"the loader detached", htWaits, false,
       [](S& s) { return s.Loader.SetAttachedLumerak(nullptr), std::string(); }},
      {"CheckDPI", htWaits, false, [](S& s) { return s.Loader.CheckDPI(), std::string(); }},
      {"AssignParams", htWaits, false,
       [](S& s) {
         // The source record is given quality 33 first, so AssignParams makes a change HTRecord
         // can see in the loader's record.
         s.Other.GetIOParams()->JPEG_QUALITY = 33;
         s.Loader.AssignParams(&s.Other);
         return std::string();
       }},
      // The record handed out is the worker's until it ends: a write
      // through it waits, so that the load neither reads the layered
      // road's option half-changed nor overwrites the resolution set.
      {"the loader's record written (GetIOParams)", htWaits, false,
       [](S& s) {
         // Layered loading is switched on and off again around the resolution write, so only the
         // DPI value read back in between is returned.
         s.Loader.GetIOParams()->PSD_LOADLAYERS = true;
         s.Loader.GetIOParams()->SetDpiX(77);
         const Integer dpi = s.Loader.GetIOParams()->DPIX;
         s.Loader.GetIOParams()->PSD_LOADLAYERS = false;
         return std::to_string(dpi);
       }},
      // A plain read, which touches nothing else the worker holds, still
      // waits: it sees the size the load wrote, not the one before it.
      {"the loader's record read (GetIOParams)", htWaits, false,
       [](S& s) {
         // Reads only WIDTH and HEIGHT. After the wait, these are the held PNG's 256x256.
         const TIOParamsVals* record = s.Loader.GetIOParams();
         return std::to_string(record->WIDTH) + "x" + std::to_string(record->HEIGHT);
       }},
      // The handlers may be set while the worker runs, which tests and
      // calls them at its end (a race the thread sanitizer sees).
      {"the loader's handlers set during the load (OnFinishWork, OnProgress)", htSameEnd, false,
       [](S& s) {
         // Both handlers are set and tested, then OnProgress is cleared. OnFinishWork stays set
         // until HTRun clears it at the end of the run.
         s.Loader.OnProgress = [](TObject*, Integer) {};
         s.Loader.OnFinishWork = [](TObject*) {};
         const bool set = static_cast<bool>(s.Loader.OnFinishWork) && static_cast<bool>(s.Loader.OnProgress);
         s.Loader.OnProgress = nullptr;
         return std::string(set ? "set" : "none");
       }},
      {"OpenMediaFile", htWaits, false,
       [](S& s) { return std::to_string(s.Loader.OpenMediaFile("/nonexistent/clip.mp4")); }},
      {"OpenVideoFile", htWaits, false,
       [](S& s) { return std::to_string(s.Loader.OpenVideoFile("/nonexistent/clip.avi")); }},
      {"OpenAVIFile", htWaits, false,
       [](S& s) { return std::to_string(s.Loader.OpenAVIFile("/nonexistent/clip.avi")); }},
  };
  return rows;
}

// The processing component on the same view.
const std::vector<THTSingleRow>& HTProcRows() {
  using S = THTSingle;
  // Calls of the processing component attached to the view the loader writes into.
  static const std::vector<THTSingleRow> rows = {
      {"processing DoPreviews", htWaits, false, [](S& s) { return HTProcDoPreviews(s.Proc); }},
      {"processing Negative", htWaits, false, [](S& s) { return s.Proc.Negative(), std::string(); }},
      {"processing Flip", htWaits, false, [](S& s) { return s.Proc.Flip(fdHorizontal), std::string(); }},
      {"processing Resample", htWaits, false,
       [](S& s) { return s.Proc.Resample(30, 20, rfNone), std::string(); }},
      {"processing Crop", htWaits, false, [](S& s) { return s.Proc.Crop(2, 3, 40, 30), std::string(); }},
      {"processing CalcImageNumColors", htWaits, false,
       [](S& s) { return std::to_string(s.Proc.CalcImageNumColors()); }},
      {"processing CompareWith", htWaits, false,
       [](S& s) { return std::to_string(s.Proc.CompareWith(&s.Outside, nullptr)); }},
      {"processing SaveUndo and Undo", htWaits, false,
       [](S& s) {
         // The undo count is taken right after a snapshot, then Negative is undone, so the picture
         // ends as it was before Negative.
         s.Proc.SaveUndo(lkuImage);
         const Integer count = s.Proc.GetUndoCount();
         s.Proc.Negative();
         s.Proc.Undo();
         return std::to_string(count);
       }},
      {"processing SaveUndoCaptioned", htWaits, false,
       [](S& s) {
         // The snapshot count after the captioned save is the result.
         s.Proc.SaveUndoCaptioned("before", lkuImage);
         return std::to_string(s.Proc.GetUndoCount());
       }},
      {"processing WriteHiddenText", htWaits, false,
       [](S& s) { return std::to_string(s.Proc.WriteHiddenText("held")); }},
      {"processing Rotate", htWaits, false,
       [](S& s) { return s.Proc.Rotate(30, true, lkrBilinear, clWhite), std::string(); }},
      {"processing ImageResize", htWaits, false,
       [](S& s) { return s.Proc.ImageResize(300, 200, lkhCenter, lkvCenter), std::string(); }},
      {"processing ConvertTo", htWaits, false,
       [](S& s) { return s.Proc.ConvertTo(16, lkThreshold), std::string(); }},
      {"processing GammaCorrect", htWaits, false,
       [](S& s) { return s.Proc.GammaCorrect(1.5, TLKChannels{lkcRed, lkcGreen, lkcBlue}), std::string(); }},
      {"processing CropSel", htWaits, false, [](S& s) { return s.Proc.CropSel(), std::string(); }},
      {"the view's own processing component", htWaits, false,
       [](S& s) { return s.V().GetLumerakProc()->ConvertToGray(), std::string(); }},
  };
  return rows;
}

// ---------------------------------------------------------------------------
// The thumbnail view and its multi-image component

struct THTThumbs {
  QWidget Form;  // a window, as the program's: the workers post to it
  TLumerakMView View;
  TLumerakIO Loader;  // attached to the view: loads into the selected entry
  // Two 24-bit entries; OtherFormats adds a CMYK and a 48-bit one.
  explicit THTThumbs(bool OtherFormats) {
    // The view fills most of a shown 320x240 window at 300x200, so painting has a client area.
    Form.resize(320, 240);
    View.SetParentWindow(&Form);
    View.SetBounds(0, 0, 300, 200);
    Form.show();
    View.SetThreadPoolSize(0);
    // Entry i takes formats[i]. Only the first two entries are made unless OtherFormats is set, so
    // a scene holds two or four entries.
    const TLKPixelFormat formats[] = {lk24RGB, lk24RGB, lkCMYK, lk48RGB};
    for (Integer i = 0; i < (OtherFormats ? 4 : 2); ++i) {
      TLKBitmap b;
      // Sizes grow with the index so entries differ: entry 0 is 14x9 and entry 3 is 17x12.
      heldkit::Noise(b, 14 + i, 9 + i, 110 + uint32_t(i));
      // The CMYK and 48-bit entries are converted after their noise is made; the 24-bit ones are
      // left alone.
      if (formats[i] != lk24RGB) b.ConvertToPixelFormat(formats[i]);
      // The picture is set into the entry AppendImage just added. b itself is discarded at the end
      // of the loop pass.
      View.SetLKBitmap(View.AppendImage(), &b);
    }
    // Entry 0 is selected before the loader is attached, so rows that select, delete, move or
    // replace entry 0 act on the entry being loaded.
    View.SetSelectedItem(0);
    Loader.SetAttachedLumerak(&View.GetViewLink());
  }
  TLumerakMIO& Mio() { return *View.GetLumerakMIO(); }
  // Number of the selected entry and entry count first, then every entry's picture.
  std::string State() {
    std::string s = "record " + HTRecord(Loader) + " selected " + std::to_string(View.GetSelectedImage()) + " of " +
                    std::to_string(View.GetImageCount());
    for (Integer i = 0; i < View.GetImageCount(); ++i) {
      s += " entry " + HTPicture(View.GetTLKBitmap(i));
      // Each picture lent by GetTLKBitmap is handed back by ReleaseBitmap right after hashing, so
      // reading the state leaves no entry lent.
      View.ReleaseBitmap(i);
    }
    // The loader's own bitmap closes the text. This catches a loader left on a picture other than
    // the selected entry's.
    return s + " loader's " + HTPicture(Loader.GetLKBitmap());
  }
};

// Row of a thumbnail table. OtherFormats chooses the four-entry scene with its CMYK and 48-bit
// entries.
struct THTThumbsRow {
  const char* Name;
  THTExpect Expect;
  bool OtherFormats;
  std::function<std::string(THTThumbs&)> Call;
};

const std::vector<THTThumbsRow>& HTThumbsRows() {
  using S = THTThumbs;
  // Calls that select, remove, reorder, replace or read entries while entry 0 is being loaded.
  static const std::vector<THTThumbsRow> rows = {
      {"thumbnails select another", htWaits, false, [](S& s) { return s.View.SetSelectedItem(1), std::string(); }},
      {"thumbnails delete the selected", htWaits, false, [](S& s) { return s.View.DeleteImage(0), std::string(); }},
      {"thumbnails deselect", htWaits, false, [](S& s) { return s.View.Deselect(), std::string(); }},
      {"thumbnails clear", htWaits, false, [](S& s) { return s.View.Clear(), std::string(); }},
      {"thumbnails GetLKBitmap", htWaits, false, [](S& s) { return HTPicture(s.View.GetLKBitmap()); }},
      {"thumbnails GetFBitmap", htWaits, false,
       [](S& s) {
         // GetFBitmap may return null, reported as "none". Otherwise its pixels are copied into a
         // TLKBitmap for hashing.
         TBitmap* b = s.View.GetFBitmap();
         if (b == nullptr) return std::string("none");
         TLKBitmap seen;
         seen.CopyFromTBitmap(b);
         return HTPicture(&seen);
       }},
      {"thumbnails select another, without an update", htWaits, false,
       [](S& s) { return s.View.SetSelectedItemNU(1), std::string(); }},
      {"thumbnails deselect, without an update", htWaits, false,
       [](S& s) { return s.View.DeselectNU(), std::string(); }},
      {"thumbnails sort", htWaits, false,
       [](S& s) { return s.View.Sort([](Integer a, Integer b) { return b - a; }), std::string(); }},
      {"thumbnails replace the selected picture", htWaits, false,
       [](S& s) {
         // A 9x9 picture replaces entry 0, the entry the worker loads into.
         TLKBitmap b;
         heldkit::Noise(b, 9, 9, 120);
         s.View.SetLKBitmap(0, &b);
         return std::string();
       }},
      {"thumbnails insert before the selected", htSameEnd, false,
       [](S& s) { return s.View.InsertImage(0), std::string(); }},
      {"thumbnails lend the selected entry's picture", htWaits, false,
       [](S& s) {
         // The lend and its release are paired inside the call, as State pairs them.
         const std::string seen = HTPicture(s.View.GetTLKBitmap(0));
         s.View.ReleaseBitmap(0);
         return seen;
       }},
      {"thumbnails drop the selected entry's cache", htSameEnd, false,
       [](S& s) { return s.View.ClearImageCache(0), std::string(); }},
      {"thumbnails PaintTo", htSameEnd, false,
       [](S& s) {
         TBitmap screen(160, 120, pf24bit);
         s.View.PaintTo(&screen);
         return std::string();
       }},
  };
  return rows;
}

// Entries a class-library bitmap cannot hold.
const std::vector<THTThumbsRow>& HTOtherFormatRows() {
  using S = THTThumbs;
  // Entries 2 (CMYK) and 3 (48-bit) exist only in a scene built with OtherFormats, which both rows
  // set.
  static const std::vector<THTThumbsRow> rows = {
      {"thumbnails select a CMYK entry", htWaits, true, [](S& s) { return s.View.SetSelectedItem(2), std::string(); }},
      {"thumbnails select a 48-bit entry", htWaits, true,
       [](S& s) { return s.View.SetSelectedItem(3), std::string(); }},
  };
  return rows;
}

// What a save of every page into a stream wrote.
std::string HTPages(TLumerakMIO& Mio, void (TLumerakMIO::*Save)(TStream*)) {
  // Save points at one of TLumerakMIO's stream savers, so one body serves the TIFF, GIF and DCX
  // rows. All pages go into one stream.
  TMemoryStream m;
  (Mio.*Save)(&m);
  return HTStreamHash(m);
}

const std::vector<THTThumbsRow>& HTMultiImageRows() {
  using S = THTThumbs;
  static const std::vector<THTThumbsRow> rows = {
      {"multi-image SaveToStreamTIFF", htWaits, false,
       [](S& s) { return HTPages(s.Mio(), &TLumerakMIO::SaveToStreamTIFF); }},
      {"multi-image SaveToStreamGIF", htWaits, false,
       [](S& s) { return HTPages(s.Mio(), &TLumerakMIO::SaveToStreamGIF); }},
      {"multi-image SaveToStreamDCX", htWaits, false,
       [](S& s) { return HTPages(s.Mio(), &TLumerakMIO::SaveToStreamDCX); }},
      {"multi-image SaveToStreamPDF", htWaits, false,
       [](S& s) {
         // Only whether the PDF stream is non-empty is compared, not its bytes.
         TMemoryStream m;
         s.Mio().SaveToStreamPDF(&m);
         return std::to_string(m.GetSize() > 0);
       }},
      {"multi-image DuplicateCompressionInfo", htSameEnd, false,
       [](S& s) { return s.Mio().DuplicateCompressionInfo(), std::string(); }},
      {"multi-image DoPreviews of the selection", htWaits, false,
       [](S& s) { return HTWithOptionsForm([&] { return s.Mio().DoPreviews(0, TPreviewParams(1u << ppJPEG)); }); }},
      {"multi-image DoPreviews of every entry", htWaits, false,
       [](S& s) {
         return HTWithOptionsForm([&] { return s.Mio().DoPreviews(-1, TPreviewParams(1u << ppJPEG)); });
       }},
  };
  return rows;
}

// Each row twice, after a synchronous load and with the load held on a
// worker: what the call gave and the state afterwards must agree.
template <typename Scene, typename Row, typename Make>
void HTRunRows(const std::vector<Row>& Rows, const Make& MakeScene) {
  for (const Row& r : Rows) {
    // HELDWORKER_ROW keeps only rows whose name contains its value: HELDWORKER_ROW=LayersClear
    // plays every row with LayersClear in its name. When unset, every row plays.
    const char* only = std::getenv("HELDWORKER_ROW");
    if (only != nullptr && std::string(r.Name).find(only) == std::string::npos) continue;
    // Failures inside the row carry its name.
    SCOPED_TRACE(r.Name);
    std::string end[2];
    // The synchronous order plays first, then the held one. Each gets its own scene from
    // MakeScene, so nothing from the first run reaches the second.
    for (const bool held : {false, true}) {
      // MakeScene receives the row, so the scene can follow the row's layer, window or format
      // choice.
      std::unique_ptr<Scene> scene = MakeScene(r);
      const std::string out = HTRun(r, held, *scene);
      // The end text is "gave ", the call's result, " then ", and the scene's state. end[0] holds
      // the synchronous order's text and end[1] the held order's.
      end[held] = "gave " + out + " then " + scene->State();
    }
    // Any difference between the two orders, in the result or in the state, fails the row.
    EXPECT_EQ(end[1], end[0]);
    // Only single-image rows carry Ends. When it is set, both end texts must contain a match,
    // which also catches two orders that agree on a wrong end.
    if constexpr (requires { r.Ends; })
      if (r.Ends != nullptr)
        for (const std::string& e : end) EXPECT_TRUE(std::regex_search(e, std::regex(r.Ends))) << e << "\n  is not " << r.Ends;
  }
}

// A single-image scene per run, with the row's two-layer and window choices.
void HTRunSingleRows(const std::vector<THTSingleRow>& Rows) {
  HTRunRows<THTSingle>(Rows,
                       [](const THTSingleRow& R) { return std::make_unique<THTSingle>(R.TwoLayers, R.Shown); });
}

// A thumbnail scene per run, with two or four entries.
void HTRunThumbsRows(const std::vector<THTThumbsRow>& Rows) {
  HTRunRows<THTThumbs>(Rows, [](const THTThumbsRow& R) { return std::make_unique<THTThumbs>(R.OtherFormats); });
}

// The shared-bitmap scene needs nothing from its row.
void HTRunSharedRows(const std::vector<THTSharedRow>& Rows) {
  HTRunRows<THTShared>(Rows, [](const THTSharedRow&) { return std::make_unique<THTShared>(); });
}

// ---------------------------------------------------------------------------
// The single-image view in a window: every public call of its own, by
// group. A group is one row: its calls are made one after another while
// the worker is held, and the end state is compared with the same calls
// after a synchronous load.

// What a canvas the size of the view shows after Draw drew on it.
std::string HTCanvas(const std::function<void(TCanvas*)>& Draw) {
  // The canvas is 64x48 whatever the view's size. After Draw, its pixels are copied into a
  // TLKBitmap and fingerprinted.
  TBitmap canvas(64, 48, pf24bit);
  Draw(canvas.GetCanvas());
  TLKBitmap seen;
  seen.CopyFromTBitmap(&canvas);
  return HTPicture(&seen);
}

// The view's size and geometry facts, as numbers.
std::string HTGeometry(TLumerakView& V) {
  // Fit values and the maximum scroll position come back through reference arguments, preset to 0.
  double fx = 0, fy = 0;
  V.GetFitValueXY(fx, fy);
  Integer mx = 0, my = 0;
  V.GetMaxViewXY(mx, my);
  char out[200];
  // Zooms and fit values print to three decimals, so differences below 0.0005 do not show. Integer
  // facts are cast to int for %d, and snprintf cuts anything past the 200-byte buffer.
  std::snprintf(out, sizeof out, "zoom %.3f/%.3f fit %.3f/%.3f/%.3f ideal %.3f %dx%d view %d,%d max %d,%d bars %d",
                V.GetZoomX(), V.GetZoomY(), V.GetFitValue(), fx, fy, V.GetIdealZoom(),
                int(V.GetIdealComponentWidth()), int(V.GetIdealComponentHeight()), int(V.GetViewX()),
                int(V.GetViewY()), int(mx), int(my), int(V.RequiresScrollBars()));
  return out;
}

const std::vector<THTSingleRow>& HTShownViewRows() {
  using S = THTSingle;
  // Each row here ends its entry with true, so the view is made inside its window.
  static const std::vector<THTSingleRow> rows = {
      {"view Fit, Stretch, FitToWidth, FitToHeight", htWaits, false,
       [](S& s) {
         std::string out;
         // Each fit mode is applied in turn, with the geometry recorded after each, so the result
         // lists all four steps in order, each ending in ';'.
         for (void (TLumerakView::*fit)() :
              {&TLumerakView::Fit, &TLumerakView::Stretch, &TLumerakView::FitToWidth, &TLumerakView::FitToHeight}) {
           (s.V().*fit)();
           out += HTGeometry(s.V()) + ";";
         }
         return out;
       },
       true},
      {"view zoom calls", htWaits, false,
       [](S& s) {
         TLumerakView& v = s.V();
         // Zoom setters with and without update, then Update, a zoom at a point, and one step in
         // and one out. Only the final geometry is returned.
         v.SetZoom(150);
         v.SetZoomX(120);
         v.SetZoomY(130);
         v.SetZoomNoUpdate(90);
         v.SetZoomXNoUpdate(80);
         v.SetZoomYNoUpdate(70);
         v.Update();
         v.ZoomAt(10, 10, 200, true);
         double z = 0;
         // DoZoomIn and DoZoomOut take z by reference, starting from 0.
         v.DoZoomIn(z);
         v.DoZoomOut(z);
         return HTGeometry(v);
       },
       true},
      {"view mouse wheel", htWaits, false,
       [](S& s) {
         s.V().DoMouseWheelScroll(120, 20, 20, false);
         s.V().DoMouseWheelScroll(-120, 20, 20, true);
         return HTGeometry(s.V());
       },
       true},
      {"view scrolling", htWaits, false,
       [](S& s) {
         TLumerakView& v = s.V();
         // Zoom 300 is set first, so the picture loaded by then outgrows the 200x150 view and the
         // scroll calls have room to move.
         v.SetZoom(300);
         v.SetViewXY(30, 20);
         v.SetViewX(40);
         v.SetViewY(50);
         v.DoHorizScroll(lkscLineDown, 0);
         v.DoVertScroll(lkscPageDown, 0);
         v.CenterImage();
         v.HideHorizScrollBar();
         v.HideVertScrollBar();
         v.ZoomSelection(true);
         v.DisplayImageRect(TRect{0, 0, 20, 20});
         // QuantizeViewX(17) and XScr2Bmp(9) are appended with no separator between them.
         return HTGeometry(v) + " " + std::to_string(v.QuantizeViewX(17)) + std::to_string(v.XScr2Bmp(9));
       },
       true},
      {"view geometry", htWaits, false,
       [](S& s) {
         TLumerakView& v = s.V();
         // The update lock is taken and released before the other calls, so updates run unlocked
         // afterwards.
         v.LockUpdate();
         v.UnLockUpdate();
         v.UpdateNoPaint();
         v.UpdateLimits();
         v.CalcPaintCoords();
         v.CreateCoordConvLUT();
         // CalcEdges and GetRenderRectangles return through references, preset to 0, so a value
         // they leave untouched prints as 0.
         Integer ex = 0, ey = 0;
         v.CalcEdges(ex, ey, true, true);
         Integer r[8] = {};
         v.GetRenderRectangles(r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7]);
         std::string out = HTGeometry(v) + " edges " + std::to_string(ex) + "," + std::to_string(ey) + " render";
         for (Integer i : r) out += " " + std::to_string(i);
         out += " optimal " + std::to_string(v.GetOptimalZoom(100, 80, 200, 150, true, true));
         return out + " client " + std::to_string(v.GetClientWidth()) + "x" + std::to_string(v.GetClientHeight());
       },
       true},
      {"view SetLayersSync(true)", htWaits, true,
       [](S& s) {
         s.V().SetLayersSync(true);
         s.V().DoLayersSync();
         return HTGeometry(s.V());
       },
       true},
      {"view display settings", htSameEnd, false,
       [](S& s) {
         // Many display settings change in one call. SetBounds comes last, shrinking the view to
         // 180x140 before the geometry is read.
         TLumerakView& v = s.V();
         v.SetZoomFilter(rfTriangle);
         v.SetCenter(false);
         v.SetEnableAlphaChannel(false);
         v.SetDrawVersion(true);
         v.SetDisplayGrid(true);
         v.SetMouseInteract(TLKMouseInteract{miSelect});
         v.SetBackgroundStyle(lkbsHorizontal);
         v.SetGradientEndColor(clWhite);
         v.SetChessboardStyle(8, bsSolid);
         v.SetWallPaper(nullptr);
         v.SetWallPaperStyle(lkwoTile);
         v.SetBackGround(clBlack);
         v.SetCursor(1);
         v.SetTempCursor(2);
         v.RestoreCursor();
         v.SetScrollBars(ssNone);
         v.SetScrollBarsAlwaysVisible(true);
         v.SetFlatScrollBars(true);
         v.SetDelayTimer(100);
         v.SetBorderStyle(bsNone);
         v.SetCtl3D(false);
         v.SetLumerakVersion("x");
         v.SetBounds(0, 0, 180, 140);
         return HTGeometry(v) + " " + v.GetLumerakVersion() + " " + std::to_string(v.GetBackground()) +
                std::to_string(v.GetCtl3D()) + std::to_string(v.GetWallPaper() != nullptr);
       },
       true},
      {"view paints", htSameEnd, true,
       [](S& s) {
         // The calls run in order. Paint is locked twice, released first by UnLockPaint and then
         // by NPUnLockPaint, so painting is unlocked at the end.
         TLumerakView& v = s.V();
         v.ImageChange();
         v.PaintNow();
         v.PaintRect(TRect{0, 0, 50, 50});
         v.UpdateRect(TRect{0, 0, 50, 50});
         v.FilterTick();
         v.LockPaint();
         v.UnLockPaint();
         v.LockPaint();
         v.NPUnLockPaint();
         v.MarkBackBufferDirty();
         v.GetBackBuffer();
         v.PaletteChanged(true);
         // The view is drawn onto the canvas, then its background over it.
         return HTCanvas([&](TCanvas* c) {
           v.DrawTo(c);
           v.DrawBackgroundToCanvas(c);
         });
       },
       true},
      {"view drawing helpers on a caller's target", htWaits, true,
       [](S& s) {
         TLumerakView& v = s.V();
         // The target is a 60x40 picture of the caller's, so the helpers draw into it and not into
         // the view's picture. Its hash shows what they drew.
         TLKBitmap target;
         heldkit::Noise(target, 60, 40, 107);
         v.Select(2, 2, 20, 20, lkspReplace);
         v.PaintSelection(&target);
         v.PaintGrid(&target);
         v.DrawLayerBox(&target, v.GetLayer(0));
         v.DrawLayerGrips(&target, v.GetLayer(0));
         v.DrawLayerOuter(&target, v.GetLayer(0));
         TRect grips[8];
         // The grip boxes of layer 0 fill an array of eight. FindLayerGrip is asked about the
         // first grip's top-left corner.
         v.CalcLayerGripCoords(v.GetLayer(0), grips);
         return HTPicture(&target) + " " + std::to_string(v.FindLayerGrip(grips[0].Left, grips[0].Top)) + " " +
                std::to_string(v.FindLayerAt(5, 5));
       },
       true},
      {"view PaintToEx", htWaits, true,
       [](S& s) {
         TLKBitmap target;
         // PaintToEx paints into a freshly allocated 60x40 24-bit target.
         target.Allocate(60, 40, lk24RGB);
         s.V().PaintToEx(&target, nullptr, nullptr, true, true);
         return HTPicture(&target);
       },
       true},
      {"view the class-library form of the picture", htWaits, false,
       [](S& s) {
         // GetFBitmap may return null. seen then stays empty, and only its size and format are
         // reported.
         TBitmap* b = s.V().GetFBitmap();
         TLKBitmap seen;
         if (b != nullptr) seen.CopyFromTBitmap(b);
         return HTPicture(&seen);
       },
       true},
      {"view picture facts", htWaits, false,
       [](S& s) {
         TLumerakView& v = s.V();
         // The emptiness and alpha flags print as 0 or 1 with no separator, followed by the alpha
         // channel ("none" if null) and the number of entries in the palette _CreatePalette
         // builds.
         return std::to_string(v.GetIsEmpty()) + std::to_string(v.GetHasAlphaChannel()) + " " +
                HTPicture(v.GetAlphaChannel()) + " " + std::to_string(v._CreatePalette().Entries.size());
       },
       true},
      {"view RemoveAlphaChannel", htWaits, false,
       [](S& s) { return s.V().RemoveAlphaChannel(true), std::string(); }, true},
      {"view resolution", htWaits, false,
       [](S& s) {
         // SetDPI(202, 203) comes last, so it decides the resolution the state shows.
         s.V().SetDPIX(200);
         s.V().SetDPIY(201);
         s.V().SetDPI(202, 203);
         return std::string();
       },
       true},
      {"view selection shapes", htSameEnd, false,
       [](S& s) {
         TLumerakView& v = s.V();
         // A selection is built step by step: boxes, an ellipse, a rounded rectangle, a polygon
         // with breaks, then moves, resizes, inversion, feathering and base swaps. The base is
         // swapped twice so it ends where it began.
         v.SetSelectionBase(lksbBitmap);
         v.Select(2, 3, 40, 30, lkspReplace);
         v.SelectEx(1, 1, 30, 20, lkspAdd, true, true);
         v.SelectEllipse(20, 20, 16, 12, lkspAdd);
         v.SelectRoundRect(0, 0, 25, 25, 5, 5, lkspAdd);
         v.AddSelPoint(1, 1);
         v.AddSelPointEx(30, 1);
         v.AddSelBreak();
         v.AddSelBreakEx();
         v.AddSelPoint(30, 30);
         v.EndSelect();
         v.SelectCustom();
         v.MoveSelection(2, 2);
         v.SelectMoveEx(0, 1, 1, true);
         v.SelectResizeEx(lkBottomRight, 35, 35, false);
         v.InvertSelection();
         v.SetSelectionMaskDepth(8);
         v.MakeSelectionFeather(2);
         v.SetSelectionIntensity(128);
         v.ForceSelectionBase();
         v.PutBackSelectionBase();
         v.SwapSelectionBase();
         v.SwapSelectionBase();
         v.ShowSelectionEx(true);
         v.HideSelectionEx(true);
         v.SetVisibleSelection(true);
         v.SetSelectionOptions(TLKSelectionOptions{lksoSizeable, lksoMoveable});
         v.SetSelColor1(clRed);
         v.SetSelColor2(clBlue);
         v.SetSelectionAspectRatio(1.5);
         v.SetSelectionGripStyle(clRed, clWhite, bsSolid, 5, true);
         // The box, a point test at 10,10, the polygon's point count and whether its array exists
         // are recorded. The first polygon point is read only when there is one.
         std::string out = std::to_string(v.GetSelX1()) + "," + std::to_string(v.GetSelY1()) + "," +
                           std::to_string(v.GetSelX2()) + "," + std::to_string(v.GetSelY2()) + " " +
                           std::to_string(v.IsPointInsideSelection(10, 10)) + " " +
                           std::to_string(v.GetPolySelCount()) + " " + std::to_string(v.GetPolySelArray() != nullptr);
         if (v.GetPolySelCount() > 0) out += " " + std::to_string(v.GetPolySel(0).X);
         out += " mask " + HTMask(v.GetSelectionMask());
         // The selection is dropped after its facts are read, so the state compares no selection.
         v.DeSelect();
         return out;
       },
       true},
      {"view SelectMagicWand", htWaits, false,
       [](S& s) {
         // The magic wand from pixel 5,5 replaces any selection. The result is the mask's
         // fingerprint.
         s.V().SelectMagicWand(5, 5, lkspReplace);
         return HTMask(s.V().GetSelectionMask());
       },
       true},
      {"view saved and streamed selections", htSameEnd, false,
       [](S& s) {
         TLumerakView& v = s.V();
         // The selection is saved both to the saved list and into m, then cleared and restored,
         // loaded and merged back. m is rewound before each read.
         v.Select(2, 3, 40, 30, lkspReplace);
         v.SaveSelection();
         TMemoryStream m;
         v.SaveSelectionToStream(&m);
         v.DeSelect();
         const bool restored = v.RestoreSelection(false, lkrsNone);
         m.SetPosition(0);
         const bool loaded = v.LoadSelectionFromStream(&m, lkrsNone);
         m.SetPosition(0);
         const bool merged = v.MergeSelectionFromStream(&m);
         const bool discarded = v.DiscardSavedSelection();
         // The four flags, m's fingerprint and the saved-selection count make up the result.
         return std::to_string(restored) + std::to_string(loaded) + std::to_string(merged) +
                std::to_string(discarded) + HTStreamHash(m) + " " + std::to_string(v.GetSavedSelectionsCount());
       },
       true},
      {"view selection copies out", htSameEnd, false,
       [](S& s) {
         TLumerakView& v = s.V();
         v.SetSelectionBase(lksbBitmap);
         v.Select(2, 3, 40, 30, lkspReplace);
         TLKBitmap lk;
         v.CopySelectionToLKBitmap(&lk);
         // b and alpha are 1x1 and left to the copy calls to fill. poly is 40x40 and gets the
         // triangle (0,0), (30,0), (30,30).
         TBitmap b(1, 1, pf24bit), alpha(1, 1, pf24bit), poly(40, 40, pf24bit);
         v.CopySelectionToBitmap(&b);
         v.CopyToBitmapWithAlpha(&alpha, 0, 0);
         const TPoint points[] = {{0, 0}, {30, 0}, {30, 30}};
         v.CopyToPolygon(&poly, points, 3, TPoint{0, 0});
         TLKBitmap seen;
         seen.CopyFromTBitmap(&poly);
         return HTPicture(&lk) + " " + HTPicture(&seen);
       },
       true},
      {"view selection into another view (AssignSelTo)", htWaits, false,
       [](S& s) {
         // A separate local view receives the selection, and its picture is the result.
         TLumerakView other;
         s.V().SetSelectionBase(lksbBitmap);
         s.V().Select(2, 3, 40, 30, lkspReplace);
         s.V().AssignSelTo(&other);
         return HTPicture(other.GetLKBitmap());
       },
       true},
      {"view selection writes (SetSelectedPixelsColor, SetAlphaRangePixelsColor, SetSelectedAreaAlpha)", htWaits,
       false,
       [](S& s) {
         // Writes colour and alpha into a 2,3 to 40,30 bitmap selection. The effect shows in the
         // state only.
         TLumerakView& v = s.V();
         v.SetSelectionBase(lksbBitmap);
         v.Select(2, 3, 40, 30, lkspReplace);
         v.SetSelectedPixelsColor(TRGB{1, 2, 3});
         v.SetAlphaRangePixelsColor(0, 255, TRGB{4, 5, 6});
         v.SetSelectedAreaAlpha(100);
         return std::string();
       },
       true},
      {"view CopyFromPolygon", htWaits, false,
       [](S& s) {
         // The triangle (0,0), (30,0), (30,30) of a blank 40x40 bitmap is copied into the view at
         // offset 5,5.
         TBitmap source(40, 40, pf24bit);
         const TPoint points[] = {{0, 0}, {30, 0}, {30, 30}};
         s.V().CopyFromPolygon(&source, points, 3, TPoint{5, 5});
         return std::string();
       },
       true},
      {"view LayersCreateFromSelection", htWaits, false,
       [](S& s) {
         // A bitmap selection must exist for a layer to be made from it, so one is set first.
         s.V().SetSelectionBase(lksbBitmap);
         s.V().Select(2, 3, 40, 30, lkspReplace);
         return std::to_string(s.V().LayersCreateFromSelection());
       },
       true},
      {"view animated polygons", htSameEnd, false,
       [](S& s) {
         TLumerakView& v = s.V();
         // The polygon is created, grown, moved and enabled, then emptied and deleted in the same
         // call, so none outlives the row. Only whether a selection outline exists is returned.
         TLKAnimPolygon* p = v.AnimPolygonNew(clRed, clBlue, true, true);
         v.AnimPolygonAddPt(p, 1, 1);
         v.AnimPolygonAddPtEx(p, 20, 1);
         v.AnimPolygonAddBreak(p);
         v.AnimPolygonAddPt(p, 20, 20);
         v.AnimPolygonRemoveLastPoint(p);
         v.AnimPolygonMove(p, 2, 2, 100, 100, true);
         v.AnimPolygonEnabled(p, true);
         v.AniPolyFunc(nullptr, true);
         v.TimerEvent(nullptr);
         v.GetOutlineTimer();
         v.AnimPolygonRemoveLast(p);
         v.AnimPolygonClear(p);
         v.AnimPolygonDel(p);
         return std::to_string(v.GetSelectionOutline() != nullptr);
       },
       true},
      {"view mouse calls", htSameEnd, false,
       [](S& s) {
         TLumerakView& v = s.V();
         v.Select(2, 3, 40, 30, lkspReplace);
         // Grip queries at the selection's corner 40,30 and inside it at 10,10, with empty shift
         // states.
         std::string out = std::to_string(v.GetGripAt(40, 30)) + std::to_string(v.GetResizingGrip(40, 30, {})) +
                           std::to_string(v.GetMovingGrip(10, 10, {}));
         v.MouseSelectRectangle(50, 40, {});
         v.MouseSelectCircle(50, 40, {});
         out += std::to_string(v.MouseMoveScroll());
         v.SubMouseMoveScroll(3, 3);
         v.DoDoubleClickEx({});
         v.PolyDraw1();
         v.DoBeforeSelectionChange();
         v.DoSelectionChanging();
         v.DoSelectionChange();
         v.DoMouseInSel();
         v.DoMouseInResizingGrip(lkNone);
         v.DoOnDrawPolygon(0, 0, nullptr, 0, 0);
         return out + HTGeometry(v);
       },
       true},
      {"view the layers' mouse and notices", htSameEnd, true,
       [](S& s) {
         TLumerakView& v = s.V();
         // Layer 1 is made current and resized by the mouse to 30,30. The result is the current
         // layer's picture after the notice.
         v.SetLayersCurrent(1);
         v.MouseResizeLayer(30, 30, true);
         v.DoLayerNotify(1, lklMoved);
         return HTPicture(v.GetLayerBitmap(v.GetLayersCurrent()));
       },
       true},
      {"view the layers' list calls", htWaits, true,
       [](S& s) {
         TLumerakView& v = s.V();
         // Inserting at 1 makes three layers, then layer 2 moves to the front. LayersMergeTo
         // writes layers 0 and 1 into merged, and layer 0 is made current.
         v.LayersInsert(1);
         v.LayersMove(2, 0);
         TLKBitmap merged;
         const bool to = v.LayersMergeTo(0, 1, &merged);
         v.SetLayersCurrent(0);
         return std::to_string(to) + HTPicture(&merged);
       },
       true},
      {"view layers file", htWaits, true,
       [](S& s) {
         // The same held.lyr is written and read back by every run, then a stream round trip
         // follows. GetLastLayersError closes the result.
         const String file = HTFilesOnce().Dir.File("held.lyr");
         s.V().LayersSaveToFile(file, 0);
         const bool loaded = s.V().LayersLoadFromFile(file);
         TMemoryStream m;
         s.V().LayersSaveToStream(&m, 0);
         m.SetPosition(0);
         return std::to_string(loaded) + std::to_string(s.V().LayersLoadFromStream(&m)) + s.V().GetLastLayersError();
       },
       true},
      {"view layers handed to a save and taken from a read", htWaits, true,
       [](S& s) {
         TLKBitmap merged;
         // GiveLayersToSave fills merged and the list. The flag, the merged picture and the list's
         // count make up the result.
         TList layers;
         const bool given = s.V().GiveLayersToSave(&merged, layers);
         return std::to_string(given) + HTPicture(&merged) + std::to_string(layers.GetCount());
       },
       true},
      {"view transition set-up", htSameEnd, false,
       [](S& s) {
         TLumerakView& v = s.V();
         v.SetTransitionTiming(lkttLinear);
         v.SetTransitionStartRect(TRect{0, 0, 10, 10});
         v.SetTransitionEndRect(TRect{0, 0, 20, 20});
         v.SetTransitionRectMaintainAspectRatio(true);
         // AdjustRectToAspectRatio is given a 30x10 rectangle. Its right and bottom edges start
         // the result.
         const TRect r = v.AdjustRectToAspectRatio(TRect{0, 0, 30, 10});
         v.SetOnTransitionStop(nullptr);
         v.SetOnTransitionStep(nullptr);
         return std::to_string(r.Right) + "," + std::to_string(r.Bottom) + std::to_string(v.GetTransitionRunning()) +
                std::to_string(v.GetTransitionEngine() != nullptr) +
                std::to_string(v.GetTransitionStartRect().Right + v.GetTransitionEndRect().Right) +
                std::to_string(bool(v.GetOnTransitionStop())) + std::to_string(bool(v.GetOnTransitionStep())) +
                std::to_string(v.GetTransitionTiming());
       },
       true},
      {"view timed transition", htWaits, false,
       [](S& s) {
         // The transition is started and aborted at once, so no transition is left running after
         // the row.
         s.V().PrepareTransition();
         s.V().RunTransition(lkttCrossDissolve, 50);
         s.V().AbortTransition();
         return std::string();
       },
       true},
      {"view transition frames (PrepareTransitionBitmap, CreateTransitionBitmapFrame)", htWaits, false,
       [](S& s) {
         // Three 40x30 bitmaps. After the pan-zoom set-up from the start and end boxes,
         // CreateTransitionBitmapFrame(500, &frame) draws into frame, whose pixels are returned.
         TBitmap start(40, 30, pf24bit), target(40, 30, pf24bit), frame(40, 30, pf24bit);
         s.V().SetTransitionStartRect(TRect{0, 0, 100, 100});
         s.V().SetTransitionEndRect(TRect{20, 20, 60, 60});
         s.V().PrepareTransitionBitmap(&start, &target, lkttPanZoom);
         s.V().CreateTransitionBitmapFrame(500, &frame);
         TLKBitmap seen;
         seen.CopyFromTBitmap(&frame);
         return HTPicture(&seen);
       },
       true},
      {"view its components and handlers", htSameEnd, false,
       [](S& s) {
         TLumerakView& v = s.V();
         // Both handlers are set to null. HTRun installs its own finish handler only for rows with
         // OnFinish, which this row lacks.
         v.SetOnProgress(nullptr);
         v.SetOnFinishWork(nullptr);
         // RegisterCursors is static and needs no view.
         TLumerakView::RegisterCursors();
         return std::to_string(v.GetLumerakIO() != nullptr) + std::to_string(v.GetLumerakProc() != nullptr) +
                std::to_string(v.GetViewIO() != nullptr) + std::to_string(v.GetLinkComponent() != nullptr) +
                std::to_string(bool(v.GetOnProgress())) + std::to_string(bool(v.GetOnFinishWork()));
       },
       true},
      {"view partners' calls (register, tell, finish)", htWaits, false,
       [](S& s) {
         TLumerakView& v = s.V();
         // A bitmap-change handler is registered, given no workers, called and removed within the
         // call. Only the count from before and whether GetPost gives an object are returned.
         const Integer before = v.GetBitmapChangeEventCount();
         const Integer h = v.RegisterBitmapChangeEvent([](TObject*, bool) {});
         v.SetBitmapWorkers(h, TLKViewWorkers{});
         v.CallBitmapChangeEvents();
         v.FinishPartnerWork();
         v.RemoveBitmapChangeEvent(h);
         return std::to_string(before) + std::to_string(v.GetPost() != nullptr);
       },
       true},
      {"view ShowFrame", htWaits, false,
       [](S& s) {
         // ShowFrame is handed a blank 30x20 bitmap.
         TBitmap frame(30, 20, pf24bit);
         s.V().ShowFrame(&frame);
         return std::string();
       },
       true},
      {"view ViewChange", htSameEnd, false, [](S& s) { return s.V().ViewChange(1), HTGeometry(s.V()); }, true},
  };
  return rows;
}

// A navigator: a second view showing the main view's picture whole.
std::string HTWithNavigator(THTSingle& S, const std::function<void(TLumerakView&)>& Then) {
  // The navigator is stored in the scene, so it outlives this call and goes with the scene. It
  // needs S.Form, so only rows built with Shown true may use this helper.
  S.Nav = std::make_unique<TLumerakView>();
  S.Nav->SetParentWindow(S.Form.get());
  // Placed in the window strip below the 200x150 view, at 60x30.
  S.Nav->SetBounds(0, 150, 60, 30);
  S.V().SetNavigator(S.Nav.get());
  S.V().SetNavigatorRect();
  // Then runs with the navigator already attached, so its change to the view's layers or picture
  // reaches the navigator.
  Then(S.V());
  // The navigator is painted and told of a selection change before its picture and geometry are
  // read.
  S.Nav->PaintNow();
  S.V().NavigatorSelectionChanging(S.Nav.get());
  return HTPicture(S.Nav->GetLKBitmap()) + " " + HTGeometry(*S.Nav);
}

// The roads the held worker met on main: rows that crashed or differed
// there. Each row's name says its road.
const std::vector<THTSingleRow>& HTNavigatorAndHandlerRows() {
  using S = THTSingle;
  // Each row is made with Shown true, so the view has a window for the navigator and the events.
  static const std::vector<THTSingleRow> rows = {
      {"navigator given during the load", htWaits, false,
       [](S& s) { return HTWithNavigator(s, [](TLumerakView&) {}); }, true},
      {"navigator after LayersRemove of the current layer", htWaits, true,
       [](S& s) { return HTWithNavigator(s, [](TLumerakView& v) { v.LayersRemove(v.GetLayersCurrent()); }); },
       true},
      {"navigator after LayersClear", htWaits, true,
       [](S& s) { return HTWithNavigator(s, [](TLumerakView& v) { v.LayersClear(); }); }, true},
      {"navigator after SetExternalBitmap", htWaits, false,
       [](S& s) { return HTWithNavigator(s, [&s](TLumerakView& v) { v.SetExternalBitmap(&s.Outside); }); }, true},
      {"navigator after a layers file", htWaits, true,
       [](S& s) {
         return HTWithNavigator(s, [](TLumerakView& v) {
           TMemoryStream m;
           v.LayersSaveToStream(&m, 0);
           m.SetPosition(0);
           v.LayersLoadFromStream(&m);
         });
       },
       true},
      {"SetExternalBitmap(nil) after an outside bitmap, then the processing component's Negative", htWaits, false,
       [](S& s) {
         // An outside bitmap is set and removed again, then Negative runs through the processing
         // component. The result is Outside's picture, so any write Negative makes into it shows.
         s.V().SetExternalBitmap(&s.Outside);
         s.V().SetExternalBitmap(nullptr);
         s.Proc.Negative();
         return HTPicture(&s.Outside);
       },
       true},
      {"the loader's CreatePSFile beside its queued load", htWaits, false,
       [](S& s) {
         // The queued load's stream is parked in Kept for its worker, and a PostScript file is
         // then created and closed beside that load.
         s.Kept = HTStreamOf(HTFilesOnce().Small);
         s.Loader.LoadFromStream(s.Kept.get());
         s.Loader.CreatePSFile(HTFilesOnce().Dir.File("queued.ps"));
         s.Loader.ClosePSFile();
         return std::string();
       },
       true},
      {"the loader's CreatePDFFile beside its queued load", htWaits, false,
       [](S& s) {
         s.Kept = HTStreamOf(HTFilesOnce().Small);
         s.Loader.LoadFromStream(s.Kept.get());
         s.Loader.CreatePDFFile(HTFilesOnce().Dir.File("queued.pdf"));
         s.Loader.ClosePDFFile();
         return std::string();
       },
       true},
      {"the loader's CloseAVIFile under its queued LoadFromAVI", htWaits, false,
       [](S& s) {
         const String file = HTFilesOnce().Dir.File("queued.avi");
         {
           // A separate component writes a two-frame AVI of 16x12 noise and closes it. Its scope
           // ends before the loader opens the file.
           TLumerakIO maker;
           heldkit::Noise(*maker.GetLKBitmap(), 16, 12, 108);
           maker.CreateAVIFile(file, 5, "DIB ");
           maker.SaveToAVI();
           maker.SaveToAVI();
           maker.CloseAVIFile();
         }
         // The frame count OpenAVIFile reports is the result. Frame 1 is loaded, the file closed,
         // and a new AVI created and closed.
         const Integer frames = s.Loader.OpenAVIFile(file);
         s.Loader.LoadFromAVI(1);
         s.Loader.CloseAVIFile();
         s.Loader.CreateAVIFile(HTFilesOnce().Dir.File("queued2.avi"), 5, "DIB ");
         s.Loader.CloseAVIFile();
         return std::to_string(frames);
       },
       true},
      {"the view leaves its owner while the loader reads it", htWaits, false,
       [](S& s) {
         // A program's form owns its view and its components alike: the
         // view leaving it is news to the loader.
         TComponent owner;
         // The loader and the view join a common owner and leave it again, view first, while the
         // loader is attached to that view. Whether the loader is still attached is the result.
         owner.InsertComponent(&s.Loader);
         owner.InsertComponent(s.View.get());
         owner.RemoveComponent(s.View.get());
         owner.RemoveComponent(&s.Loader);
         return std::string(s.Loader.GetAttachedLumerak() != nullptr ? "attached" : "left");
       },
       true},
      {"handler: a finish handler that starts the next load, then LayersRemove of the current layer", htWaits, true,
       [](S& s) { return s.V().LayersRemove(s.V().GetLayersCurrent()), std::string(); }, true,
       [](S& s) {
         // The finish handler starts a load of the 11x7 PNG. The pattern requires that picture as
         // the one remaining layer in both orders.
         s.Kept = HTStreamOf(HTFilesOnce().Small);
         s.Loader.LoadFromStream(s.Kept.get());
       },
       "then .* picture 11x7/\\S+ layers 1/0 layer 11x7/"},
      {"handler: a finish handler that starts the next load, then LayersClear", htWaits, true,
       [](S& s) { return s.V().LayersClear(), std::string(); }, true,
       [](S& s) {
         // As in the row above, the handler's 11x7 load must end as the single layer after
         // LayersClear.
         s.Kept = HTStreamOf(HTFilesOnce().Small);
         s.Loader.LoadFromStream(s.Kept.get());
       },
       "then .* picture 11x7/\\S+ layers 1/0 layer 11x7/"},
      {"handler: a finish handler that starts the next load, then SetExternalBitmap", htWaits, false,
       [](S& s) {
         // The pattern requires the call to give Outside's 13x9 picture, and the view to end on
         // the handler's 11x7 load with a single layer.
         s.V().SetExternalBitmap(&s.Outside);
         const std::string shown = HTPicture(s.V().GetLKBitmap());
         s.V().SetExternalBitmap(nullptr);
         return shown;
       },
       true,
       [](S& s) {
         s.Kept = HTStreamOf(HTFilesOnce().Small);
         s.Loader.LoadFromStream(s.Kept.get());
       },
       "^gave 13x9/\\S+ then .* picture 11x7/\\S+ layers 1/0 "},
      {"handler: a finish handler that starts the next load, then SetLegacyBitmap", htWaits, false,
       [](S& s) {
         // The pattern requires the call to give 256x256, the held load's picture, so
         // SetLegacyBitmap must follow the load. The view must then end on the handler's 11x7
         // load.
         s.V().SetLegacyBitmap(!s.V().GetLegacyBitmap());
         return HTPicture(s.V().GetLKBitmap());
       },
       true,
       [](S& s) {
         s.Kept = HTStreamOf(HTFilesOnce().Small);
         s.Loader.LoadFromStream(s.Kept.get());
       },
       "^gave 256x256/\\S+ then .* picture 11x7/\\S+ layers 1/0 "},
      {"handler: a finish handler that clears the layers, then LayersRemove(1)", htWaits, true,
       [](S& s) { return s.V().LayersRemove(1), std::to_string(s.V().GetLayersCount()); }, true,
       [](S& s) { s.V().LayersClear(); },
       "^gave 1 then .* picture 24x16/\\S+ layers 1/0 "},
      {"handler: a finish handler that clears the layers, then LayersMove(1, 0)", htWaits, true,
       [](S& s) { return s.V().LayersMove(1, 0), std::to_string(s.V().GetLayersCount()); }, true,
       [](S& s) { s.V().LayersClear(); },
       "^gave 2 then .* picture 256x256/\\S+ layers 1/0 "},
      {"handler: a finish handler that clears the layers, then LayersMerge(0, 1)", htWaits, true,
       [](S& s) { return s.V().LayersMerge(0, 1, true), std::to_string(s.V().GetLayersCount()); }, true,
       [](S& s) { s.V().LayersClear(); },
       "^gave 1 then .* picture 256x256/\\S+ layers 1/0 "},
      {"handler: a finish handler that changes the resolution", htWaits, false,
       [](S& s) { return s.V().ChangeResolution(150, rfNone), std::string(); }, true,
       [](S& s) { s.V().ChangeResolution(300, rfNone); },
       "picture 256x256/\\S+ layers 1/0 .* dpi 300x300 "},
      {"handler: OnDrawBackground that adds and removes layers", htSameEnd, true,
       [](S& s) {
         // The handler stays: a paint the held worker made the view owe
         // fires it once the worker has ended.
         auto done = std::make_shared<bool>(false);
         // done is shared by every copy of the handler, so the layer change happens once. The
         // handler stays installed after the row, unlike the box and grip handlers below.
         s.V().OnDrawBackground = [&s, done](TObject*, TCanvas*, TRect, bool&) {
           if (*done) return;
           *done = true;
           // The layer under the background goes: the render must not
           // draw it after the handler.
           s.V().LayersAdd();
           s.V().LayersRemove(0);
         };
         // The pattern then requires two layers, the second current, both 256x256.
         s.V().PaintNow();
         return std::string();
       },
       true, nullptr, "layers 2/1 layer 256x256/\\S+ layer 256x256/"},
      {"handler: OnDrawLayerBox that clears the layers", htSameEnd, true,
       [](S& s) {
         // done limits LayersClear to the first layer-box draw. SetLayersDrawBox(true) is set
         // before PaintNow, and the handler is removed after the paint.
         auto done = std::make_shared<bool>(false);
         s.V().OnDrawLayerBox = [&s, done](TObject*, TBitmap*, TLKLayer*) {
           if (*done) return;
           *done = true;
           s.V().LayersClear();
         };
         s.V().SetLayersDrawBox(true);
         s.V().PaintNow();
         s.V().OnDrawLayerBox = nullptr;
         return std::string();
       },
       true},
      {"handler: OnDrawLayerGrip that removes a layer", htSameEnd, true,
       [](S& s) {
         auto done = std::make_shared<bool>(false);
         // LayersRemove(1) runs only in the first grip draw, while two layers still exist, so
         // index 1 names a layer then.
         s.V().OnDrawLayerGrip = [&s, done](TObject*, TBitmap*, TLKLayer*, Integer, TRect) {
           if (*done) return;
           *done = true;
           s.V().LayersRemove(1);
         };
         s.V().SetLayersDrawBox(true);
         s.V().PaintNow();
         s.V().OnDrawLayerGrip = nullptr;
         return std::string();
       },
       true},
  };
  return rows;
}
// ---------------------------------------------------------------------------
// One call per row: what a call gave, in a few characters.
template <typename T>
std::string HTShow(const T& V) {
  // bool is tested before the other arithmetic types, so true prints as "true", not "1". Numbers
  // and enums go through to_string, then strings, bitmap pointers as their picture, other pointers
  // as "object" or "none", and any other type as "value".
  if constexpr (std::is_same_v<T, bool>)
    return V ? "true" : "false";
  else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
    return std::to_string(V);
  else if constexpr (std::is_convertible_v<T, std::string>)
    return std::string(V);
  else if constexpr (std::is_convertible_v<T, TLKBitmap*>)
    return HTPicture(V);
  else if constexpr (std::is_pointer_v<T>)
    return V != nullptr ? "object" : "none";
  else
    return "value";
}

// Calls Call exactly once. A void call gives "", and any other result goes through HTShow, so a
// row's expression may be any call whatever it returns.
template <typename F>
std::string HTGave(F&& Call) {
  if constexpr (std::is_void_v<decltype(Call())>) {
    Call();
    return std::string();
  } else {
    return HTShow(Call());
  }
}

// A row of one call (the macro's last argument) on the single-image scene s (p: its processing
// component, o: the second I/O component on the view, l: the loader).
#define HT_SINGLE(NAME, EXPECT, ...)                              \
  {                                                                \
    NAME, EXPECT, false, [](THTSingle& s) {                        \
      [[maybe_unused]] TLumerakProc& p = s.Proc;                   \
      [[maybe_unused]] TLumerakIO& o = s.Other;                    \
      [[maybe_unused]] TLumerakIO& l = s.Loader;                   \
      [[maybe_unused]] TLumerakView& v = s.V();                    \
      [[maybe_unused]] const THTFiles& f = HTFilesOnce();          \
      return HTGave([&] { return __VA_ARGS__; });                  \
    }                                                              \
  }

// Fixed colours shared by the processing rows' colour arguments.
const TRGB kHTGrey{128, 128, 128}, kHTBlack{0, 0, 0}, kHTWhite{255, 255, 255};

// Every processing call on the view's picture.
const std::vector<THTSingleRow>& HTProcCallRows() {
  // Each row calls one processing method, or the few its name lists, on p, the component attached
  // to the view being loaded. Most rows must wait for the worker.
  static const std::vector<THTSingleRow> rows = {
      HT_SINGLE("processing AutoCrop", htWaits, p.AutoCrop(10, kHTBlack)),
      HT_SINGLE("processing Fill", htWaits, p.Fill(kHTGrey)),
      HT_SINGLE("processing PaintMark", htWaits, p.PaintMark(4, kHTWhite)),
      HT_SINGLE("processing PaintPenMarker", htWaits, p.PaintPenMarker(5, 5, 6, clRed, clBlack, 50)),
      HT_SINGLE("processing MakeTile", htWaits, p.MakeTile(2, 2)),
      HT_SINGLE("processing Clear", htWaits, p.Clear()),
      HT_SINGLE("processing ResampleTo", htWaits,
                [&] { TLKBitmap t; p.ResampleTo(&t, 20, 20, rfTriangle); return HTPicture(&t); }()),
      HT_SINGLE("processing GetHistogram", htWaits,
                [&] { auto h = std::make_unique<THistogram>(); p.GetHistogram(h.get()); return HTHash(h.get(), sizeof *h); }()),
      HT_SINGLE("processing GetDominantColor", htWaits, [&] { TRGB c{}; return p.GetDominantColor(c) + c.r; }()),
      HT_SINGLE("processing CalcDensityHistogram", htWaits,
                [&] { std::vector<Integer> vv(1024), hh(1024); p.CalcDensityHistogram(vv.data(), hh.data(), 0, 0);
                      // Both 1024-entry arrays are filled by the call. Only the first is hashed,
                      // over its whole byte size.
                      return HTHash(vv.data(), vv.size() * sizeof(Integer)); }()),
      HT_SINGLE("processing Contrast", htWaits, p.Contrast(30)),
      HT_SINGLE("processing IntensityRGBall", htWaits, p.IntensityRGBall(10, 20, 30)),
      HT_SINGLE("processing Threshold", htWaits, p.Threshold(kHTGrey, kHTWhite, kHTBlack, kHTWhite)),
      HT_SINGLE("processing Threshold2", htWaits, p.Threshold2(50, 200, true, true, true)),
      HT_SINGLE("processing HistEqualize", htWaits, p.HistEqualize(kHTBlack, kHTWhite)),
      HT_SINGLE("processing HistAutoEqualize", htWaits, p.HistAutoEqualize()),
      HT_SINGLE("processing WhiteBalance_coef", htWaits, p.WhiteBalance_coef(1.1, 1.0, 0.9)),
      HT_SINGLE("processing WhiteBalance_GrayWorld", htWaits, p.WhiteBalance_GrayWorld()),
      HT_SINGLE("processing WhiteBalance_WhiteAt", htWaits, p.WhiteBalance_WhiteAt(3, 3)),
      HT_SINGLE("processing WhiteBalance_AutoWhite", htWaits, p.WhiteBalance_AutoWhite()),
      HT_SINGLE("processing AdjustGainOffset", htWaits, p.AdjustGainOffset()),
      HT_SINGLE("processing CastColor", htWaits, p.CastColor(3, 3, kHTWhite, 30)),
      HT_SINGLE("processing CastAlpha", htWaits, p.CastAlpha(3, 3, 100, 30)),
      HT_SINGLE("processing Colorize", htWaits, p.Colorize(100, 50, 1.0)),
      HT_SINGLE("processing AutoEnhance1", htWaits, p.AutoEnhance1(100, 5, 0.5, 1)),
      HT_SINGLE("processing AutoEnhance2", htWaits, p.AutoEnhance2(3, 1, 1.0, 16, false)),
      HT_SINGLE("processing CastColorRange", htWaits, p.CastColorRange(kHTBlack, kHTGrey, kHTWhite)),
      HT_SINGLE("processing SetTransparentColors", htWaits, p.SetTransparentColors(kHTBlack, kHTGrey, 10)),
      HT_SINGLE("processing MergeLKBitmap", htWaits, p.MergeLKBitmap(&s.Outside, 50)),
      HT_SINGLE("processing Merge", htWaits, [&] { TBitmap b(13, 9, pf24bit); p.Merge(&b, 50); }()),
      HT_SINGLE("processing GetRGBChannel", htWaits, [&] { std::unique_ptr<TLKBitmap> c(p.GetRGBChannel(0)); return HTPicture(c.get()); }()),
      HT_SINGLE("processing GetHSVChannel", htWaits, [&] { std::unique_ptr<TLKBitmap> c(p.GetHSVChannel(0)); return HTPicture(c.get()); }()),
      HT_SINGLE("processing GetRGBChannelAll", htWaits,
                [&] { TLKBitmap r, g, b; p.GetRGBChannelAll(&r, &g, &b); return HTPicture(&r) + HTPicture(&b); }()),
      HT_SINGLE("processing GetHSVChannelAll", htWaits,
                [&] { TLKBitmap h, sa, va; p.GetHSVChannelAll(&h, &sa, &va); return HTPicture(&h) + HTPicture(&va); }()),
      HT_SINGLE("processing AdjustBrightnessContrastSaturation", htWaits, p.AdjustBrightnessContrastSaturation(10, 10, 10)),
      HT_SINGLE("processing Contrast2", htWaits, p.Contrast2(1.2)),
      HT_SINGLE("processing AdjustSaturation", htWaits, p.AdjustSaturation(20)),
      HT_SINGLE("processing AdjustTint", htWaits, p.AdjustTint(20)),
      HT_SINGLE("processing AdjustLumSatHistogram", htWaits, p.AdjustLumSatHistogram(1.1, 0.9)),
      HT_SINGLE("processing DisposeChannels", htWaits, p.DisposeChannels("BGR")),
      HT_SINGLE("processing Intensity", htWaits, p.Intensity(10, 200, 20, false, true, true, true)),
      HT_SINGLE("processing Contrast3", htWaits, p.Contrast3(20, 5, true, true, true)),
      HT_SINGLE("processing ShiftChannel", htWaits, p.ShiftChannel(2, 2, 0, 0)),
      HT_SINGLE("processing ConvertToPalette", htWaits,
                [&] { TRGB pal[2] = {kHTBlack, kHTWhite}; p.ConvertToPalette(2, pal, lkThreshold); }()),
      HT_SINGLE("processing ConvertToBWOrdered", htWaits, p.ConvertToBWOrdered()),
      HT_SINGLE("processing ConvertToBWThreshold", htWaits, p.ConvertToBWThreshold(128)),
      HT_SINGLE("processing ConvertToBW_FloydSteinberg", htWaits, p.ConvertToBW_FloydSteinberg()),
      HT_SINGLE("processing ConvertTo24Bit", htWaits, p.ConvertTo24Bit()),
      HT_SINGLE("processing CalcImagePalette", htWaits,
                [&] { TRGB pal[4] = {}; p.CalcImagePalette(pal, 4); return HTHash(pal, sizeof pal); }()),
      HT_SINGLE("processing BumpMapping", htWaits, p.BumpMapping(0, 0, 30, 30, 0, kHTWhite)),
      HT_SINGLE("processing Lens", htWaits, p.Lens(20, 20, 30, 30, 1.5)),
      HT_SINGLE("processing Wave", htWaits, p.Wave(3, 10, 0, true)),
      HT_SINGLE("processing RoundImage", htWaits, p.RoundImage(10, 10)),
      HT_SINGLE("processing RadialStretch", htWaits, p.RadialStretch(0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1)),
      HT_SINGLE("processing RemoveRedEyes", htWaits, p.RemoveRedEyes()),
      HT_SINGLE("processing AddSoftShadow", htWaits, p.AddSoftShadow(3, 2, 2, true, clBlack)),
      HT_SINGLE("processing AddInnerShadow", htWaits, p.AddInnerShadow(3, 2, 2, clBlack)),
      HT_SINGLE("processing ComputeImageEquality", htWaits,
                [&] { double d[10] = {}; return p.ComputeImageEquality(&s.Outside, d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9]); }()),
      HT_SINGLE("processing WriteHiddenData and ReadHiddenData", htWaits,
                [&] { char b[4] = {1, 2, 3, 4}; p.WriteHiddenData(b, 4); char r[4] = {}; return p.ReadHiddenData(r, 4) + r[2]; }()),
      HT_SINGLE("processing ReadHiddenText", htWaits, p.ReadHiddenText()),
      HT_SINGLE("processing GetHiddenDataSpace", htWaits, p.GetHiddenDataSpace()),
      HT_SINGLE("processing ClearHiddenText", htWaits, p.ClearHiddenText()),
      HT_SINGLE("processing ApplyFilter", htWaits, p.ApplyFilter(TGraphFilter{{0, 1, 0, 1, 4, 1, 0, 1, 0}, 8})),
      HT_SINGLE("processing ApplyFilterPreset", htWaits, p.ApplyFilterPreset(1)),
      HT_SINGLE("processing HSLvar", htWaits, p.HSLvar(10, 10, 10)),
      HT_SINGLE("processing HSVvar", htWaits, p.HSVvar(10, 10, 10)),
      HT_SINGLE("processing Blur", htWaits, p.Blur(1.5)),
      HT_SINGLE("processing Sharpen", htWaits, p.Sharpen(10, 4)),
      HT_SINGLE("processing AutoSharp", htWaits, p.AutoSharp(10, 0.5)),
      HT_SINGLE("processing MedianFilter", htWaits, p.MedianFilter(3, 3, 0, 0, 0, 0, mfMedianFilter)),
      HT_SINGLE("processing WallisFilter", htWaits, p.WallisFilter(10, 10, 128, 50, 2, 1, 50, false)),
      HT_SINGLE("processing Maximum", htWaits, p.Maximum(3)),
      HT_SINGLE("processing Minimum", htWaits, p.Minimum(3)),
      HT_SINGLE("processing Opening", htWaits, p.Opening(3)),
      HT_SINGLE("processing Closing", htWaits, p.Closing(3)),
      HT_SINGLE("processing FTCreateImage, FTConvertFrom, FTDisplayFrom", htWaits,
                [&] { std::unique_ptr<TLKFtImage> ft(p.FTCreateImage(lkitGrayscale, -1, -1));
                      // The transform image is owned by ft and freed at the end of the lambda,
                      // after it has been displayed and converted back.
                      p.FTDisplayFrom(ft.get()); p.FTConvertFrom(ft.get()); }()),
      HT_SINGLE("processing EdgeDetect_ShenCastan", htWaits, p.EdgeDetect_ShenCastan(0.9, 0.9, 7, 0, true)),
      HT_SINGLE("processing SkewDetection", htWaits, p.SkewDetection(100, 10, 1, false)),
      HT_SINGLE("processing SkewDetectionFine", htWaits, p.SkewDetectionFine(-2, 1, 4, false)),
      HT_SINGLE("processing CalcOrientation", htWaits, p.CalcOrientation()),
      HT_SINGLE("processing RemoveIsolatedPixels", htWaits, p.RemoveIsolatedPixels(0, 2)),
      HT_SINGLE("processing RemoveNoise", htWaits, p.RemoveNoise(1, false)),
      HT_SINGLE("processing CheckFormat", htWaits, p.CheckFormat(TLKPixelFormatSet{lk24RGB})),
      HT_SINGLE("processing MakeConsistentBitmap", htWaits, p.MakeConsistentBitmap(TLKPixelFormatSet{lk24RGB})),
      HT_SINGLE("processing GetReSel", htWaits,
                [&] { Integer a, b, c, d, n; TPoint* poly; TLKMask* m; return p.GetReSel(a, b, c, d, poly, n, m) + c + d; }()),
      HT_SINGLE("processing BeginImageProcessing and EndImageProcessing", htWaits,
                [&] { Integer a, b, c, d; TLKBitmap* bm = nullptr; TLKMask* m = nullptr;
                      // EndImageProcessing runs only when BeginImageProcessing returned true,
                      // pairing each begin with its end.
                      if (p.BeginImageProcessing(TLKPixelFormatSet{lk24RGB}, a, b, c, d, "x", bm, m)) p.EndImageProcessing(bm, m);
                      return c + d; }()),
      HT_SINGLE("processing BeginImageAnalysis and EndImageAnalysis", htWaits,
                [&] { Integer a, b, c, d; TLKBitmap* bm = nullptr; TLKMask* m = nullptr;
                      // Likewise, EndImageAnalysis runs only after a successful
                      // BeginImageAnalysis.
                      if (p.BeginImageAnalysis(TLKPixelFormatSet{lk24RGB}, a, b, c, d, bm, m)) p.EndImageAnalysis(bm);
                      return c + d; }()),
      HT_SINGLE("processing RunImageProcessing", htWaits,
                p.RunImageProcessing(TLKPixelFormatSet{lk24RGB}, "x", [](TLKBitmap*, Integer, Integer, Integer, Integer) {})),
      HT_SINGLE("processing RunImageAnalysis", htWaits,
                p.RunImageAnalysis(TLKPixelFormatSet{lk24RGB}, [](TLKBitmap*, Integer, Integer, Integer, Integer) {})),
      HT_SINGLE("processing RunWholeImage", htWaits,
                p.RunWholeImage(TLKPixelFormatSet{lk24RGB}, "x", [](TLKBitmap* b) { b->Fill(0); })),
      HT_SINGLE("processing Update", htSameEnd, p.Update()),
      HT_SINGLE("processing DoFinishWork", htSameEnd, p.DoFinishWork()),
      HT_SINGLE("processing undo list: SaveRedo, SaveRedoCaptioned, Redo, RedoAt, UndoAt, UndoRect", htWaits,
                [&] { p.SaveUndo(lkuImage); p.SaveRedo(lkuImage); p.SaveRedoCaptioned("r", lkuImage); p.Redo();
                      // Undo and redo snapshots are interleaved with a redo, index-0 undo and
                      // redo, and a rectangular undo. The undo count left at the end is the
                      // result.
                      p.SaveUndo(lkuImage); p.UndoAt(0); p.SaveRedo(lkuImage); p.RedoAt(0); p.SaveUndo(lkuImage);
                      p.UndoRect(0, 0, 10, 10); return p.GetUndoCount(); }()),
      HT_SINGLE("processing undo list: UndoPeekAt, RedoPeekAt, ClearUndo, ClearRedo, ClearUndoAt, ClearAllUndo, ClearAllRedo, GetUndoCaptions, GetRedoCaptions, SetUndoCaptions, SetUndoLimit, GetCanUndo, GetCanRedo, GetRedoCount",
                htWaits,
                [&] { p.SaveUndoCaptioned("a", lkuImage); p.SaveUndoCaptioned("b", lkuImage); p.SaveRedo(lkuImage);
                      // Peeks and captions at index 0 are read before the lists are cleared. The
                      // flags and the redo count after clearing follow them.
                      std::string out = std::to_string(p.UndoPeekAt(0)) + std::to_string(p.RedoPeekAt(0)) +
                                        p.GetUndoCaptions(0) + p.GetRedoCaptions(0);
                      p.SetUndoCaptions(0, "c"); p.SetUndoLimit(5); p.ClearUndoAt(0); p.ClearUndo(); p.ClearRedo();
                      p.ClearAllUndo(); p.ClearAllRedo();
                      return out + std::to_string(p.GetCanUndo()) + std::to_string(p.GetCanRedo()) +
                             std::to_string(p.GetRedoCount()); }()),
      HT_SINGLE("processing clipboard: CopyToClipboard, PasteFromClipboard, PointPasteFromClip", htWaits,
                [&] { p.CopyToClipboard(false); p.PasteFromClipboard(); p.PointPasteFromClip(3, 3, false); }()),
      HT_SINGLE("processing selection clipboard: SelCopyToClip, SelPasteFromClip, SelPasteFromClipStretch, SelCutToClip, ClearSel",
                htWaits,
                [&] { v.SetSelectionBase(lksbBitmap); v.Select(2, 2, 30, 30, lkspReplace); p.SelCopyToClip(false);
                      // A bitmap selection from 2,2 to 30,30 is set first, so the selection
                      // clipboard calls have a region to copy, paste and cut.
                      p.SelPasteFromClip(false); p.SelPasteFromClipStretch(false); p.SelCutToClip(false); p.ClearSel(); }()),
      HT_SINGLE("processing attachments: SetAttachedLKBitmap, SetLKBitmap, SetAttachedBitmap, SetTImage, GetAttachedTImage, OnBitmapChange",
                htSameEnd,
                [&] { TLumerakProc q; q.SetAttachedLKBitmap(&s.Outside); q.SetLKBitmap(&s.Outside); TBitmap b(4, 4, pf24bit);
                      // q is a separate local component. p, the row's own component, is also
                      // pointed at Outside, so its attached picture is Outside from then on.
                      q.SetAttachedBitmap(&b); q.SetTImage(nullptr); q.OnBitmapChange(nullptr, false);
                      p.SetAttachedLKBitmap(&s.Outside); p.OnBitmapChange(nullptr, false);
                      return HTPicture(p.GetAttachedLKBitmap()) + std::to_string(q.GetAttachedTImage() != nullptr); }()),
      HT_SINGLE("processing settings: SetPreviewFont, SetReBackground, GetReBackground, GetDialogParams, SetPreviewDialogFactory, GetPreviewFont",
                htSameEnd,
                [&] { p.SetPreviewFont(nullptr); p.SetReBackground(clRed); p.SetPreviewDialogFactory(nullptr);
                      // The result joins the background colour with whether a dialog record and a
                      // preview font exist.
                      return std::to_string(p.GetReBackground()) + std::to_string(p.GetDialogParams() != nullptr) +
                             std::to_string(p.GetPreviewFont() != nullptr); }()),
      HT_SINGLE("processing ReportRowProgress", htSameEnd,
                [&] { TLumerakProc::ReportRowProgress(nullptr, nullptr, 1, 0, 1.0); }()),
      HT_SINGLE("processing destroyed and made (~TLumerakProc, TLumerakProc)", htSameEnd,
                [&] { auto q = std::make_unique<TLumerakProc>(); q->SetAttachedLumerak(&v); q.reset(); }()),
  };
  return rows;
}
// A save by the second component into a stream and its read back, in one
// format: the read goes into the view the held worker loads into.
#define HT_STREAM_FORMAT(F)                                                                               \
  HT_SINGLE("second SaveToStream" #F " and LoadFromStream" #F, htWaits,                                   \
            [&] { TMemoryStream m; o.SaveToStream##F(&m); m.SetPosition(0); o.LoadFromStream##F(&m); \
                  return HTStreamHash(m); }())
// A file round trip per format: the second component writes second.<F> in the shared folder and
// reads it back. The file's bytes are hashed, and each run overwrites the previous run's file.
#define HT_FILE_FORMAT(F)                                                                                 \
  HT_SINGLE("second SaveToFile" #F " and LoadFromFile" #F, htWaits,                                       \
            [&] { const String file = f.Dir.File("second." #F); o.SaveToFile##F(file); o.LoadFromFile##F(file); \
                  const std::string bytes = iokit::ReadAll(file); return HTHash(bytes.data(), bytes.size()); }())
// The synchronous saver and loader of one format, on a stream rewound between them. The result is
// the stream's fingerprint.
#define HT_SYNC_FORMAT(F)                                                                                 \
  HT_SINGLE("second SyncSaveToStream" #F " and SyncLoadFromStream" #F, htWaits,                           \
            [&] { TMemoryStream m; o.SyncSaveToStream##F(&m); m.SetPosition(0); o.SyncLoadFromStream##F(&m); \
                  return HTStreamHash(m); }())

// Every load, save, page, document, media, print and attachment call of a
// second I/O component on the view.
const std::vector<THTSingleRow>& HTIOCallRows() {
  // The macros make one row per format. Each name spells out both methods, so the coverage test
  // counts them.
  static const std::vector<THTSingleRow> rows = {
      HT_STREAM_FORMAT(BMP), HT_STREAM_FORMAT(PNG), HT_STREAM_FORMAT(TGA), HT_STREAM_FORMAT(ICO),
      HT_STREAM_FORMAT(PXM), HT_STREAM_FORMAT(WBMP), HT_STREAM_FORMAT(PCX), HT_STREAM_FORMAT(DCX),
      HT_STREAM_FORMAT(TIFF), HT_STREAM_FORMAT(GIF), HT_STREAM_FORMAT(Jpeg), HT_STREAM_FORMAT(PSD),
      HT_STREAM_FORMAT(BMPRAW), HT_STREAM_FORMAT(JP2), HT_STREAM_FORMAT(J2K),
      HT_FILE_FORMAT(BMP), HT_FILE_FORMAT(PNG), HT_FILE_FORMAT(TGA), HT_FILE_FORMAT(ICO),
      HT_FILE_FORMAT(PXM), HT_FILE_FORMAT(WBMP), HT_FILE_FORMAT(PCX), HT_FILE_FORMAT(DCX),
      HT_FILE_FORMAT(TIFF), HT_FILE_FORMAT(GIF), HT_FILE_FORMAT(Jpeg), HT_FILE_FORMAT(PSD),
      HT_FILE_FORMAT(BMPRAW), HT_FILE_FORMAT(JP2), HT_FILE_FORMAT(J2K),
      HT_SYNC_FORMAT(BMP), HT_SYNC_FORMAT(BMPRAW), HT_SYNC_FORMAT(PSD), HT_SYNC_FORMAT(DCX),
      HT_SINGLE("second SyncLoadFromStreamTIFF, SyncLoadFromStreamGIF, SyncLoadFromStreamPCX", htWaits,
                [&] { TMemoryStream t, g, x; o.SaveToStreamTIFF(&t); o.SaveToStreamGIF(&g); o.SaveToStreamPCX(&x);
                      // The streams are rewound only after all three saves, so each load reads
                      // from the start.
                      t.SetPosition(0); g.SetPosition(0); x.SetPosition(0);
                      // TIFF and GIF results print as numbers. The comma operator discards the PCX
                      // load's result and a dot is appended in its place.
                      return std::to_string(o.SyncLoadFromStreamTIFF(&t, false)) +
                             std::to_string(o.SyncLoadFromStreamGIF(&g)) + (o.SyncLoadFromStreamPCX(&x, false), "."); }()),
      HT_SINGLE("second SyncSaveToStreamPS, SyncSaveToStreamPDF", htWaits,
                [&] { TMemoryStream a, b; o.SyncSaveToStreamPS(&a); o.SyncSaveToStreamPDF(&b);
                      // Only whether each stream received bytes is compared.
                      return std::to_string(a.GetSize() > 0) + std::to_string(b.GetSize() > 0); }()),
      HT_SINGLE("second SaveToStreamPS, SaveToStreamPDF, SaveToFilePS, SaveToFilePDF", htWaits,
                [&] { TMemoryStream a, b; o.SaveToStreamPS(&a); o.SaveToStreamPDF(&b); o.SaveToFilePS(f.Dir.File("s.ps"));
                      // The PS and PDF files go to the shared folder. Only the two streams'
                      // non-emptiness is compared.
                      o.SaveToFilePDF(f.Dir.File("s.pdf")); return std::to_string(a.GetSize() > 0) + std::to_string(b.GetSize() > 0); }()),
      HT_SINGLE("second LoadFromStreamJ2000 and SaveToStreamJ2000", htWaits,
                [&] { TMemoryStream m; o.SaveToStreamJ2000(&m, 1); m.SetPosition(0); o.LoadFromStreamJ2000(&m); return HTStreamHash(m); }()),
      HT_SINGLE("second LoadFromStreamCUR and LoadFromFileCUR", htWaits,
                [&] { TMemoryStream m; o.SaveToStreamICO(&m); m.SetPosition(0); o.LoadFromStreamCUR(&m);
                      // The ICO stream is read as a cursor. LoadFromFileCUR is given none.cur,
                      // which nothing here creates.
                      o.LoadFromFileCUR(f.Dir.File("none.cur")); }()),
      HT_SINGLE("second LoadFromStreamRAW, SyncLoadFromStreamRAW, LoadFromFileRAW, LoadJpegFromFileCRW", htWaits,
                [&] { o.LoadFromStreamRAW(HTStreamOf(f.Small).get()); o.SyncLoadFromStreamRAW(HTStreamOf(f.Small).get());
                      // The RAW loaders are handed the small PNG and the JPEG file.
                      o.LoadFromFileRAW(f.JpegFile); o.LoadJpegFromFileCRW(f.JpegFile); }()),
      HT_SINGLE("second LoadFromFile, LoadFromFileFormat, LoadFromFileAuto, SaveToFile", htWaits,
                [&] { const String file = f.Dir.File("second-any.png"); o.SaveToFile(file); o.LoadFromFile(file);
                      o.LoadFromFileFormat(file, lkftPNG); o.LoadFromFileAuto(f.JpegFile); }()),
      HT_SINGLE("second LoadFromStreamFormat and LoadFromBuffer", htWaits,
                [&] { o.LoadFromStreamFormat(HTStreamOf(f.Small).get(), lkftPNG);
                      o.LoadFromBuffer(f.Jpeg.data(), Integer(f.Jpeg.size()), lkftJPEG); }()),
      HT_SINGLE("second pages: InsertToFileTIFF, InsertToFileGIF, InsertToFileDCX, InsertToFileFormat, ReplaceFileTIFF, ReplaceFileGIF",
                htWaits,
                [&] { const String t = f.Dir.File("pages.tif"), g = f.Dir.File("pages.gif"), d = f.Dir.File("pages.dcx");
                      // Page files from a previous run are removed first, so each run inserts into
                      // new files.
                      std::remove(t.c_str()); std::remove(g.c_str()); std::remove(d.c_str());
                      std::string out = std::to_string(o.InsertToFileTIFF(t)) + std::to_string(o.InsertToFileGIF(g));
                      o.InsertToFileDCX(d);
                      out += std::to_string(o.InsertToFileFormat(t, lkftTIFF)) + std::to_string(o.ReplaceFileTIFF(t)) +
                             std::to_string(o.ReplaceFileGIF(g));
                      const std::string bytes = iokit::ReadAll(t);
                      return out + HTHash(bytes.data(), bytes.size()); }()),
      HT_SINGLE("second pages into streams: InsertToStreamTIFF, InsertPageToStream", htWaits,
                [&] { TMemoryStream m; const Integer n = o.InsertToStreamTIFF(&m); m.SetPosition(0);
                      // The page count from InsertToStreamTIFF, then InsertPageToStream's result
                      // on the rewound stream and the stream's fingerprint.
                      return std::to_string(n) + std::to_string(o.InsertPageToStream(&m, lkftTIFF)) + HTStreamHash(m); }()),
      HT_SINGLE("second documents: CreateDocumentFile, SaveToDocument, CloseDocumentFile, AbandonDocumentFile", htWaits,
                [&] { o.CreateDocumentFile(f.Dir.File("doc.pdf"), lkftPDF); o.SaveToDocument(lkftPDF); o.CloseDocumentFile(lkftPDF);
                      // One PDF document is written and closed, and a second is created and
                      // abandoned.
                      o.CreateDocumentFile(f.Dir.File("doc2.pdf"), lkftPDF); o.AbandonDocumentFile(lkftPDF); }()),
      HT_SINGLE("second PostScript and PDF files: CreatePSFile, SaveToPS, ClosePSFile, CreatePDFFile, SaveToPDF, ClosePDFFile",
                htWaits,
                [&] { o.CreatePSFile(f.Dir.File("doc.ps")); o.SaveToPS(); o.ClosePSFile();
                      // A PostScript file and a PDF file are each created, given one page and
                      // closed.
                      o.CreatePDFFile(f.Dir.File("doc3.pdf")); o.SaveToPDF(); o.ClosePDFFile(); }()),
      HT_SINGLE("second AVI: CreateAVIFile, SaveToAVI, CloseAVIFile, OpenAVIFile, LoadFromAVI, GetAVIPictureOf, IsOpenAVI, AbandonAVIFile",
                htWaits,
                [&] { const String file = f.Dir.File("clip.avi"); o.CreateAVIFile(file, 5, "DIB "); o.SaveToAVI(); o.SaveToAVI();
                      // The two-frame clip is written and closed before it is opened. WaitThreads
                      // runs before the file is closed, and a second AVI is created and abandoned.
                      o.CloseAVIFile(); const Integer n = o.OpenAVIFile(file); o.LoadFromAVI(1);
                      std::string out = std::to_string(n) + std::to_string(o.GetAVIPictureOf(1)) + std::to_string(o.IsOpenAVI());
                      o.WaitThreads(false); o.CloseAVIFile(); o.CreateAVIFile(f.Dir.File("gone.avi"), 5, "DIB ");
                      o.AbandonAVIFile(); return out; }()),
      HT_SINGLE("second media and video: OpenMediaFile, LoadFromMediaFile, IsOpenMediaFile, CloseMediaFile, OpenVideoFile, LoadFromVideo, GetVideoFrameDelay, GetVideoPictureOf, IsOpenVideo, CloseVideoFile",
                htSameEnd,
                [&] { std::string out = std::to_string(o.OpenMediaFile(f.Dir.File("none.mp4"))); o.LoadFromMediaFile(0);
                      // The media and video files named do not exist in the folder. The open
                      // results and flags are joined in order.
                      out += std::to_string(o.IsOpenMediaFile()); o.CloseMediaFile();
                      out += std::to_string(o.OpenVideoFile(f.Dir.File("none.avi"))); o.LoadFromVideo(0);
                      out += std::to_string(o.GetVideoFrameDelay()) + std::to_string(o.GetVideoPictureOf(0)) +
                             std::to_string(o.IsOpenVideo());
                      o.CloseVideoFile(); return out; }()),
      HT_SINGLE("second LoadFromURL", htWaits, o.LoadFromURL("file:///nonexistent/picture.png")),
      HT_SINGLE("second metafiles: ImportMetafile, ImportMetaFile, MergeMetafile", htWaits,
                [&] { o.ImportMetafile(f.Dir.File("none.wmf"), 20, 20, false); TMetafile meta; o.ImportMetaFile(meta, 20, 20, false);
                      // The metafile calls are given a path nothing here creates and an empty
                      // TMetafile.
                      o.MergeMetafile(f.Dir.File("none.wmf"), 0, 0, 10, 10); }()),
      HT_SINGLE("second printing: PrintImagePos, PrintImageEx, PrintImage, PreviewPrintImage", htWaits,
                [&] { TBitmap page(120, 90, pf24bit); o.PrintImagePos(page.GetCanvas(), 0.1, 0.1, 1, 0.7, 1);
                      // Several print layouts go onto one 120x90 page canvas, whose pixels are the
                      // result. The preview is drawn on a separate 60x40 bitmap.
                      o.PrintImageEx(page.GetCanvas(), 100, 100, 1.2, 0.9, 0.1, 0.1, 0.1, 0.1, lkvpCENTER, lkhpCENTER, lksFITTOPAGE, 0, 0, 1);
                      o.PrintImage(page.GetCanvas(), 0.1, 0.1, 0.1, 0.1, lkvpCENTER, lkhpCENTER, lksFITTOPAGE, 0, 0, 1);
                      TBitmap preview(60, 40, pf24bit); o.PreviewPrintImage(&preview, 60, 40, nullptr, 0.1, 0.1, 0.1, 0.1, lkvpCENTER, lkhpCENTER, lksFITTOPAGE, 0, 0, 1);
                      TLKBitmap seen; seen.CopyFromTBitmap(&page); return HTPicture(&seen); }()),
      HT_SINGLE("second SaveToStream and LoadFromStream of the loader's format", htWaits,
                [&] { TMemoryStream m; o.SaveToStream(&m, lkftPNG); m.SetPosition(0); o.LoadFromStream(&m); return HTStreamHash(m); }()),
      HT_SINGLE("second attachments: SetLKBitmap, SetBitmap, SetAttachedBitmap, SetAttachedLKBitmap, SetTImage, GetBitmap, GetAttachedLKBitmap, GetAttachedTImage, SetAttachedLumerak, GetAttachedLumerak, OnBitmapChange, Notification",
                htSameEnd,
                [&] { TBitmap b(4, 4, pf24bit); std::string out = HTPicture(o.GetAttachedLKBitmap());
                      // The attached picture is recorded first. The component is then pointed at a
                      // 4x4 bitmap, then at Outside, and finally back at the view, so it ends
                      // attached to v.
                      o.GetBitmap(); o.OnBitmapChange(nullptr, false); o.Notification(nullptr, opRemove);
                      o.SetAttachedBitmap(&b); o.SetBitmap(&b); o.SetTImage(nullptr); o.SetLKBitmap(&s.Outside);
                      o.SetAttachedLKBitmap(&s.Outside); o.SetAttachedLumerak(&v);
                      return out + std::to_string(o.GetAttachedTImage() != nullptr) + std::to_string(o.GetAttachedLumerak() != nullptr); }()),
      HT_SINGLE("second MakeConsistentBitmap, Update, GiveViewLayers, CallView", htWaits,
                [&] { const bool made = o.MakeConsistentBitmap(TLKPixelFormatSet{lk24RGB}); o.Update(); TList layers;
                      // CallView's callback copies the view's horizontal DPI into w, which the
                      // result carries.
                      o.GiveViewLayers(layers); Integer w = 0; o.CallView([&w](TLKViewLink& view) { w = view.GetDpiX(); });
                      return std::to_string(made) + std::to_string(w); }()),
      HT_SINGLE("second record facts: GetParamsBitmapSize, GetParamsBitmap, GetParamsView, ParamsDPIXChanged, ParamsDPIYChanged, GetNativePixelFormat, SetNativePixelFormat",
                htWaits,
                [&] { Integer w = 0, h = 0; const bool ok = o.GetParamsBitmapSize(w, h); o.ParamsDPIXChanged(90);
                      // The row's own DPI and native-format changes come after the size is read,
                      // so the size shows the record as found.
                      o.ParamsDPIYChanged(91); o.SetNativePixelFormat(true);
                      return std::to_string(ok) + std::to_string(w) + "x" + std::to_string(h) +
                             HTPicture(o.GetParamsBitmap()) + std::to_string(o.GetParamsView() != nullptr) +
                             std::to_string(o.GetNativePixelFormat()); }()),
      HT_SINGLE("second settings: SetReBackground, GetReBackground, SetDefaultDitherMethod, SetPreviewFont, GetPreviewFont, GetPrintPreviewParams, SetPrintLogFile, GetPrintLogFile",
                htSameEnd,
                [&] { o.SetReBackground(clRed); o.SetDefaultDitherMethod(lkThreshold); o.SetPreviewFont(nullptr);
                      // GetPrintLogFile is static, so its text is the process-wide setting.
                      return std::to_string(o.GetReBackground()) + std::to_string(o.GetPreviewFont() != nullptr) +
                             std::to_string(o.GetPrintPreviewParams() != nullptr) + TLumerakIO::GetPrintLogFile(); }()),
      HT_SINGLE("second abort and worker handshake: SetAborted, SetAbortedWith, SetAbortedByException, GetAbortNote, GetAbortedFlag, DoIntProgress, DoFinishWork, GetAsyncGate, IsInsideAsyncThreads, GetAsyncRunning, WaitThreads",
                htSameEnd,
                [&] { o.SetAborted(true); o.SetAborted(false); o.SetAbortedWith("x"); o.SetAborted(false);
                      // Every abort call is followed by SetAborted(false), so the second component
                      // ends not aborted.
                      o.SetAbortedByException(nullptr); o.SetAborted(false); o.DoIntProgress(nullptr, 5); o.DoFinishWork();
                      o.WaitThreads(false);
                      // The abort note, flag and worker-gate facts are joined as 0s and 1s.
                      return std::to_string(o.GetAbortNote() != nullptr) + std::to_string(o.GetAbortedFlag()->load()) +
                             std::to_string(o.GetAsyncGate()) + std::to_string(o.IsInsideAsyncThreads()) +
                             std::to_string(o.GetAsyncRunning()); }()),
      HT_SINGLE("second capture and acquisition hooks: CaptureFromScreen, DoAcquireBitmap, TWMultiCallBack, TWCloseCallBack, WiaOnProgress, GetTWainParams, GetWIAParams, GetDShowParams, IsAcquireOpen",
                htWaits,
                [&] { o.CaptureFromScreen(lkcsScreen, -1); bool handled = false; TLKBitmap b; heldkit::Noise(b, 5, 5, 9);
                      // A screen capture, then a 5x5 picture offered through the acquisition hooks
                      // as if acquired.
                      o.DoAcquireBitmap(&b, handled); TObject* params = nullptr; o.TWMultiCallBack(&b, params);
                      o.TWCloseCallBack();
                      return std::to_string(o.WiaOnProgress(10)) + std::to_string(o.GetTWainParams() != nullptr) +
                             std::to_string(o.GetWIAParams() != nullptr) + std::to_string(o.GetDShowParams() != nullptr) +
                             std::to_string(o.IsAcquireOpen()); }()),
      HT_SINGLE("second destroyed and made (~TLumerakIO, TLumerakIO)", htWaits,
                [&] { auto q = std::make_unique<TLumerakIO>(); q->SetAttachedLumerak(&v); TMemoryStream m;
                      // A component is made, attached to v, saves BMP and is destroyed, all inside
                      // the call. The saved stream's fingerprint is the result.
                      q->SaveToStreamBMP(&m); q.reset(); return HTStreamHash(m); }()),
  };
  return rows;
}

// The scanner backends the acquisition rows find: the test configuration's
// (none), not the machine's.
// SANE's test scanner for the acquisition rows; the scan options form it
// brings up is scripted to cancel, so that no row waits for a user.
struct THTTestScanners {
  // setenv's last argument 0 keeps a SANE_CONFIG_DIR that is already set. Otherwise the folder
  // under the tests' directory is used.
  THTTestScanners() {
    setenv("SANE_CONFIG_DIR", LUMERAK_TESTS_DIR "/acquisition/sane", 0);
    // Modal forms are scripted while this object lives. The destructor switches that off, so later
    // rows see ordinary modals.
    TestHooks::SetModalScripted(true);
  }
  ~THTTestScanners() { TestHooks::SetModalScripted(false); }
  // Not copyable, so only the one object that switched scripting on switches it off.
  THTTestScanners(const THTTestScanners&) = delete;
  THTTestScanners& operator=(const THTTestScanners&) = delete;
};

// The dialogs and acquisition of a second component on the view, and of
// the thumbnail view's multi-image component.
const std::vector<THTSingleRow>& HTIODialogRows() {
  static const std::vector<THTSingleRow> rows = {
      HT_SINGLE("second dialogs: ExecuteOpenDialog, ExecuteSaveDialog, DoPrintPreviewDialog", htWaits,
                HTWithOptionsForm([&] {
                  // Open and save dialogs are called with empty arguments. The installed factory
                  // makes neither dialog.
                  o.ExecuteOpenDialog("", "", false, 0, "");
                  o.ExecuteSaveDialog("", "", false, 0, "");
                  return o.DoPrintPreviewDialog(lkdtDialog, "held", false, "");
                })),
      HT_SINGLE("second acquisition: Acquire, SelectAcquireSource, AcquireOpen, AcquireClose", htWaits,
                [&] { const THTTestScanners scanners; const bool a = o.Acquire(lkaTWain); const bool b = o.SelectAcquireSource(lkaTWain);
                      // The scanners object made at the lambda's start lives until its end, so the
                      // environment and scripted modals cover all four acquisition calls.
                      const bool c = o.AcquireOpen(); o.AcquireClose();
                      return std::to_string(a) + std::to_string(b) + std::to_string(c); }()),
  };
  return rows;
}
// A row of one call (the macro's last argument) on the thumbnail scene s (m: the view, mio: its
// multi-image component).
#define HT_THUMBS(NAME, EXPECT, ...)                      \
  {                                                        \
    NAME, EXPECT, false, [](THTThumbs& s) {                \
      [[maybe_unused]] TLumerakMView& m = s.View;          \
      [[maybe_unused]] TLumerakMIO& mio = s.Mio();         \
      [[maybe_unused]] const THTFiles& f = HTFilesOnce();  \
      return HTGave([&] { return __VA_ARGS__; });          \
    }                                                      \
  }

// What the thumbnail view shows.
std::string HTShown(TLumerakMView& M) {
  // Paints the whole view into a 160x120 bitmap and returns the number of colours heldkit::Colours
  // counts there, which changes when an entry's picture or the layout changes.
  TBitmap screen(160, 120, pf24bit);
  M.PaintTo(&screen);
  return std::to_string(heldkit::Colours(screen));
}

// Every call of the thumbnail view, while the selected entry is loaded.
const std::vector<THTThumbsRow>& HTThumbsCallRows() {
  // Each row calls the thumbnail view m while entry 0, the selected one, is loaded.
  static const std::vector<THTThumbsRow> rows = {
      HT_THUMBS("thumbnails Update, UpdateEx, UpdateCoords, UpdateImage of the selected", htWaits,
                [&] { m.Update(); m.UpdateEx(false); m.UpdateCoords(); m.UpdateImage(0); return HTShown(m); }()),
      HT_THUMBS("thumbnails CallBitmapChangeEvents", htWaits, m.CallBitmapChangeEvents()),
      HT_THUMBS("thumbnails InsertImageEx before the selected", htSameEnd, m.InsertImageEx(0)),
      HT_THUMBS("thumbnails AppendImage and AppendImage2", htSameEnd, m.AppendImage() + m.AppendImage2(5, 5, lk24RGB)),
      HT_THUMBS("thumbnails DeleteImageNU of the selected", htWaits, m.DeleteImageNU(0)),
      HT_THUMBS("thumbnails DeleteSelectedImages", htWaits, m.DeleteSelectedImages()),
      HT_THUMBS("thumbnails MoveImage of the selected", htWaits, m.MoveImage(0, 1)),
      HT_THUMBS("thumbnails SwapImages of the selected", htWaits, m.SwapImages(0, 1)),
      HT_THUMBS("thumbnails SetLKBitmapEx of the selected", htWaits,
                [&] { TLKBitmap b; heldkit::Noise(b, 9, 9, 121); m.SetLKBitmapEx(0, &b); }()),
      HT_THUMBS("thumbnails ShareImage into the selected", htWaits, m.ShareImage(0, 1)),
      HT_THUMBS("thumbnails SetImage, SetImageEx, SetImageRect of the selected", htWaits,
                [&] { TBitmap b(8, 8, pf24bit); m.SetImage(0, &b); m.SetImageEx(0, &b); m.SetImageRect(0, &b, 0, 0, 4, 4); }()),
      HT_THUMBS("thumbnails SetImageFromFile of the selected", htWaits, m.SetImageFromFile(0, f.JpegFile)),
      HT_THUMBS("thumbnails SetImageFromStream of the selected", htWaits, m.SetImageFromStream(0, HTStreamOf(f.Small).get())),
      HT_THUMBS("thumbnails GetBitmap of the selected", htWaits,
                [&] { TBitmap* b = m.GetBitmap(0); TLKBitmap seen; if (b) seen.CopyFromTBitmap(b); return HTPicture(&seen); }()),
      HT_THUMBS("thumbnails CopyToLKBitmap of the selected", htWaits,
                [&] { TLKBitmap b; m.CopyToLKBitmap(0, &b); return HTPicture(&b); }()),
      HT_THUMBS("thumbnails alpha: GetAlphaChannel, GetHasAlphaChannel, RemoveAlphaChannel", htSameEnd,
                [&] { m.RemoveAlphaChannel(true); return std::to_string(m.GetAlphaChannel() != nullptr) + std::to_string(m.GetHasAlphaChannel()); }()),
      HT_THUMBS("thumbnails PrepareSpaceFor and GetStoredPictureBox", htSameEnd,
                [&] { m.PrepareSpaceFor(20, 20, 2, 24); Integer w = 0, h = 0; const bool ok = m.GetStoredPictureBox(w, h);
                      // PrepareSpaceFor's effect is read back through GetStoredPictureBox's
                      // reference outputs.
                      return std::to_string(ok) + std::to_string(w) + "x" + std::to_string(h); }()),
      HT_THUMBS("thumbnails the selected entry's facts: GetImageWidth, GetImageHeight, GetImageOriginalWidth, GetImageOriginalHeight, GetImageBitCount, HasStoredImage, HasDisplayCopy",
                htWaits,
                [&] { return std::to_string(m.GetImageWidth(0)) + "x" + std::to_string(m.GetImageHeight(0)) + " " +
                             std::to_string(m.GetImageOriginalWidth(0)) + "x" + std::to_string(m.GetImageOriginalHeight(0)) +
                             " " + std::to_string(m.GetImageBitCount(0)) + std::to_string(m.HasStoredImage(0)) +
                             std::to_string(m.HasDisplayCopy(0)); }()),
      HT_THUMBS("thumbnails the selected entry's fields: SetImageOriginalWidth, SetImageOriginalHeight, SetImageFileName, GetImageFileName, SetImageID, GetImageID, SetImageBackground, GetImageBackground, SetImageDelayTime, GetImageDelayTime",
                htWaits,
                [&] { m.SetImageOriginalWidth(0, 77); m.SetImageOriginalHeight(0, 66); m.SetImageFileName(0, "x.png");
                      // Every field of entry 0 is set, then read back in one string.
                      m.SetImageID(0, 5); m.SetImageBackground(0, clRed); m.SetImageDelayTime(0, 40);
                      return m.GetImageFileName(0) + std::to_string(m.GetImageID(0)) + std::to_string(m.GetImageBackground(0)) +
                             std::to_string(m.GetImageDelayTime(0)); }()),
      HT_THUMBS("thumbnails SetWrongImage and DoWrongImage of the selected", htWaits,
                [&] { m.SetWrongImage(0, "bad"); TLKBitmap b; heldkit::Noise(b, 4, 4, 3); m.DoWrongImage(&b, 0); }()),
      HT_THUMBS("thumbnails grid: GetImageX, GetImageY, GetImageRow, GetImageCol, GetImageRect, GetGridParams, ImageAtPos, ImageAtGridPos, InsertingPoint, GetImageVisibility, IsVisible",
                htWaits,
                [&] { const TRect r = m.GetImageRect(0); m.GetGridParams();
                      // Geometry of entry 0 and position lookups at 5,5 and at grid cell 0,0,
                      // joined as numbers.
                      return std::to_string(m.GetImageX(0) + m.GetImageY(0) + m.GetImageRow(0) + m.GetImageCol(0)) + " " +
                             std::to_string(r.Right) + std::to_string(m.ImageAtPos(5, 5)) +
                             std::to_string(m.ImageAtGridPos(0, 0)) + std::to_string(m.InsertingPoint(5, 5)) +
                             std::to_string(m.GetImageVisibility(0)) + std::to_string(m.IsVisible(0)); }()),
      HT_THUMBS("thumbnails captions: GetImageTopText, GetImageBottomText, GetImageInfoText", htWaits,
                [&] { m.GetImageTopText(0)->SetCaption("top"); m.GetImageBottomText(0)->SetCaption("bottom");
                      // Entry 0's top and bottom captions are set, and its info caption is the
                      // result.
                      return m.GetImageInfoText(0)->GetCaption(); }()),
      HT_THUMBS("thumbnails scrolling: SetViewX, SetViewY, SetViewXY, GetMaxViewXY, GetMaximumViewX, GetMaximumViewY, ViewChange, CenterSelected, CenterFrame",
                htSameEnd,
                [&] { m.SetViewX(5); m.SetViewY(5); m.SetViewXY(0, 10); Integer x = 0, y = 0; m.GetMaxViewXY(x, y);
                      // Scroll positions are set and the maximum scroll read back through
                      // references, then the view is centred on the selection and the frame.
                      m.ViewChange(0); m.CenterSelected(); m.CenterFrame();
                      return std::to_string(x + y + m.GetMaximumViewX() + m.GetMaximumViewY()); }()),
      HT_THUMBS("thumbnails FillFromDirectory", htSameEnd,
                [&] { m.FillFromDirectory(f.Dir.Path.string(), 2); }()),
      HT_THUMBS("thumbnails LoadFromFileOnDemand", htWaits, m.LoadFromFileOnDemand(f.JpegFile)),
      HT_THUMBS("thumbnails CreateMorphingSequence", htSameEnd, m.CreateMorphingSequence(nullptr, nullptr, 0)),
      HT_THUMBS("thumbnails ObtainImageNow and ObtainImageThreaded of the selected", htWaits,
                [&] { return std::to_string(m.ObtainImageNow(0)) + std::to_string(m.ObtainImageThreaded(0)); }()),
      HT_THUMBS("thumbnails workers: ClearThreadsAndRequests, ThreadFinish, GetJobsRunning, GetJobsWaiting, IsLookAhead, IsOnDemand, GetResultsWaiting, LoadResultsLimit, TakeLoadedImages, TakeDueImages, WaitLoaded, GetLoader",
                htSameEnd,
                [&] { m.ClearThreadsAndRequests(); m.ThreadFinish(nullptr); TLKImageInfo info;
                      // ClearThreadsAndRequests runs first, and every count and flag after it is
                      // joined. WaitLoaded is passed 100.
                      return std::to_string(m.GetJobsRunning() + m.GetJobsWaiting() + m.GetResultsWaiting()) +
                             std::to_string(m.IsLookAhead(0)) + std::to_string(m.IsOnDemand(info)) +
                             std::to_string(m.LoadResultsLimit() > 0) + std::to_string(m.TakeLoadedImages()) +
                             std::to_string(m.TakeDueImages()) + std::to_string(m.WaitLoaded(100)) +
                             std::to_string(m.GetLoader() != nullptr); }()),
      HT_THUMBS("thumbnails on-demand readers: GetOnDemandIO, LoadMultiOnDemand, ClearOnDemandIOList", htWaits,
                [&] { Integer frame = 0, delay = 0; TLumerakIO* r = m.GetOnDemandIO(f.JpegFile, frame);
                      // LoadMultiOnDemand runs only when a reader was found. The readers list is
                      // cleared either way.
                      if (r) m.LoadMultiOnDemand(r, frame, delay); m.ClearOnDemandIOList();
                      return std::to_string(r != nullptr) + std::to_string(delay); }()),
      HT_THUMBS("thumbnails ReloadImage of the selected", htWaits, m.ReloadImage(0)),
      HT_THUMBS("thumbnails ClearCache and ReleaseFarImages", htSameEnd, [&] { m.ClearCache(); m.ReleaseFarImages(1, 1); }()),
      HT_THUMBS("thumbnails DrawImage of the selected", htWaits,
                [&] { TBitmap b(60, 60, pf24bit); TLKImageInfo info; m.DrawImage(&b, info, 0, true); return std::to_string(heldkit::Colours(b)); }()),
      HT_THUMBS("thumbnails playing: SetPlaying, PlayFrame, SetVisibleFrame, GetPlayInterval, GetTransitionRunning", htWaits,
                [&] { m.SetVisibleFrame(1); m.PlayFrame(); m.SetPlaying(true); m.SetPlaying(false);
                      // A visible frame is set and played, and playing is switched on and off
                      // again, so nothing plays after the row.
                      return std::to_string(m.GetPlayInterval()) + std::to_string(m.GetTransitionRunning()); }()),
      HT_THUMBS("thumbnails multiple selection: UnSelectImage, SelectAll, BeginSelectImages, EndSelectImages, IsSelected, MultiSelectedImages, MultiSelectedImagesCount, MultiSelectSortList",
                htWaits,
                [&] { m.SetEnableMultiSelect(true); m.SelectAll(); m.UnSelectImage(1); m.BeginSelectImages(); m.EndSelectImages();
                      // Multi-select is enabled before SelectAll, then entry 1 is unselected, so
                      // entry 0 stays selected.
                      m.MultiSelectSortList();
                      return std::to_string(m.IsSelected(0)) + std::to_string(m.MultiSelectedImagesCount()) +
                             std::to_string(m.MultiSelectedImages(0)); }()),
      HT_THUMBS("thumbnails SelectAtPos, SelectSeek, DoImageSelect, DoImageDeselect", htWaits,
                [&] { m.SelectAtPos(100, 5, {}); m.SelectSeek(iskRight); m.DoImageSelect(0); m.DoImageDeselect(0); }()),
      HT_THUMBS("thumbnails dragging: LKBeginDrag and LKEndDrag", htSameEnd,
                [&] { const bool d = m.LKBeginDrag(true); m.LKEndDrag(); return d; }()),
      HT_THUMBS("thumbnails look: SetThumbWidth, SetThumbHeight, SetHorizBorder, SetVertBorder, SetUpperGap, SetBottomGap, RaiseGaps, SetGridWidth, SetDisplayMode, SetScrollBars, SetFlatScrollBars, SetWallPaper, SetWallPaperStyle, SetImageCacheSize, SetThreadPoolSize, SetEnableImageCaching, SetBackGround, SetChessboardStyle, SetSoftShadow, SetPresetThumbnailFrame, GetFont, GetWallPaper",
                htSameEnd,
                [&] { m.SetThumbWidth(50); m.SetThumbHeight(40); m.SetHorizBorder(3); m.SetVertBorder(3); m.SetUpperGap(2);
                      // Layout, scroll and cache settings change in one call. The pool size is set
                      // to 0 here as in the scene. The painted colour count closes the result.
                      m.SetBottomGap(2); m.RaiseGaps(3, 3); m.SetGridWidth(2); m.SetDisplayMode(mdGrid); m.SetScrollBars(ssBoth);
                      m.SetFlatScrollBars(true); m.SetWallPaper(nullptr); m.SetWallPaperStyle(lkwoTile); m.SetImageCacheSize(3);
                      m.SetThreadPoolSize(0); m.SetEnableImageCaching(true); m.SetBackGround(clGray); m.SetChessboardStyle(8, bsSolid);
                      m.SetSoftShadow(true, 2, 2, 2); m.SetPresetThumbnailFrame(0, clGray, clWhite);
                      return std::to_string(m.GetFont() != nullptr) + std::to_string(m.GetWallPaper() != nullptr) + HTShown(m); }()),
      HT_THUMBS("thumbnails look of the selection and cells: SetVisibleSelection, SetSelectionWidth, SetSelectionWidthNoFocus, SetSelectionColor, SetRemoveCorrupted, SetDrawImageBackground, SetStyle, SetSelectionStyle, SetThumbnailsBackground, SetEnableMultiSelect, SetThumbnailsBorderWidth, SetThumbnailsBorderColor, SetThumbnailsInternalBorder, SetThumbnailsInternalBorderColor, SetEnableAlphaChannel, SetBackgroundStyle, SetThumbnailsBackgroundStyle, SetScrollBarsAlwaysVisible, SetEnableResamplingOnMinor, SetFillThumbnail, SetShowText, SetGradientEndColor, SetDisplayResampleFilter, SetRoundRadiusDivisor",
                htSameEnd,
                [&] { m.SetVisibleSelection(true); m.SetSelectionWidth(3); m.SetSelectionWidthNoFocus(2); m.SetSelectionColor(clRed);
                      // The look of the selection and cells changes in one call. The painted
                      // colour count is the result.
                      m.SetRemoveCorrupted(true); m.SetDrawImageBackground(true); m.SetStyle(lkmsACD); m.SetSelectionStyle(lkssACD);
                      m.SetThumbnailsBackground(clBlue); m.SetEnableMultiSelect(true); m.SetThumbnailsBorderWidth(2);
                      m.SetThumbnailsBorderColor(clRed); m.SetThumbnailsInternalBorder(true); m.SetThumbnailsInternalBorderColor(clRed);
                      m.SetEnableAlphaChannel(false); m.SetBackgroundStyle(lkbsHorizontal); m.SetThumbnailsBackgroundStyle(lkbsVertical);
                      m.SetScrollBarsAlwaysVisible(true); m.SetEnableResamplingOnMinor(true); m.SetFillThumbnail(true); m.SetShowText(true);
                      m.SetGradientEndColor(clWhite); m.SetDisplayResampleFilter(rfTriangle); m.SetRoundRadiusDivisor(4);
                      return HTShown(m); }()),
      HT_THUMBS("thumbnails its components and handlers: GetLumerakMIO, GetLumerakProc, GetViewLink, SetOnProgress, SetOnFinishWork",
                htSameEnd,
                [&] { m.SetOnProgress(nullptr); m.SetOnFinishWork(nullptr);
                      // Both handlers are cleared, and whether the components and the link exist
                      // is the result.
                      return std::to_string(m.GetLumerakMIO() != nullptr) + std::to_string(m.GetLumerakProc() != nullptr) +
                             std::to_string(m.GetViewLink().GetLinkComponent() != nullptr); }()),
      HT_THUMBS("thumbnails processing on the selection (GetLumerakProc)", htWaits, m.GetLumerakProc()->Negative()),
      HT_THUMBS("thumbnails destroyed and made (~TLumerakMView, TLumerakMView)", htSameEnd,
                [&] { auto other = std::make_unique<TLumerakMView>(); other->AppendImage(); other.reset(); }()),
  };
  return rows;
}

// Every call of the thumbnail view's multi-image component.
const std::vector<THTThumbsRow>& HTMultiImageCallRows() {
  static const std::vector<THTThumbsRow> rows = {
      HT_THUMBS("multi-image records: GetParams, AssignParams, TakeReadParams, ReleaseIOParam, PackIOParam of the selected", htWaits,
                [&] { TIOParamsVals r; r.JPEG_QUALITY = 44; mio.AssignParams(0, &r); mio.TakeReadParams(0, &r);
                      // A record with quality 44 is assigned to entry 0 and taken as its read
                      // record. The quality read back from entry 0, before release and packing, is
                      // the result.
                      const Integer q = mio.GetParams(0)->JPEG_QUALITY; mio.ReleaseIOParam(0); mio.PackIOParam(0); return q; }()),
      HT_THUMBS("multi-image record list: InsertIOParam, RemoveIOParam, MoveIOParams, SwapIOParams, GetLiveParamsCount, GetHeldParamsCount, GetLiveParamsLimit, GetParamsCount",
                htWaits,
                [&] { mio.InsertIOParam(0); mio.MoveIOParams(0, 1); mio.SwapIOParams(0, 1); mio.RemoveIOParam(0);
                      // A record is inserted at 0, moved, swapped and removed at 0. The three
                      // counts print as one sum, then whether a live limit exists.
                      return std::to_string(mio.GetLiveParamsCount() + mio.GetHeldParamsCount() + mio.GetParamsCount()) +
                             std::to_string(mio.GetLiveParamsLimit() > 0); }()),
      HT_THUMBS("multi-image BackupRecords and RestoreRecords", htWaits,
                [&] { TLumerakMIO::TRecordsBackup backup; mio.BackupRecords(backup); mio.RestoreRecords(backup); }()),
      HT_THUMBS("multi-image CheckDPI of the selected's record", htWaits, TLumerakMIO::CheckDPI(mio.GetParams(0))),
      HT_THUMBS("multi-image Update and SetAttachedMView", htWaits, [&] { mio.Update(); mio.SetAttachedMView(&m); }()),
      HT_THUMBS("multi-image LoadFromFile, LoadFromFileAuto, LoadFromFileFormat", htWaits,
                [&] { mio.LoadFromFile(f.JpegFile); mio.LoadFromFileAuto(f.JpegFile); mio.LoadFromFileFormat(f.JpegFile, lkftJPEG); }()),
      HT_THUMBS("multi-image files: SaveToFileTIFF, LoadFromFileTIFF, SaveToFileGIF, LoadFromFileGIF, SaveToFileDCX, LoadFromFileDCX, SaveToFile, LoadFromFileICO",
                htWaits,
                [&] { const String t = f.Dir.File("m.tif"), g = f.Dir.File("m.gif"), d = f.Dir.File("m.dcx");
                      // Each multi-page file is written and read back, and LoadFromFileICO is
                      // given the JPEG file. The entry count at the end is the result.
                      mio.SaveToFileTIFF(t); mio.SaveToFileGIF(g); mio.SaveToFileDCX(d); mio.SaveToFile(f.Dir.File("m2.tif"));
                      mio.LoadFromFileTIFF(t); mio.LoadFromFileGIF(g); mio.LoadFromFileDCX(d); mio.LoadFromFileICO(f.JpegFile);
                      return m.GetImageCount(); }()),
      HT_THUMBS("multi-image streams: LoadFromStreamTIFF, LoadFromStreamGIF, LoadFromStreamDCX, LoadFromStreamICO", htWaits,
                [&] { TMemoryStream t, g, d; mio.SaveToStreamTIFF(&t); mio.SaveToStreamGIF(&g); mio.SaveToStreamDCX(&d);
                      // The streams are rewound after all three saves, and the ICO load reads the
                      // small PNG.
                      t.SetPosition(0); g.SetPosition(0); d.SetPosition(0); mio.LoadFromStreamTIFF(&t);
                      mio.LoadFromStreamGIF(&g); mio.LoadFromStreamDCX(&d); mio.LoadFromStreamICO(HTStreamOf(f.Small).get());
                      return m.GetImageCount(); }()),
      HT_THUMBS("multi-image documents: SaveToFilePS, SaveToFilePDF, SaveToStreamPS", htWaits,
                [&] { mio.SaveToFilePS(f.Dir.File("m.ps")); mio.SaveToFilePDF(f.Dir.File("m.pdf")); TMemoryStream s2;
                      // Only whether the PostScript stream received bytes is compared.
                      mio.SaveToStreamPS(&s2); return std::to_string(s2.GetSize() > 0); }()),
      HT_THUMBS("multi-image AVI and media: SaveToFileAVI, LoadFromFileAVI, LoadFromMediaFile, LoadFromURL", htWaits,
                [&] { const String a = f.Dir.File("m.avi"); mio.SaveToFileAVI(a, "DIB "); mio.LoadFromFileAVI(a);
                      // The AVI written from the entries is read back. The media file and URL
                      // named do not exist.
                      mio.LoadFromMediaFile(f.Dir.File("none.mp4")); mio.LoadFromURL("file:///nonexistent/x.tif");
                      return m.GetImageCount(); }()),
      HT_THUMBS("multi-image abort: SetAborted, GetAbortReason", htSameEnd,
                [&] { mio.SetAborted(false); return mio.GetAbortReason(); }()),
      HT_THUMBS("multi-image settings: SetPreviewFont, GetPreviewFont", htSameEnd,
                [&] { mio.SetPreviewFont(nullptr); return mio.GetPreviewFont() != nullptr; }()),
      HT_THUMBS("multi-image acquisition hooks: TWMultiCallBack, TWCloseCallBack, GetTWainSettings, GetWIAParams, IsAcquireOpen", htWaits,
                [&] { TLKBitmap b; heldkit::Noise(b, 5, 5, 4); TObject* params = nullptr; mio.TWMultiCallBack(&b, params);
                      // A 5x5 picture is offered through the acquisition hooks. The entry count
                      // afterwards closes the result.
                      mio.TWCloseCallBack();
                      return std::to_string(mio.GetTWainSettings() != nullptr) + std::to_string(mio.GetWIAParams() != nullptr) +
                             std::to_string(mio.IsAcquireOpen()) + std::to_string(m.GetImageCount()); }()),
      HT_THUMBS("multi-image destroyed and made (~TLumerakMIO, TLumerakMIO)", htSameEnd,
                [&] { auto other = std::make_unique<TLumerakMIO>(); other->SetAttachedMView(&m); other.reset(); }()),
  };
  return rows;
}

// Dialogs of the thumbnail view's multi-image component, with the recording dialogs installed.
const std::vector<THTThumbsRow>& HTMultiImageDialogRows() {
  static const std::vector<THTThumbsRow> rows = {
      HT_THUMBS("multi-image dialogs: ExecuteOpenDialog, ExecuteSaveDialog, DoPrintPreviewDialog", htSameEnd,
                HTWithOptionsForm([&] {
                  // Called with empty arguments. The installed factory makes no open or save
                  // dialog.
                  mio.ExecuteOpenDialog("", "", false, 0, "");
                  mio.ExecuteSaveDialog("", "", false, 0, "");
                  return mio.DoPrintPreviewDialog("held", false, "");
                })),
      HT_THUMBS("multi-image acquisition: Acquire, SelectAcquireSource, AcquireOpen, AcquireClose", htWaits,
                [&] { const THTTestScanners scanners; const bool a = mio.Acquire(lkaTWain); const bool b = mio.SelectAcquireSource(lkaTWain);
                      // The scanners object made at the lambda's start covers all four acquisition
                      // calls.
                      const bool c = mio.AcquireOpen(); mio.AcquireClose();
                      return std::to_string(a) + std::to_string(b) + std::to_string(c); }()),
  };
  return rows;
}
// ---------------------------------------------------------------------------
// The table is complete: every public method of the classes whose calls
// may meet a held worker is a row's, or touches no picture, layer list or
// record of a worker's, for a reason the list below gives. The methods are
// read from the classes' public headers in the source folder, so a method
// added there without a row or a reason fails the check.

// The source folder: the one the build folder of the running program was
// configured from (its CMakeCache.txt names it).
std::string HTSourceFolder() {
  // Starts from the path LKBuilt gives for an empty name and climbs at most four folders, looking
  // in each one for a CMakeCache.txt.
  std::string folder = LKBuilt("");
  for (int up = 0; up < 4 && !folder.empty(); ++up) {
    // When a folder has no cache file, the stream is in a failed state, getline reads nothing, and
    // the search moves one folder up.
    std::ifstream cache(folder + "/CMakeCache.txt");
    for (std::string line; std::getline(cache, line);)
      if (line.rfind("CMAKE_HOME_DIRECTORY:INTERNAL=", 0) == 0) return line.substr(line.find('=') + 1);
    // Cuts off the last path component. A path with no '/' is emptied completely, which ends the
    // loop.
    folder.erase(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/'));
  }
  // Empty when no cache within four levels names a source folder. The coverage test asserts
  // against this empty result.
  return std::string();
}

// A header's text without its comments (and without what string and
// character literals hold, which names nothing).
std::string HTUncommented(const std::string& Path) {
  // Reads the whole header into memory. A file that cannot be opened gives empty text, so the
  // class is then not found.
  std::ifstream in(Path);
  std::stringstream all;
  all << in.rdbuf();
  const std::string t = all.str();
  std::string out;
  out.reserve(t.size());
  for (size_t i = 0; i < t.size(); ++i) {
    // A line comment is dropped up to its newline. The for loop's increment then steps over that
    // newline, and one newline is written in its place, so line breaks survive.
    if (t.compare(i, 2, "//") == 0) {
      while (i < t.size() && t[i] != '\n') ++i;
      out += '\n';
    } else if (t.compare(i, 2, "/*") == 0) {
      // A block comment becomes one space, so the words on either side stay apart. An unclosed one
      // runs to the end of the text. i is left on the closing '/', which the increment then skips.
      const size_t end = t.find("*/", i + 2);
      i = end == std::string::npos ? t.size() : end + 1;
      out += ' ';
    } else if (t[i] == '"' || t[i] == '\'') {
      // A string or character literal keeps only its two quotes. A backslash skips the next
      // character, so an escaped quote does not end the literal, and a method name written inside
      // quotes is never read as a declaration.
      const char quote = t[i];
      out += quote;
      for (++i; i < t.size() && t[i] != quote; ++i)
        if (t[i] == '\\') ++i;
      out += quote;
    } else {
      out += t[i];
    }
  }
  return out;
}

// Letters, digits and '_' make up identifiers. HTDeclaredFunction and HTWords both split names
// with this test.
bool HTNameChar(char C) { return std::isalnum(static_cast<unsigned char>(C)) || C == '_'; }

// The name a member declaration declares as a function, or "" for a data
// member (a handler's std::function among them), a type, a using or a
// deleted function.
std::string HTDeclaredFunction(const std::string& Stmt) {
  // Runs of whitespace collapse to one space, and everything inside angle brackets is dropped,
  // brackets included. A template argument list therefore cannot supply the first '(' or a stray
  // name.
  std::string s;  // one space between words, template arguments left out
  int angle = 0;
  for (const char c : Stmt) {
    // '<' raises the depth before the test and '>' lowers it after, so neither bracket is copied.
    // Both are seen while the depth is above zero.
    if (c == '<') ++angle;
    if (angle == 0 && !(std::isspace(static_cast<unsigned char>(c)) && (s.empty() || s.back() == ' ')))
      s += std::isspace(static_cast<unsigned char>(c)) ? ' ' : c;
    if (c == '>' && angle > 0) --angle;
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  // A declaration that begins with any of these words is never a method, even when it holds
  // parentheses, as a typedef of a function type does.
  for (const char* word : {"using ", "friend ", "enum ", "struct ", "class ", "typedef "})
    if (s.rfind(word, 0) == 0) return std::string();
  // A function ending in "= delete" cannot be called, so it needs no row.
  if (s.size() >= 6 && s.compare(s.size() - 6, 6, "delete") == 0) return std::string();
  const size_t paren = s.find('(');
  // No parenthesis is left once template arguments are removed, so this is a data member. For
  // example, "std::function<void(TObject*)> OnFinishWork" reduces to "std::function OnFinishWork"
  // and gives "".
  if (paren == std::string::npos) return std::string();
  // An operator's name runs from the word operator to the parenthesis, so "bool operator==(const
  // X& a) const" gives "operator==". The word must not be the tail of a longer identifier.
  const size_t op = s.rfind("operator", paren);
  size_t end = paren;
  while (end > 0 && s[end - 1] == ' ') --end;
  size_t begin = end;
  while (begin > 0 && HTNameChar(s[begin - 1])) --begin;
  if (op != std::string::npos && op < paren && (op == 0 || !HTNameChar(s[op - 1]))) begin = op, end = paren;
  // A '~' just before the name is kept, so a destructor comes out as "~TLumerakView", the same
  // form HTWords produces from a row name.
  if (begin > 0 && s[begin - 1] == '~') --begin;
  // No name, or an '=' before the name, means an initialised data member. For example, "int X =
  // F(1)" finds F but gives "", because "int X = " holds an '='.
  if (begin == end || s.substr(0, begin).find('=') != std::string::npos) return std::string();
  return s.substr(begin, end - begin);
}

// The public methods of Class in Text, each with its inline bodies ("" for
// a declaration without a body).
std::map<std::string, std::vector<std::string>> HTPublicMethods(const std::string& Text, const std::string& Class) {
  std::map<std::string, std::vector<std::string>> out;
  // The trailing space matches a definition line such as "class TLumerakView : public ..." or
  // "class TLumerakView {", but not a forward declaration "class TLumerakView;". Only the first
  // match in the text is read.
  const std::string head = "class " + Class + " ";
  size_t i = Text.find(head);
  if (i == std::string::npos) return out;
  i = Text.find('{', i);
  if (i == std::string::npos) return out;
  ++i;
  // Access starts as private, as it does for a C++ class. stmt gathers the characters of the
  // member declaration being read.
  std::string access = "private", stmt;
  // Ends one member. If the access is public and stmt declares a function, Body is collapsed to
  // single spaces and appended under the name, so each overload adds one body. stmt is cleared in
  // every case.
  const auto note = [&](const std::string& Body) {
    if (access == "public") {
      const std::string name = HTDeclaredFunction(stmt);
      if (!name.empty()) {
        std::string body;  // one space between words
        for (const char c : Body)
          if (!(std::isspace(static_cast<unsigned char>(c)) && (body.empty() || body.back() == ' ')))
            body += std::isspace(static_cast<unsigned char>(c)) ? ' ' : c;
        out[name].push_back(body);
      }
    }
    stmt.clear();
  };
  // depth counts only the class's own braces. Any inner '{' is jumped to its matching '}' in one
  // step, so the loop stops at the brace that closes the class.
  for (int depth = 1; depth > 0 && i < Text.size();) {
    const char c = Text[i++];
    if (c == '{') {
      size_t j = i;
      // Finds the matching brace by counting opens and closes. j ends one past it, so the
      // substring taken is exactly the text between the two braces.
      for (int d = 1; d > 0 && j < Text.size(); ++j) d += Text[j] == '{' ? 1 : Text[j] == '}' ? -1 : 0;
      const std::string body = Text.substr(i, j - 1 - i);
      // An empty inline body is stored as one space, so "{}" stays distinct from "", which marks a
      // declaration without a body.
      note(body.empty() ? " " : body);
      i = j;
    } else if (c == '}') {
      --depth;
    } else if (c == ';') {
      // A ';' ends a declaration without a body. It also ends the ';' after an inline body or
      // nested type, where stmt is already empty and note records nothing.
      note("");
    } else if (c == ':' && (i >= Text.size() || Text[i] != ':') && (stmt.empty() || stmt.back() != ':')) {
      std::string word;
      for (const char k : stmt)
        if (!std::isspace(static_cast<unsigned char>(k))) word += k;
      if (word == "public" || word == "protected" || word == "private") {
        access = word;
        stmt.clear();
      } else {
        stmt += c;
      }
    } else {
      stmt += c;
    }
  }
  return out;
}

// Whether every declaration of a method is an inline accessor of one of
// the object's own fields: "return FField;" or "FField = Value;".
bool HTOwnField(const std::vector<std::string>& Bodies) {
  // Bodies were collapsed to single spaces, so the pattern allows one space at each gap. It
  // accepts "return FWidth;", "FWidth = Value;" and "FList = std::move(Value);" for names starting
  // with F. A declaration-only body "" never matches, so such a method is never exempt here.
  static const std::regex field(R"(\s*(return (this->)?F\w+;|F\w+ = (std::move\()?\w+\)?;)\s*)");
  // Every overload's body must match. One overload doing more than a field access keeps the whole
  // name in the check.
  for (const std::string& b : Bodies)
    if (!std::regex_match(b, field)) return false;
  return true;
}

// The method another public method's inline bodies only forward to
// ("return GetX();", "SetX(Value);"), or "".
std::string HTForwardsTo(const std::vector<std::string>& Bodies,
                         const std::map<std::string, std::vector<std::string>>& Methods) {
  // Accepts a body that is a single call with plain word arguments, optionally returned, such as
  // "return GetWidth();" or "SetWidth(Value);". Anything longer is not forwarding.
  static const std::regex call(R"(\s*(return )?(\w+)\(([\w, ]*)\);\s*)");
  std::string to;
  for (const std::string& b : Bodies) {
    std::smatch m;
    // Every overload must forward, and only to a public method of the same class. The target of
    // the last overload is the name returned.
    if (!std::regex_match(b, m, call) || Methods.count(m[2].str()) == 0) return std::string();
    to = m[2];
  }
  return to;
}

// Methods that touch no picture, layer list or record a worker holds.
struct THTUntouched {
  // Class selects the header the names belong to, Methods is space-separated, and Reason must be
  // longer than ten characters. The coverage test also checks that each listed name is a public
  // method of Class.
  const char* Class;
  const char* Methods;
  const char* Reason;
};

const std::vector<THTUntouched>& HTUntouched() {
  // Built once. Each entry exempts its methods from needing a row, for the reason it states.
  static const std::vector<THTUntouched> list = {
      {"TLumerakView", "XScr2Bmp YScr2Bmp XBmp2Scr YBmp2Scr QuantizeViewX QuantizeViewY GetZoom GetZoomX GetZoomY",
       "arithmetic on the view's own geometry record, which only the main thread writes"},
      {"TLumerakView", "GetLumerakVersion SetLumerakVersion", "a constant text"},
      {"TLumerakView", "SwapSelectionBase GetSelectionMaskDepth GetSavedSelectionsCount GetSelectionOutline",
       "the selection's own fields, which no worker reads or writes"},
      {"TLumerakView", "GetTransitionRunning AbortTransition GetOnTransitionStop SetOnTransitionStop GetOnTransitionStep "
       "SetOnTransitionStep SetTransitionTiming GetTransitionTiming GetTransitionStartRect GetTransitionEndRect "
       "GetTransitionEngine",
       "the transition engine's own fields and its timer, on the main thread; its frames have rows"},
      {"TLumerakView", "GetLayersCount GetLayersCurrent",
       "the list's size and index, read on the main thread, whose only writers are the main thread's own calls"},
      {"TLKView", "GetBitmapChangeEventCount GetPaintLock GetLinkComponent LockPaint",
       "the view's own registration and paint-lock counters, main thread only"},
      {"TLumerakMView", "GetImageCount GetLastOp GetLastOpIdx GetLastOpP1 GetSelectedImage MultiSelectedImagesCount "
       "GetOnDemandIOCount GetExtent GetViewX GetViewY GetPlayTimer GetTransitionEngine GetAlphaChannel "
       "GetHasAlphaChannel RemoveAlphaChannel GetViewLink",
       "the entry list's size, the selection and the view's own fields, main thread only; the entries' pictures "
       "have rows"},
      {"TLumerakIO", "GetNativePixelFormat SetNativePixelFormat GetVideoFrameDelay GetVideoPictureOf CloseVideoFile "
       "IsOpenVideo IsAcquireOpen GetAborted GetAsyncEnabled SetAsyncEnabled GetThreadsCount GetAbortReason",
       "a flag or a counter the workers read atomically, or the video reader, which no worker of the component "
       "uses; the rows of the record and the video calls meet a held worker too"},
      {"TLumerakIO", "SetPrintLogFile GetPrintLogFile", "a process-wide file name for the print log"},
      {"TLumerakMIO", "GetAborted IsAcquireOpen GetPrintingFilter SetPrintingFilter GetAutoResetPrinter "
       "SetAutoResetPrinter GetAttachedMView",
       "the component's own fields"},
      {"TLumerakMIO", "GetTWainParams", "a cast of what GetTWainSettings gives, whose call has its row"},
      {"TLumerakProc", "GetCanUndo GetCanRedo GetUndoCount GetRedoCount GetAttachedLumerak",
       "the undo list's size and the attachment, main thread only"},
  };
  return list;
}

// Rows whose name does not name every method they call.
struct THTAlsoCalled {
  // Row must be the exact name of an existing row, which the coverage test checks. The words of
  // Methods then count as covered for Class.
  const char* Class;
  const char* Row;
  const char* Methods;
};

const std::vector<THTAlsoCalled>& HTAlsoCalled() {
  // Credits methods a row calls but its name does not spell out. A row renamed without its entry
  // here fails the existence check.
  static const std::vector<THTAlsoCalled> list = {
      {"TLumerakView", "view destroyed", "~TLumerakView TLumerakView"},
      {"TLumerakView", "view Fit, Stretch, FitToWidth, FitToHeight",
       "GetFitValueXY GetFitValue GetIdealZoom GetIdealComponentWidth GetIdealComponentHeight GetMaxViewXY "
       "RequiresScrollBars GetZoomX GetZoomY GetViewX GetViewY"},
      {"TLumerakView", "view zoom calls",
       "SetZoom SetZoomX SetZoomY SetZoomNoUpdate SetZoomXNoUpdate SetZoomYNoUpdate Update ZoomAt DoZoomIn DoZoomOut"},
      {"TLumerakView", "view mouse wheel", "DoMouseWheelScroll"},
      {"TLumerakView", "view scrolling",
       "SetViewXY SetViewX SetViewY DoHorizScroll DoVertScroll CenterImage HideHorizScrollBar HideVertScrollBar "
       "ZoomSelection DisplayImageRect"},
      {"TLumerakView", "view geometry",
       "LockUpdate UnLockUpdate UpdateNoPaint UpdateLimits CalcPaintCoords CreateCoordConvLUT CalcEdges "
       "GetRenderRectangles GetOptimalZoom GetClientWidth GetClientHeight"},
      {"TLumerakView", "view SetLayersSync(true)", "DoLayersSync"},
      {"TLumerakView", "view display settings",
       "SetZoomFilter SetCenter SetEnableAlphaChannel SetDrawVersion SetDisplayGrid SetMouseInteract "
       "SetBackgroundStyle SetGradientEndColor SetChessboardStyle SetWallPaper SetWallPaperStyle SetBackGround "
       "SetCursor SetTempCursor RestoreCursor SetScrollBars SetScrollBarsAlwaysVisible SetFlatScrollBars "
       "SetDelayTimer SetBorderStyle SetCtl3D SetBounds GetBackground GetCtl3D GetWallPaper GetCenter"},
      {"TLumerakView", "view paints",
       "ImageChange PaintNow PaintRect UpdateRect FilterTick LockPaint UnLockPaint NPUnLockPaint MarkBackBufferDirty "
       "GetBackBuffer GetBackBufferLK PaletteChanged DrawTo DrawBackgroundToCanvas"},
      {"TLumerakView", "view drawing helpers on a caller's target",
       "PaintSelection PaintGrid DrawLayerBox DrawLayerGrips DrawLayerOuter CalcLayerGripCoords FindLayerGrip "
       "FindLayerAt GetLayer"},
      {"TLumerakView", "view the class-library form of the picture", "GetFBitmap"},
      {"TLumerakView", "view picture facts", "GetIsEmpty GetHasAlphaChannel GetAlphaChannel _CreatePalette"},
      {"TLumerakView", "view resolution", "SetDPIX SetDPIY SetDPI GetDpiX GetDpiY"},
      {"TLumerakView", "view selection shapes",
       "SetSelectionBase Select SelectEx SelectEllipse SelectRoundRect AddSelPoint AddSelPointEx AddSelBreak "
       "AddSelBreakEx EndSelect SelectCustom MoveSelection SelectMoveEx SelectResizeEx InvertSelection "
       "SetSelectionMaskDepth MakeSelectionFeather SetSelectionIntensity ForceSelectionBase PutBackSelectionBase "
       "ShowSelectionEx HideSelectionEx SetVisibleSelection SetSelectionOptions SetSelColor1 SetSelColor2 "
       "SetSelectionAspectRatio SetSelectionGripStyle GetSelX1 GetSelY1 GetSelX2 GetSelY2 IsPointInsideSelection "
       "GetPolySelCount GetPolySelArray GetPolySel GetSelectionMask DeSelect GetSelected"},
      {"TLumerakView", "view saved and streamed selections",
       "SaveSelection SaveSelectionToStream RestoreSelection LoadSelectionFromStream MergeSelectionFromStream "
       "DiscardSavedSelection"},
      {"TLumerakView", "view selection copies out", "CopySelectionToLKBitmap CopySelectionToBitmap CopyToBitmapWithAlpha CopyToPolygon"},
      {"TLumerakView", "view animated polygons",
       "AnimPolygonNew AnimPolygonAddPt AnimPolygonAddPtEx AnimPolygonAddBreak AnimPolygonRemoveLastPoint "
       "AnimPolygonMove AnimPolygonEnabled AniPolyFunc TimerEvent GetOutlineTimer AnimPolygonRemoveLast "
       "AnimPolygonClear AnimPolygonDel"},
      {"TLumerakView", "view mouse calls",
       "GetGripAt GetResizingGrip GetMovingGrip MouseSelectRectangle MouseSelectCircle MouseMoveScroll "
       "SubMouseMoveScroll DoDoubleClickEx PolyDraw1 DoBeforeSelectionChange DoSelectionChanging DoSelectionChange "
       "DoMouseInSel DoMouseInResizingGrip DoOnDrawPolygon"},
      {"TLumerakView", "view the layers' mouse and notices", "SetLayersCurrent MouseResizeLayer DoLayerNotify GetCurrentLayer GetLayerBitmap"},
      {"TLumerakView", "view the layers' list calls", "LayersInsert LayersMove LayersMergeTo"},
      {"TLumerakView", "view layers file", "LayersSaveToFile LayersLoadFromFile LayersSaveToStream LayersLoadFromStream GetLastLayersError"},
      {"TLumerakView", "view layers handed to a save and taken from a read", "GiveLayersToSave TakeLoadedLayers"},
      {"TLumerakView", "view transition set-up",
       "SetTransitionStartRect SetTransitionEndRect SetTransitionRectMaintainAspectRatio AdjustRectToAspectRatio"},
      {"TLumerakView", "view timed transition", "PrepareTransition RunTransition"},
      {"TLumerakView", "view its components and handlers",
       "SetOnProgress SetOnFinishWork RegisterCursors GetLumerakIO GetLumerakProc GetViewIO GetOnProgress GetOnFinishWork"},
      {"TLumerakView", "view partners' calls (register, tell, finish)",
       "RegisterBitmapChangeEvent SetBitmapWorkers CallBitmapChangeEvents FinishPartnerWork RemoveBitmapChangeEvent GetPost "
       "GetLayersHeld"},
      {"TLumerakView", "navigator given during the load", "SetNavigator SetNavigatorRect NavigatorSelectionChanging GetNavigator"},
      {"TLumerakView", "view select and copy the selection", "GetLKBitmap"},
      {"TLumerakView", "handler: OnDrawLayerBox that clears the layers", "SetLayersDrawBox"},
      {"TLumerakProc", "processing destroyed and made (~TLumerakProc, TLumerakProc)", "SetAttachedLumerak"},
      {"TLKView", "view destroyed", "~TLKView TLKView"},
      {"TLKView", "view Update and Fit", "Update"},
      {"TLumerakIO", "second SaveToStream", "SaveToStream"},
      {"TLumerakIO", "second LoadFromStream", "LoadFromStream"},
      {"TLumerakIO", "second SaveToText, Base64", "SaveToText"},
      {"TLumerakIO", "second PrintImagePosEx", "PrintImagePosEx"},
      {"TLumerakIO", "second DoPreviews", "DoPreviews"},
      {"TLumerakIO", "AssignParams", "AssignParams GetIOParams"},
      {"TLumerakIO", "the loader's AdjustDPI", "AdjustDPI"},
      {"TLumerakIO", "the loader detached", "SetAttachedLumerak"},
      {"TLumerakIO", "second settings: SetReBackground, GetReBackground, SetDefaultDitherMethod, SetPreviewFont, GetPreviewFont, GetPrintPreviewParams, SetPrintLogFile, GetPrintLogFile",
       "GetDefaultDitherMethod"},
      {"TLumerakIO", "second abort and worker handshake: SetAborted, SetAbortedWith, SetAbortedByException, GetAbortNote, GetAbortedFlag, DoIntProgress, DoFinishWork, GetAsyncGate, IsInsideAsyncThreads, GetAsyncRunning, WaitThreads",
       "GetProgressHook"},
      {"TLumerakProc", "processing SaveUndo and Undo", "SaveUndo Undo Negative"},
      {"TLumerakProc", "processing SaveUndoCaptioned", "SaveUndoCaptioned"},
      {"TLumerakProc", "the view's own processing component", "ConvertToGray"},
      {"TLumerakMView", "thumbnails select another", "SetSelectedItem"},
      {"TLumerakMView", "thumbnails delete the selected", "DeleteImage"},
      {"TLumerakMView", "thumbnails deselect", "Deselect"},
      {"TLumerakMView", "thumbnails clear", "Clear"},
      {"TLumerakMView", "thumbnails select another, without an update", "SetSelectedItemNU"},
      {"TLumerakMView", "thumbnails deselect, without an update", "DeselectNU"},
      {"TLumerakMView", "thumbnails sort", "Sort"},
      {"TLumerakMView", "thumbnails replace the selected picture", "SetLKBitmap"},
      {"TLumerakMView", "thumbnails insert before the selected", "InsertImage"},
      {"TLumerakMView", "thumbnails lend the selected entry's picture", "GetTLKBitmap ReleaseBitmap"},
      {"TLumerakMView", "thumbnails drop the selected entry's cache", "ClearImageCache"},
      {"TLumerakMView", "thumbnails GetFBitmap", "GetFBitmap"},
      {"TLKView", "thumbnails GetFBitmap", "GetFBitmap"},
      {"TLumerakMIO", "multi-image DoPreviews of every entry", "DoPreviews"},
      {"TLumerakMIO", "multi-image SaveToStreamPDF", "SaveToStreamPDF"},
      {"TLumerakMIO", "multi-image documents: SaveToFilePS, SaveToFilePDF, SaveToStreamPS", "SaveToFilePS SaveToFilePDF SaveToStreamPS"},
  };
  return list;
}

// Rows left out until the guard at the picture closes their road: row
// name, then the road. None waits now; a road found open again waits here
// (HELDWORKER_AWAITING=1 still plays it).
const std::map<std::string, std::string>& HTAwaitingTheGuard() {
  // Empty, so no row is left out and every table runs whole. An entry maps a row's exact name to
  // the road that keeps it out.
  static const std::map<std::string, std::string> rows = {
  };
  return rows;
}

// Runs the rows not awaiting the guard, then reports those left out;
// HELDWORKER_AWAITING=1 runs them too.
template <typename Row, typename Run>
void HTRunLeavingOut(const std::vector<Row>& Rows, const Run& RunRows) {
  // Only a copy of the rows to play is built; the static tables stay as they are.
  std::vector<Row> run;
  std::string left;
  // Only whether HELDWORKER_AWAITING is set matters: any value, even an empty one, plays every
  // row.
  const bool all = std::getenv("HELDWORKER_AWAITING") != nullptr;
  for (const Row& r : Rows) {
    const auto a = HTAwaitingTheGuard().find(r.Name);
    // A row is left out only when it is listed in HTAwaitingTheGuard and the variable is unset.
    // Each one left out adds its name and road to the skip message.
    if (all || a == HTAwaitingTheGuard().end())
      run.push_back(r);
    else
      left += std::string("\n  ") + r.Name + " (road: " + a->second + ")";
  }
  // The kept rows play before any skip is reported, so their failures show first.
  RunRows(run);
  // The skip is reported only when rows were left out and nothing has failed so far. After a
  // failure, the left-out list is not reported.
  if (!left.empty() && !::testing::Test::HasFailure()) GTEST_SKIP() << "left out until the guard closes their road:" << left;
}

// Every row's name, by the class whose methods its table calls.
std::map<std::string, std::vector<std::string>> HTRowNames() {
  std::map<std::string, std::vector<std::string>> names;
  // Files every row name of Rows under each class in Classes, so one table can count for a class
  // and for its base.
  const auto add = [&](std::initializer_list<const char*> Classes, const auto& Rows) {
    for (const char* c : Classes)
      for (const auto& r : Rows) names[c].push_back(r.Name);
  };
  // The single-image view's tables count for the view class and for its base TLKView.
  for (const auto* rows : {&HTViewRows(), &HTShownViewRows(), &HTNavigatorAndHandlerRows()})
    add({"TLumerakView", "TLKView"}, *rows);
  // Rows of a second component, the loader's record and the I/O dialogs all call TLumerakIO
  // methods.
  for (const auto* rows : {&HTSecondRows(), &HTRecordRows(), &HTIOCallRows(), &HTIODialogRows()}) add({"TLumerakIO"}, *rows);
  // The shared-bitmap rows call only I/O components.
  add({"TLumerakIO"}, HTSharedRows());
  for (const auto* rows : {&HTProcRows(), &HTProcCallRows()}) add({"TLumerakProc"}, *rows);
  // The thumbnail tables count for the thumbnail view and for the common base TLKView.
  for (const auto* rows : {&HTThumbsRows(), &HTOtherFormatRows(), &HTThumbsCallRows()})
    add({"TLumerakMView", "TLKView"}, *rows);
  for (const auto* rows : {&HTMultiImageRows(), &HTMultiImageCallRows(), &HTMultiImageDialogRows()})
    add({"TLumerakMIO"}, *rows);
  return names;
}

// Splits text into identifier words, with '~' allowed only at a word's start. "(~TLumerakProc,
// TLumerakProc)" gives "~TLumerakProc" and "TLumerakProc". The space appended to Text stores the
// last word too.
std::set<std::string> HTWords(const std::string& Text) {
  std::set<std::string> words;
  std::string w;
  for (const char c : Text + " ") {
    if (HTNameChar(c) || (c == '~' && w.empty())) {
      w += c;
    } else {
      if (!w.empty()) words.insert(w);
      w.clear();
    }
  }
  return words;
}

#undef HT_STREAM_FORMAT
#undef HT_FILE_FORMAT
#undef HT_SYNC_FORMAT
#undef HT_SINGLE
#undef HT_THUMBS

}  // namespace

// Every public method of the view, the thumbnail view, the I/O, multi-image
// and processing components (with the navigator, the transitions and the
// layer calls, which are the view's) is a row's or has its reason.
TEST(HeldWorkerTable, EveryPublicMethodHasARowOrAReason) {
  // All headers are read from the source folder the build was configured from, not from installed
  // copies.
  const std::string source = HTSourceFolder();
  ASSERT_FALSE(source.empty()) << "the build folder names no source folder";
  // Pairs each header path, relative to the source folder, with the class read from it.
  static const std::pair<const char*, const char*> classes[] = {
      {"views/lumerakview.h", "TLumerakView"}, {"views/lkview.h", "TLKView"},
      {"views/lumerakmview.h", "TLumerakMView"}, {"io/lumerakio.h", "TLumerakIO"},
      {"io/lkmio.h", "TLumerakMIO"},           {"processing/lumerakproc.h", "TLumerakProc"}};
  // Row names are gathered once and reused for every class below.
  const auto rowNames = HTRowNames();
  std::set<std::string> allRows;
  for (const auto& [c, names] : rowNames) allRows.insert(names.begin(), names.end());
  // Each credit must name a row that exists, so a renamed row cannot leave methods credited to a
  // name no row has.
  for (const THTAlsoCalled& a : HTAlsoCalled())
    EXPECT_TRUE(allRows.count(a.Row)) << "no row named \"" << a.Row << "\"";
  for (const auto& [header, cls] : classes) {
    SCOPED_TRACE(cls);
    // The header is stripped of comments and literal contents, then the class's public methods are
    // gathered by name with their inline bodies.
    const auto methods = HTPublicMethods(HTUncommented(source + "/" + header), cls);
    // Fewer than 21 names means the header or class was not found or not parsed, and the check
    // below would otherwise pass with nothing to check.
    ASSERT_GT(methods.size(), 20u) << "read no public methods of " << cls << " from " << header;
    // A method of the views' common base is called through either view.
    std::set<std::string> covered, through{cls};
    // A method of the common base TLKView is covered by rows and credits of either view class, as
    // well as by its own.
    if (std::string(cls) == "TLKView") through = {"TLKView", "TLumerakView", "TLumerakMView"};
    for (const std::string& c : through) {
      const auto rows = rowNames.find(c);
      if (rows != rowNames.end())
        for (const std::string& n : rows->second)
          for (const std::string& w : HTWords(n)) covered.insert(w);
      for (const THTAlsoCalled& a : HTAlsoCalled())
        if (a.Class == c)
          for (const std::string& w : HTWords(a.Methods)) covered.insert(w);
    }
    std::set<std::string> untouched;
    for (const THTUntouched& u : HTUntouched())
      if (u.Class == std::string(cls)) {
        // A reason of ten characters or fewer fails.
        EXPECT_GT(std::string(u.Reason).size(), 10u);
        for (const std::string& w : HTWords(u.Methods)) {
          // A name listed as untouched but no longer public in the header fails, so the list
          // cannot go stale.
          EXPECT_TRUE(methods.count(w)) << w << " is listed but not a public method of " << cls;
          untouched.insert(w);
        }
      }
    std::string missing;
    for (const auto& [name, bodies] : methods) {
      // A method passes if a row name or credit names it, if a reason lists it, or if all its
      // inline bodies only read or write an F-field.
      if (covered.count(name) || untouched.count(name) || HTOwnField(bodies)) continue;
      const std::string to = HTForwardsTo(bodies, methods);
      // A method that only forwards to another public method is judged through that method. One
      // that forwards to its own name, as overloads can, is still required.
      if (!to.empty() && to != name) continue;  // checked as the method it forwards to
      missing += " " + name;
    }
    // The names still uncovered are joined with spaces, so the failure lists them all at once.
    EXPECT_EQ(missing, "") << cls << ": public methods with neither a row in the held-worker table nor a reason";
  }
}

// The single-image view in a window: each of its public calls, by group.
TEST(HeldWorkerTable, TheShownViewsCalls) { HTRunLeavingOut(HTShownViewRows(), HTRunSingleRows); }

// A navigator of the view, and the program's handlers: a finish handler
// that starts the next load or changes the layers, draw handlers that
// change the layers.
TEST(HeldWorkerTable, NavigatorsAndHandlers) { HTRunLeavingOut(HTNavigatorAndHandlerRows(), HTRunSingleRows); }

// Every processing call on the view's picture.
TEST(HeldWorkerTable, EveryProcessingCall) { HTRunLeavingOut(HTProcCallRows(), HTRunSingleRows); }

// Every load, save and other call of a second I/O component on the view.
TEST(HeldWorkerTable, EverySecondComponentCall) { HTRunLeavingOut(HTIOCallRows(), HTRunSingleRows); }

// Dialogs and acquisition of the components.
TEST(HeldWorkerTable, DialogsAndAcquisition) {
  // Dialog rows play on both scenes: the single-image ones first, then the thumbnail ones.
  HTRunLeavingOut(HTIODialogRows(), HTRunSingleRows);
  HTRunLeavingOut(HTMultiImageDialogRows(), HTRunThumbsRows);
}

// Every call of the thumbnail view.
TEST(HeldWorkerTable, EveryThumbnailViewCall) { HTRunLeavingOut(HTThumbsCallRows(), HTRunThumbsRows); }

// Every call of the thumbnail view's multi-image component.
TEST(HeldWorkerTable, EveryMultiImageCall) { HTRunLeavingOut(HTMultiImageCallRows(), HTRunThumbsRows); }

// The single-image view's own changes of its picture and layers, while a
// component attached to it loads into the current layer.
TEST(HeldWorkerTable, TheViewsOwnChanges) { HTRunSingleRows(HTViewRows()); }

// A second I/O component on the same view.
TEST(HeldWorkerTable, ASecondIOComponent) { HTRunSingleRows(HTSecondRows()); }

// The loading component's calls that touch only its parameter record.
TEST(HeldWorkerTable, TheLoadersRecordCalls) { HTRunSingleRows(HTRecordRows()); }

// A second I/O component given the outside bitmap the first loads into.
TEST(HeldWorkerTable, ASecondComponentOnTheSameOutsideBitmap) { HTRunLeavingOut(HTSharedRows(), HTRunSharedRows); }

// The processing component attached to the same view.
TEST(HeldWorkerTable, TheProcessingComponent) { HTRunSingleRows(HTProcRows()); }

// The thumbnail view, while an I/O component attached to it loads into the
// selected entry's picture.
TEST(HeldWorkerTable, TheThumbnailView) { HTRunThumbsRows(HTThumbsRows()); }

// Selecting, meanwhile, an entry of a format a class-library bitmap cannot
// hold.
TEST(HeldWorkerTable, TheThumbnailViewsOtherFormats) { HTRunThumbsRows(HTOtherFormatRows()); }

// The multi-image component of that view.
TEST(HeldWorkerTable, TheMultiImageComponent) { HTRunThumbsRows(HTMultiImageRows()); }
