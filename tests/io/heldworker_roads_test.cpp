// Roads on which a call meets an I/O component's worker held in the middle
// of a load (or a load queued behind it) and must leave what a program sees
// as the same call made after the same load, made synchronously: layer calls
// whose indexes the layers of a layered read change inside their wait,
// processing calls made before the picture is even allocated, a thumbnail
// view whose entries a posted call changes inside a delete, a view leaving
// its owner, a navigator of the loading view, and the component's own AVI,
// document and dialog calls beside a queued load. The worker goes on only
// when the main thread waits for it (it asks the main thread for a call,
// which only such a wait serves), so a call that does not wait returns with
// the worker still held.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/held_worker_kit.h"
#include "core/lkbitmap.h"
#include "io/io_kit.h"
#include "io/lkiodialogs.h"
#include "io/lumerakio.h"
#include "platform/threads.h"
#include "processing/lumerakproc.h"
#include "views/lklayer.h"
#include "views/lumerakmview.h"
#include "views/lumerakview.h"

namespace {

using heldkit::THeldStream;

constexpr Integer kHRSide = 256;

// A picture's size, format and pixels in a few characters.
std::string HRPicture(TLKBitmap* B) {
  if (B == nullptr) return "none";
  std::string s = std::to_string(B->GetWidth()) + "x" + std::to_string(B->GetHeight()) + "/" +
                  std::to_string(int(B->GetPixelFormat()));
  if (B->IsEmpty()) return s;
  const size_t row = (size_t(B->GetWidth()) * size_t(B->GetBitCount()) + 7) / 8;
  uint64_t h = 1469598103934665603ull;
  for (Integer y = 0; y < B->GetHeight(); ++y) {
    const auto* p = static_cast<const Byte*>(B->GetScanLine(y));
    for (size_t i = 0; i < row; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return s + "/" + hex;
}

// Runs what finished workers posted to the main thread and to the views.
void HRRunPosted() {
  while (CheckSynchronize(0)) {
  }
  QApplication::processEvents();
  while (CheckSynchronize(0)) {
  }
}

const std::string& HRNoisePng() {
  static const std::string png = [] {
    TLKBitmap b;
    heldkit::Noise(b, kHRSide, kHRSide, 301);
    return heldkit::Png(b);
  }();
  return png;
}

struct THRRoad {
  std::function<void()> Queue;  // started after the held load, before the call (may be empty)
  std::function<std::string()> Call;
  bool Waits = true;  // the call must wait for the worker (a paint only owes itself)
};

// Loads Bytes with Loader, on a worker held once it has read HoldAt bytes
// (Held) or synchronously, then runs the road's queued work and its call,
// lets every worker finish and runs what they posted. Gives what the call
// gave (or raised) and how the component's work ended. A held call must
// have waited for the worker.
std::string HRRun(TLumerakIO& Loader, const std::string& Bytes, Int64 HoldAt, bool Held, const THRRoad& Road) {
  THeldStream held(HoldAt, THeldStream::hkByMainWait);
  held.WriteBuffer(Bytes.data(), Integer(Bytes.size()));
  held.SetPosition(0);
  Loader.SetAsyncEnabled(Held);
  Loader.LoadFromStream(&held);
  if (Held)
    EXPECT_TRUE(held.WaitHeld());
  else
    HRRunPosted();
  if (Road.Queue) Road.Queue();
  if (!Held) HRRunPosted();
  std::string out;
  try {
    out = Road.Call();
  } catch (const std::exception& e) {
    out = std::string("raised ") + e.what();
  }
  if (Held && Road.Waits) EXPECT_TRUE(held.Released()) << "the call went on while the worker was loading";
  Loader.WaitThreads(false);
  HRRunPosted();
  Loader.SetAsyncEnabled(false);
  return out + (Loader.GetAborted() ? " aborted: " + Loader.GetAbortReason() : String(" done"));
}

// Each row after a synchronous load and with the load held: what the call
// gave and the state afterwards must agree.
template <typename Scene, typename Row, typename Make>
void HRRunRows(const std::vector<Row>& Rows, const Make& MakeScene) {
  for (const Row& r : Rows) {
    SCOPED_TRACE(r.Name);
    std::string end[2];
    for (const bool held : {false, true}) {
      std::unique_ptr<Scene> scene = MakeScene();
      const std::string out = scene->Run(r, held);
      end[held] = "gave " + out + " then " + scene->State();
    }
    EXPECT_EQ(end[1], end[0]);
  }
}

// A window for the views: the workers post to it.
struct THRWindow {
  QWidget Form;
  THRWindow() {
    Form.resize(420, 320);
    Form.show();
  }
};

// ---------------------------------------------------------------------------
// Layer calls against a layered read

// A document of three layers, saved from a view's layers.
const std::string& HRLayeredDocument() {
  static const std::string doc = [] {
    TLumerakView view;
    const Integer sides[3][4] = {{40, 30, 0, 0}, {12, 9, 7, 5}, {6, 4, 30, 20}};
    for (Integer i = 0; i < 3; ++i) {
      if (i > 0) view.LayersAdd();
      heldkit::Noise(*view.GetLKBitmap(), sides[i][0], sides[i][1], 310 + uint32_t(i));
      view.GetCurrentLayer()->PosX = sides[i][2];
      view.GetCurrentLayer()->PosY = sides[i][3];
    }
    TMemoryStream ms;
    view.GetLumerakIO()->SaveToStreamPSD(&ms);
    return heldkit::Bytes(ms);
  }();
  return doc;
}

struct THRLayersRow {
  const char* Name;
  std::function<std::string(TLumerakView&)> Call;
};

// A view of five layers, its own component reading a layered document.
struct THRLayers : THRWindow {
  TLumerakView* View = new TLumerakView();
  THRLayers() {
    View->SetParentWindow(&Form);
    View->SetBounds(0, 0, 300, 200);
    heldkit::Noise(*View->GetLKBitmap(), 24, 16, 330);
    for (Integer i = 1; i < 5; ++i) {
      View->LayersAdd();
      heldkit::Noise(*View->GetLKBitmap(), 10 + i, 8 + i, 330 + uint32_t(i));
    }
    View->GetLumerakIO()->GetIOParams()->PSD_LOADLAYERS = true;
  }
  ~THRLayers() { delete View; }
  std::string Run(const THRLayersRow& R, bool Held) {
    const std::string& doc = HRLayeredDocument();
    return HRRun(*View->GetLumerakIO(), doc, Int64(doc.size() / 2), Held, {nullptr, [&] { return R.Call(*View); }});
  }
  std::string State() {
    std::string s = std::to_string(View->GetLayersCount()) + " layers, current " +
                    std::to_string(View->GetLayersCurrent());
    for (Integer i = 0; i < View->GetLayersCount(); ++i) {
      TLKLayer* l = View->GetLayer(i);
      s += "; " + HRPicture(l->Bitmap) + " at " + std::to_string(l->PosX) + "," + std::to_string(l->PosY);
    }
    return s;
  }
};

}  // namespace

// A layer call made with indexes valid for the five layers the program saw
// acts on the three a layered read left after the call's wait, or refuses
// by its own rule, as after the same read made synchronously.
TEST(HeldWorkerRoads, LayerCallsReadTheirIndexesAfterTheirWait) {
  {
    THRLayers scene;
    scene.Run({"", [](TLumerakView&) { return std::string(); }}, false);
    ASSERT_EQ(scene.View->GetLayersCount(), 3) << "the read gives the view the document's layers";
  }
  const std::vector<THRLayersRow> rows = {
      {"LayersRemove of the fifth layer", [](TLumerakView& v) { return v.LayersRemove(4), std::string(); }},
      {"LayersRemove of the second layer", [](TLumerakView& v) { return v.LayersRemove(1), std::string(); }},
      {"LayersInsert at the fifth place", [](TLumerakView& v) { return v.LayersInsert(4), std::string(); }},
      {"LayersInsert at the second place", [](TLumerakView& v) { return v.LayersInsert(1), std::string(); }},
      {"LayersMove of the fifth layer", [](TLumerakView& v) { return v.LayersMove(4, 0), std::string(); }},
      {"LayersMove to the fifth place", [](TLumerakView& v) { return v.LayersMove(0, 4), std::string(); }},
      {"LayersMerge with the fifth layer", [](TLumerakView& v) { return v.LayersMerge(4, 0, true), std::string(); }},
      {"LayersMerge of the first two", [](TLumerakView& v) { return v.LayersMerge(1, 0, true), std::string(); }},
      {"LayersMergeTo with the fifth layer",
       [](TLumerakView& v) {
         TLKBitmap merged;
         return std::to_string(v.LayersMergeTo(0, 4, &merged)) + " " + HRPicture(&merged);
       }},
  };
  HRRunRows<THRLayers>(rows, [] { return std::make_unique<THRLayers>(); });
}

namespace {

// ---------------------------------------------------------------------------
// Processing before the picture is allocated

// A 64 x 48 1-bit picture as a 1-bit PNG.
const std::string& HROneBitPng() {
  static const std::string png = [] {
    TLKBitmap b(64, 48, lk1g);
    for (Integer y = 0; y < 48; ++y)
      for (Integer x = 0; x < 8; ++x) static_cast<Byte*>(b.GetScanLine(y))[x] = Byte(x * 37 + y * 11);
    TLumerakIO io;
    io.SetAttachedLKBitmap(&b);
    io.GetIOParams()->BITSPERSAMPLE = 1;
    io.GetIOParams()->SAMPLESPERPIXEL = 1;
    TMemoryStream s;
    io.SaveToStream(&s, lkftPNG);
    return heldkit::Bytes(s);
  }();
  return png;
}

struct THRProcRow {
  const char* Name;
  bool OneBit;  // the load gives a 1-bit picture
  std::function<std::string(TLumerakProc&)> Call;
};

// An empty view; an I/O component loads into it, a processing component
// works on it.
struct THRProc : THRWindow {
  TLumerakView View;
  TLumerakIO Loader;
  TLumerakProc Proc;
  THRProc() {
    View.SetParentWindow(&Form);
    View.SetBounds(0, 0, 300, 200);
    Loader.SetAttachedLumerak(&View);
    Proc.SetAttachedLumerak(&View);
    Proc.SetAutoUndo(false);
  }
  std::string Run(const THRProcRow& R, bool Held) {
    // Held at its first byte: the picture is not even allocated yet.
    return HRRun(Loader, R.OneBit ? HROneBitPng() : HRNoisePng(), 1, Held, {nullptr, [&] { return R.Call(Proc); }});
  }
  std::string State() { return HRPicture(View.GetLKBitmap()); }
};

}  // namespace

// A processing call made while the load into the view has not yet allocated
// the picture reads its size and format after the load: it resamples or
// converts the loaded picture instead of finding an empty one.
TEST(HeldWorkerRoads, ProcessingReadsSizeAndFormatAfterItsWait) {
  {
    THRProc scene;
    HRRun(scene.Loader, HROneBitPng(), 1, false, {nullptr, [] { return std::string(); }});
    ASSERT_EQ(int(scene.View.GetLKBitmap()->GetPixelFormat()), int(lk1g)) << "the 1-bit picture loads as one";
  }
  const std::vector<THRProcRow> rows = {
      {"Resample", false, [](TLumerakProc& p) { return p.Resample(30, 20, rfNone), std::string(); }},
      {"Resample keeping the aspect", false, [](TLumerakProc& p) { return p.Resample(64, -1, rfNone), std::string(); }},
      {"ConvertTo24Bit", true, [](TLumerakProc& p) { return p.ConvertTo24Bit(), std::string(); }},
  };
  HRRunRows<THRProc>(rows, [] { return std::make_unique<THRProc>(); });
}

namespace {

// ---------------------------------------------------------------------------
// The thumbnail view's delete

struct THRThumbsRow {
  const char* Name;
  Integer Deleted;
  const char* Posted;  // the entry a call posted to the view deletes
};

// Three entries A, B and C; an I/O component loads into the selected B.
// A call posted to the view deletes one of them, if it is still there.
struct THRThumbs : THRWindow {
  TLumerakMView View;
  TLumerakIO Loader;
  THRThumbs() {
    View.SetParentWindow(&Form);
    View.SetBounds(0, 0, 300, 200);
    View.SetThreadPoolSize(0);
    for (Integer i = 0; i < 3; ++i) {
      TLKBitmap b;
      heldkit::Noise(b, 14 + i, 9 + i, 340 + uint32_t(i));
      const Integer at = View.AppendImage();
      View.SetLKBitmap(at, &b);
      View.SetImageFileName(at, String(1, char('A' + i)));
    }
    View.SetSelectedItem(1);
    Loader.SetAttachedLumerak(&View.GetViewLink());
  }
  void PostDelete(const String& Name) {
    View.GetViewLink().GetPost()->PostCall([this, Name](TLKViewLink&) {
      for (Integer i = 0; i < View.GetImageCount(); ++i)
        if (View.GetImageFileName(i) == Name) return View.DeleteImage(i);
    });
  }
  std::string Run(const THRThumbsRow& R, bool Held) {
    return HRRun(Loader, HRNoisePng(), Int64(HRNoisePng().size() / 2), Held,
                 {[&] { PostDelete(R.Posted); }, [&] { return View.DeleteImage(R.Deleted), std::string(); }});
  }
  std::string State() {
    std::string s = "selected " + std::to_string(View.GetSelectedImage());
    for (Integer i = 0; i < View.GetImageCount(); ++i) {
      s += "; " + View.GetImageFileName(i) + " " + HRPicture(View.GetTLKBitmap(i));
      View.ReleaseBitmap(i);
    }
    return s;
  }
};

}  // namespace

// A delete of an entry made while the selected entry's picture is being
// loaded reads its entry and index after its wait: the entry a posted call
// deleted meanwhile is neither freed again nor stands for another.
TEST(HeldWorkerRoads, AThumbnailDeleteReadsItsEntryAfterItsWait) {
  const std::vector<THRThumbsRow> rows = {
      {"the selected entry, deleted meanwhile", 1, "B"},
      {"the selected entry, after the one before it was deleted meanwhile", 1, "A"},
      {"the last entry, deleted meanwhile", 2, "C"},
  };
  HRRunRows<THRThumbs>(rows, [] { return std::make_unique<THRThumbs>(); });
}

namespace {

// ---------------------------------------------------------------------------
// The component's own calls beside a queued load

struct THRQueued;

struct THRQueuedRow {
  const char* Name;
  std::function<void(THRQueued&)> Queue;
  std::function<std::string(TLumerakIO&)> Call;
};

// The open dialog: confirms the second page of a file.
struct THROpenDialog : TLKFileDialog {
  bool Execute() override {
    FileName = "chosen.tif";
    SelectedImage = 1;
    return true;
  }
};

struct THRDialogs : TLKIODialogs {
  std::unique_ptr<TLKFileDialog> CreateOpenDialog(TComponent*) override { return std::make_unique<THROpenDialog>(); }
  std::unique_ptr<TLKFileDialog> CreateSaveDialog(TComponent*) override { return nullptr; }
  std::unique_ptr<TLKPreviewsForm> CreatePreviewsForm(TComponent*) override { return nullptr; }
};

// The files the rows read and write.
struct THRFiles {
  iokit::TempDir Dir;
  String Avi, Tiff;
  std::string Truncated;  // a PNG cut short
  THRFiles() {
    TLumerakIO io;
    Avi = Dir.File("clip.avi");
    io.CreateAVIFile(Avi, 10, "");
    for (uint32_t f = 0; f < 2; ++f) {
      heldkit::Noise(*io.GetLKBitmap(), 23, 17, 350 + f);
      io.SaveToAVI();
    }
    io.CloseAVIFile();
    Tiff = Dir.File("pages.tif");
    heldkit::Noise(*io.GetLKBitmap(), 19, 13, 360);
    io.SaveToFile(Tiff);
    heldkit::Noise(*io.GetLKBitmap(), 17, 11, 361);
    io.InsertToFileTIFF(Tiff);
    Truncated = HRNoisePng().substr(0, 2000);
  }
};

const THRFiles& HRFiles() {
  static const THRFiles files;
  return files;
}

// A component given an outside bitmap, with an AVI file open.
struct THRQueued {
  TLKBitmap Outside;
  TLumerakIO IO;
  std::unique_ptr<TMemoryStream> Kept;  // a stream a queued worker reads
  THRQueued() {
    heldkit::Noise(Outside, 24, 16, 370);
    IO.SetAttachedLKBitmap(&Outside);
    EXPECT_EQ(IO.OpenAVIFile(HRFiles().Avi), 2) << IO.GetAbortReason();
  }
  std::string Run(const THRQueuedRow& R, bool Held) {
    return HRRun(IO, HRNoisePng(), Int64(HRNoisePng().size() / 2), Held,
                 {[&] { R.Queue(*this); }, [&] { return R.Call(IO); }});
  }
  std::string State() {
    return HRPicture(&Outside) + " index " + std::to_string(IO.GetIOParams()->IMAGEINDEX) + " avi " +
           std::to_string(IO.IsOpenAVI());
  }
  void QueueTruncated() {
    Kept = std::make_unique<TMemoryStream>();
    Kept->WriteBuffer(HRFiles().Truncated.data(), Integer(HRFiles().Truncated.size()));
    Kept->SetPosition(0);
    IO.LoadFromStreamFormat(Kept.get(), lkftPNG);
  }
};

std::string HRDocument(TLumerakIO& IO, Integer Type) {
  const String file = HRFiles().Dir.File(Type == lkftPS ? "page.ps" : "page.pdf");
  if (Type == lkftPS) {
    IO.CreatePSFile(file);
    IO.ClosePSFile();
  } else {
    IO.CreatePDFFile(file);
    IO.ClosePDFFile();
  }
  return std::to_string(iokit::ReadAll(file).size() > 0);
}

}  // namespace

// The AVI reader, the abort flag and the record are a queued load's until
// it ends: closing or creating an AVI file, starting a document and the
// open dialog's choice come after it, as they would after the same loads
// made synchronously.
TEST(HeldWorkerRoads, TheComponentsOwnCallsComeAfterAQueuedLoad) {
  const std::vector<THRQueuedRow> rows = {
      {"CloseAVIFile", [](THRQueued& s) { s.IO.LoadFromAVI(1); },
       [](TLumerakIO& io) { return io.CloseAVIFile(), std::string(); }},
      {"CreateAVIFile", [](THRQueued& s) { s.IO.LoadFromAVI(1); },
       [](TLumerakIO& io) {
         io.CreateAVIFile(HRFiles().Dir.File("new.avi"), 10, "");
         io.AbandonAVIFile();
         return std::string();
       }},
      {"CreatePSFile after a failing load", [](THRQueued& s) { s.QueueTruncated(); },
       [](TLumerakIO& io) { return HRDocument(io, lkftPS); }},
      {"CreatePDFFile after a failing load", [](THRQueued& s) { s.QueueTruncated(); },
       [](TLumerakIO& io) { return HRDocument(io, lkftPDF); }},
      {"ExecuteOpenDialog after a load of pages", [](THRQueued& s) { s.IO.LoadFromFile(HRFiles().Tiff); },
       [](TLumerakIO& io) {
         THRDialogs dialogs;
         LKSetIODialogs(&dialogs);
         const String name = io.ExecuteOpenDialog("", "", false, 1, "");
         LKSetIODialogs(nullptr);
         return name;
       }},
  };
  HRRunRows<THRQueued>(rows, [] { return std::make_unique<THRQueued>(); });
}

// A view leaving its owner while a component of the same owner loads into
// its picture: the component lets go of the view only once its worker has
// ended, so the worker reaches the view as it would have (the view hears of
// the change the load made) and never reads an attachment being cleared.
TEST(HeldWorkerRoads, AViewLeavingItsOwnerLetsTheWorkerEndFirst) {
  std::string end[2];
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held" : "synchronous");
    THRWindow window;
    TComponent owner;
    auto* view = new TLumerakView(&owner);
    view->SetParentWindow(&window.Form);
    view->SetBounds(0, 0, 300, 200);
    auto* io = new TLumerakIO(&owner);
    io->SetAttachedLumerak(view);
    Integer changes = 0;
    view->OnImageChange = [&](TObject*) { ++changes; };
    const std::string out = HRRun(*io, HRNoisePng(), Int64(HRNoisePng().size() / 2), held,
                                  {nullptr, [&] { return owner.RemoveComponent(view), std::string(); }});
    end[held] = out + ", " + std::to_string(changes) + " changes of " + HRPicture(view->GetLKBitmap()) +
                (io->GetAttachedLumerak() == nullptr ? ", let go" : ", still attached");
    delete view;
  }
  EXPECT_EQ(end[1], end[0]);
}

// A navigator shows the picture a load on a worker writes into: it neither
// lays out nor paints it meanwhile, and shows the whole picture once the
// load has ended, as after the same load made synchronously.
TEST(HeldWorkerRoads, ANavigatorWaitsForTheLoadIntoTheViewsPicture) {
  std::string end[2];
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held" : "synchronous");
    THRWindow window;
    TLumerakView view, nav;
    view.SetParentWindow(&window.Form);
    view.SetBounds(0, 0, 200, 150);
    nav.SetParentWindow(&window.Form);
    nav.SetBounds(220, 0, 180, 140);
    heldkit::Noise(*view.GetLKBitmap(), 32, 24, 380);
    view.SetNavigator(&nav);
    TLumerakIO io;
    io.SetAttachedLumerak(&view);
    THRRoad paint{nullptr, [&] {
                    nav.Update();
                    nav.PaintNow();
                    return std::string();
                  }};
    paint.Waits = false;
    const std::string out = HRRun(io, HRNoisePng(), Int64(HRNoisePng().size() / 2), held, paint);
    nav.PaintNow();
    end[held] = out + ", shows " + HRPicture(nav.GetBackBufferLK()) +
                (nav.GetLKBitmap() == view.GetLKBitmap() ? " of the view's picture" : " of another picture");
    view.SetNavigator(nullptr);
  }
  EXPECT_EQ(end[1], end[0]);
}

// A view that gives an outside bitmap back to its owner tells its
// components: they work on the view's own picture again, never on the
// caller's.
TEST(HeldWorkerRoads, AViewGivingBackAnOutsideBitmapTellsItsComponents) {
  TLKBitmap outside, before;
  heldkit::Noise(outside, 24, 16, 390);
  before.Assign(&outside);
  TLumerakView view;
  TLumerakIO io;
  TLumerakProc proc;
  io.SetAttachedLumerak(&view);
  proc.SetAttachedLumerak(&view);
  proc.SetAutoUndo(false);
  view.SetExternalBitmap(&outside);
  view.SetExternalBitmap(nullptr);
  EXPECT_EQ(io.GetLKBitmap(), view.GetLKBitmap());
  TMemoryStream png;
  png.WriteBuffer(HRNoisePng().data(), Integer(HRNoisePng().size()));
  png.SetPosition(0);
  io.LoadFromStream(&png);
  proc.Negative();
  EXPECT_TRUE(heldkit::Same(outside, before)) << "the caller's bitmap was written";
  EXPECT_EQ(view.GetLKBitmap()->GetWidth(), kHRSide);
}
