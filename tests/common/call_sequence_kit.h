// Call sequences over the components that hand out pictures and records:
// the bytes of an input choose, one call after another, what a program
// does with a thumbnail view and its multi-image component, two I/O
// components (each synchronous or on a worker, attached to its own
// bitmap, an outside bitmap, an image control, the single-image view or
// the thumbnail view) and a single-image view with layers. What a call
// hands out (a record of GetParams, a bitmap lent by GetTLKBitmap, the
// selection's bitmap) is held and touched later, for as long as its header
// promises it stays valid; the format-options form is driven by the modal
// script, which scrolls and repaints the view behind it before OK.
//
// A sequence does only what a program may do: indexes are taken in range,
// a held object is touched only while it is promised to live, and an
// outside bitmap outlives every component. So a sanitizer report, a crash
// or a hang of a sequence is a fault of the components. The same bytes
// make the same calls (worker timing aside); every object is made and
// destroyed within the run, in an order the input chooses.
//
// Used by the libFuzzer target fuzz/call_sequence_fuzz.cpp and by the test
// that replays its corpus (tests/io/call_sequence_test.cpp). Main thread.
#pragma once

#include <QWidget>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/file_kit.h"
#include "core/lkbitmap.h"
#include "core/lkfilebuffer.h"
#include "dialogs/lkopensavedlg.h"
#include "io/lkfileformats.h"
#include "io/lkformatrow.h"
#include "io/lkmio.h"
#include "io/lkparams.h"
#include "io/lktiffhandler.h"
#include "io/lumerakio.h"
#include "platform/classes.h"
#include "platform/forms.h"
#include "platform/graphics.h"
#include "platform/imagecontrol.h"
#include "platform/stdctrls.h"
#include "platform/testhooks.h"
#include "processing/lumerakproc.h"
#include "views/lumerakmview.h"
#include "views/lumerakvect.h"
#include "views/lumerakview.h"

namespace callseq {

/// The files the sequences read, written once per process into a private
/// scratch folder (removed at exit): 60 small PNG pictures in "png/", a
/// three-page TIFF, a three-frame GIF, a JPEG, a BMP and a large PNG.
struct Files {
  filekit::TempDir Dir{"call_sequence_"};
  std::string PngDir, Tiff, Gif, Jpeg, Bmp, Png;
  std::string Psd;  // a PSD of three layers
  std::string Avi;  // a three-frame AVI
  // A picture whose read takes a worker long enough for the main thread to
  // call meanwhile.
  std::string BigPng;
  std::vector<std::string> Singles;  // what a single-image load may read
};

inline void FillPicture(TLKBitmap& B, Integer W, Integer H, Integer Seed) {
  B.Allocate(W, H, lk24RGB);
  for (Integer y = 0; y < H; ++y) {
    auto* row = static_cast<Byte*>(B.GetScanLine(y));
    for (Integer x = 0; x < W; ++x) {
      row[x * 3] = Byte(x * 9 + Seed * 37);
      row[x * 3 + 1] = Byte(y * 13 + Seed * 11);
      row[x * 3 + 2] = Byte((x ^ y) * 5 + Seed);
    }
  }
}

inline void WriteFiles(Files& F) {
  const std::string root = F.Dir.path.string() + "/";
  F.PngDir = root + "png/";
  std::filesystem::create_directories(F.PngDir);
  {
    TLumerakIO io;
    for (Integer i = 0; i < 60; ++i) {
      FillPicture(*io.GetLKBitmap(), 24 + i % 5, 16 + i % 3, i);
      char name[16];
      std::snprintf(name, sizeof name, "p%02d.png", static_cast<int>(i));
      io.SaveToFilePNG(F.PngDir + name);
    }
    FillPicture(*io.GetLKBitmap(), 40, 30, 61);
    F.Jpeg = root + "one.jpg";
    io.SaveToFileJpeg(F.Jpeg);
    F.Bmp = root + "one.bmp";
    io.SaveToFile(F.Bmp);
    F.Png = root + "one.png";
    io.SaveToFilePNG(F.Png);
    FillPicture(*io.GetLKBitmap(), 1600, 1200, 62);
    F.BigPng = root + "big.png";
    io.SaveToFilePNG(F.BigPng);
  }
  {
    TLumerakMView pages;
    for (Integer i = 0; i < 3; ++i) {
      TLKBitmap b;
      FillPicture(b, 30 + i * 4, 20 + i * 2, 70 + i);
      pages.SetLKBitmap(pages.AppendImage(), &b);
    }
    F.Tiff = root + "pages.tif";
    pages.GetLumerakMIO()->SaveToFileTIFF(F.Tiff);
    F.Gif = root + "frames.gif";
    pages.GetLumerakMIO()->SaveToFileGIF(F.Gif);
  }
  {
    TLumerakView layered;
    FillPicture(*layered.GetLKBitmap(), 60, 40, 80);
    for (Integer i = 1; i < 3; ++i) {
      layered.LayersAdd();
      FillPicture(*layered.GetLKBitmap(), 30 + i * 5, 20 + i * 3, 80 + i);
    }
    F.Psd = root + "layers.psd";
    layered.GetLumerakIO()->SaveToFilePSD(F.Psd);
    TLumerakIO clip;
    F.Avi = root + "clip.avi";
    clip.CreateAVIFile(F.Avi, 10, "DIB ");
    for (Integer i = 0; i < 3; ++i) {
      FillPicture(*clip.GetLKBitmap(), 40, 30, 90 + i);
      clip.SaveToAVI();
    }
    clip.CloseAVIFile();
  }
  F.Singles = {F.Png, F.Jpeg, F.Bmp, F.Tiff, F.Gif, F.BigPng, root + "missing.png"};
}

/// The files, written on first use; their folder goes at exit.
inline const Files& TheFiles() {
  static Files files;
  static const bool written = (WriteFiles(files), true);
  (void)written;
  return files;
}

/// The bytes of one input, read front to back; past the end every read is 0.
class Input {
 public:
  Input(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}
  bool More() const { return FPos < FSize; }
  Integer Byte() { return FPos < FSize ? FData[FPos++] : 0; }
  /// 0 .. Count - 1 (0 when Count <= 0).
  Integer Pick(Integer Count) { return Count <= 0 ? 0 : Byte() % Count; }
  bool Bit() { return (Byte() & 1) != 0; }

 private:
  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
};

/// One run of a call sequence; Run() plays the whole input.
class Sequence {
 public:
  Sequence(const uint8_t* Data, size_t Size)
      : FExtended(HasMarker(Data, Size)), FOperations(OperationsOf(Data, Size)),
        FIn(FExtended ? Data + 2 : Data, FExtended ? Size - 2 : Size),
        FFiles(TheFiles()) {}

  /// An input that starts with these two bytes also chooses among the
  /// operations after the first sixteen (a component following the
  /// thumbnail view's selection while the selection changes, and the
  /// selection's bitmaps held across changes of other entries); one that
  /// starts with kMarker2 also among the six after those (the view's own
  /// changes of its picture, timed transitions, a second component's text,
  /// print and options roads, the processing component, the parameter
  /// record's calls and draw handlers that change layers); one that starts
  /// with kMarker3 also among the ten after those (fitting, zooming and
  /// the mouse during a load, a navigator, transition frames, selection
  /// writes, vector copies to the background, AVI open and close, two
  /// asynchronous components on one outside bitmap, layered PSD reads,
  /// finish handlers that load or change layers, and a progress handler
  /// that repaints the thumbnail view). Any other input is played with the
  /// first sixteen only, as inputs were before there were more, so every
  /// kept input makes the calls it always made.
  static constexpr uint8_t kMarker[2] = {0xF7, 0x31};
  static constexpr uint8_t kMarker2[2] = {0xF7, 0x32};
  static constexpr uint8_t kMarker3[2] = {0xF7, 0x33};
  static bool HasMarker(const uint8_t* Data, size_t Size) {
    return Size >= 2 && Data[0] == kMarker[0] &&
           (Data[1] == kMarker[1] || Data[1] == kMarker2[1] || Data[1] == kMarker3[1]);
  }
  static Integer OperationsOf(const uint8_t* Data, size_t Size) {
    if (!HasMarker(Data, Size)) return 16;
    if (Data[1] == kMarker3[1]) return 34;
    return Data[1] == kMarker2[1] ? 24 : 18;
  }

  void Run() {
    const String oldTemp = DefTEMPPATH;
    FTemp = std::make_unique<filekit::TempDir>("call_sequence_run_");
    DefTEMPPATH = FTemp->path.string() + "/";
    FOut = DefTEMPPATH;
    LKInstallLumerakDialogs();
    TestHooks::SetModalScripted(true);
    TestHooks::SetMessageBoxSink([](const String&, const String&, Integer) { return Integer(IDOK); });
    if (!Form()) {
      Form() = new QWidget;  // kept for the process, as the application is
      Form()->resize(420, 320);
    }
    Form()->show();
    for (auto& b : FOutside) FillPicture(b, 32, 24, 5);
    Integer ops = 0;
    while (FIn.More() && ops++ < 400) Step(FIn, false);
    Teardown();
    Form()->hide();
    TestHooks::Reset();
    LKSetIODialogs(nullptr);
    DefTEMPPATH = oldTemp;
    FTemp.reset();
  }

 private:
  // ---- what the sequence holds
  struct HeldParams {
    Integer Token;
    TIOParamsVals* Record;
  };
  struct HeldBitmap {
    Integer Token;
    TLKBitmap* Bitmap;
  };

  // Where an I/O component works.
  enum Target { kOwn, kOutside0, kOutside1, kImage, kView, kMView, kTargets };
  struct IOSlot {
    std::unique_ptr<TLumerakIO> IO;
    Target On = kOwn;
  };

  // ---- the objects, made on first use
  static QWidget*& Form() {
    static QWidget* form = nullptr;
    return form;
  }
  TLumerakMView& MView() {
    if (!FMView) {
      FMView = std::make_unique<TLumerakMView>();
      FMView->SetParentWindow(Form());
      FMView->SetBounds(0, 0, 200, 150);
      FMView->SetThumbWidth(40);
      FMView->SetThumbHeight(40);
      FMView->SetGridWidth(-1);  // as many columns as fit
      FMView->SetThreadPoolSize(0);
    }
    return *FMView;
  }
  TLumerakView& View() {
    if (!FView) {
      FView = std::make_unique<TLumerakView>();
      FView->SetParentWindow(Form());
      FView->SetBounds(210, 0, 160, 120);
      FillPicture(*FView->GetLKBitmap(), 48, 36, 9);
      FView->Update();
      FView->SetOnProgress([this](TObject*, Integer Per) { FProgress.store(Per); });
      ListenToProgress(FView->GetLumerakIO());
    }
    return *FView;
  }
  TImage& Image() {
    if (!FImage) FImage = std::make_unique<TImage>();
    return *FImage;
  }
  IOSlot& Slot(Integer K) {
    IOSlot& s = FIO[static_cast<size_t>(K)];
    if (!s.IO) {
      s.IO = std::make_unique<TLumerakIO>();
      s.On = kOwn;
      ListenToProgress(s.IO.get());
    }
    return s;
  }
  // The component operation K of the input works with: one of the two
  // components, or the single-image view's own.
  TLumerakIO* IOOf(Integer K) {
    if (K < 2) return Slot(K).IO.get();
    return View().GetLumerakIO();
  }

  // ---- entries by token: every entry carries its own number in its top
  // caption, so the sequence finds an entry wherever moves and sorts put it.
  void TagEntries() {
    if (!FMView) return;
    for (Integer i = 0; i < FMView->GetImageCount(); ++i)
      if (FMView->GetImageTopText(i)->GetCaption().empty())
        FMView->GetImageTopText(i)->SetCaption("#" + std::to_string(++FLastToken));
  }
  Integer TokenAt(Integer Idx) const {
    const String c = FMView->GetImageTopText(Idx)->GetCaption();
    return c.size() > 1 && c[0] == '#' ? std::atoi(c.c_str() + 1) : 0;
  }
  Integer IndexOf(Integer Token) const {
    if (!FMView) return -1;
    for (Integer i = 0; i < FMView->GetImageCount(); ++i)
      if (TokenAt(i) == Token) return i;
    return -1;
  }
  Integer Entries() const { return FMView ? FMView->GetImageCount() : 0; }
  // An index chosen by the input; the last entry often, as the far end of a
  // long list is where releases of far entries start.
  Integer PickEntry(Input& In) {
    const Integer n = Entries();
    if (n == 0) return -1;
    const Integer b = In.Byte();
    if (b >= 192) return n - 1;
    return b % n;
  }

  // Forgets what the sequence holds of entry Token (its picture changed or
  // it went).
  void ForgetLent(Integer Token) {
    FLent.erase(std::remove_if(FLent.begin(), FLent.end(), [&](const HeldBitmap& h) { return h.Token == Token; }),
                FLent.end());
    if (FSelection.Token == Token) FSelection = {};
  }
  void ForgetEntry(Integer Token) {
    ForgetLent(Token);
    FParams.erase(std::remove_if(FParams.begin(), FParams.end(), [&](const HeldParams& h) { return h.Token == Token; }),
                  FParams.end());
  }
  void ForgetAllEntries() {
    FLent.clear();
    FParams.clear();
    FSelection = {};
  }
  // The selection's bitmap is promised while its entry stays selected with
  // the same picture.
  void CheckSelection() {
    if (FSelection.Bitmap == nullptr) return;
    const Integer s = FMView ? FMView->GetSelectedImage() : -1;
    if (s < 0 || TokenAt(s) != FSelection.Token) FSelection = {};
  }
  // A component working on the thumbnail view's selection may change its
  // picture.
  void SelectionMayChange() {
    if (FMView && FMView->GetSelectedImage() >= 0) ForgetLent(TokenAt(FMView->GetSelectedImage()));
    FSelection = {};
  }
  bool AnyWorker() {
    for (auto& s : FIO)
      if (s.IO && s.IO->GetThreadsCount() > 0) return true;
    return FView && FView->GetLumerakIO()->GetThreadsCount() > 0;
  }
  // What the components' progress reports last said (on a worker, or
  // through the view the report is posted to).
  void ListenToProgress(TLumerakIO* IO) {
    IO->OnProgress = [this](TObject*, Integer Per) { FProgress.store(Per); };
  }
  bool WorkerOn(Target T) {
    for (auto& s : FIO)
      if (s.IO && s.On == T && s.IO->GetThreadsCount() > 0) return true;
    return T == kView && FView && FView->GetLumerakIO()->GetThreadsCount() > 0;
  }

  // ---- touching what is held: a pixel read, a field written
  // A byte of the object is read first, so that a freed one is reported
  // with where it was freed.
  static void TouchObject(const void* P) {
    volatile const char* c = static_cast<const char*>(P);
    (void)*c;
  }
  static void TouchBitmap(TLKBitmap* B) {
    if (B != nullptr) TouchObject(B);
    if (B == nullptr || B->GetWidth() <= 0 || B->GetHeight() <= 0) return;
    volatile Byte v = static_cast<const Byte*>(B->GetScanLine(B->GetHeight() - 1))[0];
    (void)v;
  }
  void TouchHeld() {
    // A worker of a component on the thumbnail view may be changing the
    // selection's picture: what was handed out of it is not promised now.
    if (WorkerOn(kMView)) SelectionMayChange();
    for (const HeldParams& h : FParams)
      if (IndexOf(h.Token) >= 0) {
        TouchObject(h.Record);
        h.Record->JPEG_QUALITY = 1 + h.Record->JPEG_QUALITY % 100;
      }
    for (const HeldBitmap& h : FLent)
      if (IndexOf(h.Token) >= 0) TouchBitmap(h.Bitmap);
    CheckSelection();
    if (FSelection.Bitmap) TouchBitmap(FSelection.Bitmap);
  }

  // ---- the thumbnail view
  void PaintMView() {
    if (!FMView) return;
    const Integer w = std::max<Integer>(FMView->GetWidth(), 1), h = std::max<Integer>(FMView->GetHeight(), 1);
    TBitmap screen(w, h, pf24bit);
    FMView->PaintTo(&screen);
    if (FMView->GetThreadPoolSize() > 0) {
      FMView->WaitLoaded(20000);
      FMView->PaintTo(&screen);
    }
    TagEntries();
  }
  void Scroll(Input& In) {
    TLumerakMView& v = MView();
    switch (In.Pick(4)) {
      case 0: v.SetViewY(v.GetViewY() == 0 ? v.GetMaximumViewY() : 0); break;  // to the other end
      case 1: v.SetViewY(0); break;
      case 2: v.CenterSelected(); break;
      default: v.SetViewY(v.GetMaximumViewY() * In.Byte() / 255); break;
    }
    if (!In.Bit()) PaintMView();
  }
  void Select(Input& In) {
    TLumerakMView& v = MView();
    const Integer i = PickEntry(In);
    if (i < 0 || In.Pick(5) == 0)
      v.Deselect();
    else
      v.SetSelectedItem(i);
    CheckSelection();
  }
  void AddEntries(Input& In) {
    TLumerakMView& v = MView();
    switch (In.Pick(4)) {
      case 0: {  // on-demand pictures of a folder, mostly all 60
        const Integer b = In.Byte();
        v.FillFromDirectory(FFiles.PngDir, b < 128 ? -1 : 1 + b % 60);
        break;
      }
      case 1:  // the pages of a file, read when shown (replaces the entries)
        ForgetAllEntries();
        v.LoadFromFileOnDemand(In.Bit() ? FFiles.Tiff : FFiles.Gif);
        break;
      default: {  // a stored picture, appended or inserted
        TLKBitmap b;
        FillPicture(b, 20 + In.Pick(30), 14 + In.Pick(20), In.Byte());
        const Integer n = v.GetImageCount();
        Integer idx;
        if (n > 0 && In.Bit()) {
          idx = In.Pick(n);
          v.InsertImage(idx);
        } else {
          idx = v.AppendImage();
        }
        v.SetLKBitmap(idx, &b);
        break;
      }
    }
    TagEntries();
  }
  // Sorts the entries by token, one way or the other.
  void SortByToken(bool Down) {
    MView().Sort([this, Down](Integer A, Integer B) {
      const Integer a = TokenAt(A), b = TokenAt(B);
      return Down ? Integer(b > a) - Integer(b < a) : Integer(a > b) - Integer(a < b);
    });
  }
  void ChangeEntries(Input& In) {
    TLumerakMView& v = MView();
    const Integer n = v.GetImageCount();
    if (n == 0) return;
    switch (In.Pick(6)) {
      case 0: {
        const Integer i = PickEntry(In);
        ForgetEntry(TokenAt(i));
        v.DeleteImage(i);
        break;
      }
      case 1: v.MoveImage(PickEntry(In), PickEntry(In)); break;
      case 2: v.SwapImages(PickEntry(In), PickEntry(In)); break;
      case 3: SortByToken(In.Bit()); break;
      case 4: {  // a new picture for an entry
        const Integer i = PickEntry(In);
        ForgetLent(TokenAt(i));
        TLKBitmap b;
        FillPicture(b, 18 + In.Pick(20), 12 + In.Pick(20), In.Byte());
        v.SetLKBitmap(i, &b);
        break;
      }
      default:
        if (In.Pick(4) == 0) {
          ForgetAllEntries();
          v.Clear();
        } else {
          const Integer i = PickEntry(In);
          ForgetLent(TokenAt(i));
          v.ReloadImage(i);
        }
        break;
    }
    CheckSelection();
  }
  void Resize(Input& In) {
    TLumerakMView& v = MView();
    switch (In.Pick(3)) {
      case 0: v.SetBounds(0, 0, 60 + In.Pick(300), 50 + In.Pick(250)); break;
      case 1: {
        const Integer t = 16 + In.Pick(80);
        v.SetThumbWidth(t);
        v.SetThumbHeight(t);
        break;
      }
      default: v.SetThreadPoolSize(In.Pick(3) == 0 ? 1 : 0); break;
    }
    if (In.Bit()) PaintMView();
  }
  void Hand(Input& In) {
    TLumerakMView& v = MView();
    switch (In.Pick(5)) {
      case 0: {  // a record, kept as long as its entry
        const Integer i = PickEntry(In);
        if (i < 0) break;
        TIOParamsVals* p = v.GetLumerakMIO()->GetParams(i);
        if (p) FParams.push_back({TokenAt(i), p});
        break;
      }
      case 1: {  // a lent bitmap, kept until it is given back
        const Integer i = PickEntry(In);
        if (i < 0) break;
        const Integer t = TokenAt(i);
        if (i == v.GetSelectedImage() && WorkerOn(kMView)) break;
        if (std::any_of(FLent.begin(), FLent.end(), [&](const HeldBitmap& h) { return h.Token == t; })) break;
        if (TLKBitmap* b = v.GetTLKBitmap(i)) FLent.push_back({t, b});
        break;
      }
      case 2: {  // gives one back
        if (FLent.empty()) break;
        const size_t k = static_cast<size_t>(In.Pick(static_cast<Integer>(FLent.size())));
        const Integer i = IndexOf(FLent[k].Token);
        FLent.erase(FLent.begin() + static_cast<std::ptrdiff_t>(k));
        if (i >= 0) v.ReleaseBitmap(i);
        break;
      }
      case 3: {  // the selection's bitmap
        const Integer s = v.GetSelectedImage();
        if (WorkerOn(kMView)) break;
        if (TLKBitmap* b = v.GetLKBitmap(); b && s >= 0) FSelection = {TokenAt(s), b};
        break;
      }
      default: break;  // only touches what is held
    }
    TouchHeld();
  }
  // The multi-image component: pages in and out, and the options form,
  // whose script does what the input says behind it before OK or Cancel.
  void MultiIO(Input& In, bool InForm) {
    TLumerakMView& v = MView();
    TLumerakMIO* mio = v.GetLumerakMIO();
    switch (In.Pick(InForm ? 3 : 5)) {
      case 0: mio->SaveToFileTIFF(FOut + "m.tif"); break;
      case 1: {
        TMemoryStream s;
        mio->SaveToStreamTIFF(&s);
        break;
      }
      case 2: mio->SaveToFileGIF(FOut + "m.gif"); break;
      case 3:
        SelectionMayChange();
        if (In.Bit())
          mio->LoadFromFileTIFF(FFiles.Tiff);
        else
          mio->LoadFromFileGIF(FFiles.Gif);
        TagEntries();
        break;
      default: {
        if (v.GetImageCount() == 0) break;
        static const TPreviewParam kPages[] = {ppAUTO, ppPNG, ppJPEG, ppTIFF};
        const Integer idx = In.Pick(4) == 0 ? -1 : PickEntry(In);
        const TPreviewParam page = kPages[In.Pick(4)];
        const Integer behind = 1 + In.Pick(3);
        const bool ok = In.Pick(4) != 3;
        TestHooks::PushModalStep([this, &In, behind, ok](TCustomForm* Form) {
          for (Integer k = 0; k < behind; ++k) Step(In, true);
          if (ok) ClickOk(Form);
        });
        mio->DoPreviews(idx, PreviewPage(page));
        TagEntries();
        break;
      }
    }
    TouchHeld();
  }
  static bool ClickOk(TWinControl* Parent) {
    for (Integer i = 0; i < Parent->GetControlCount(); ++i) {
      TControl* c = Parent->GetControl(i);
      if (auto* b = dynamic_cast<TButton*>(c); b && b->GetModalResult() == mrOk) {
        b->Click();
        return true;
      }
      if (auto* w = dynamic_cast<TWinControl*>(c); w && ClickOk(w)) return true;
    }
    return false;
  }

  // ---- the I/O components
  void Attach(Input& In) {
    const Integer k = In.Pick(2);
    IOSlot& s = Slot(k);
    // The first choices are the ones where a worker works on a picture the
    // component does not own.
    static const Target kChoices[kTargets] = {kOutside0, kView, kMView, kOutside1, kImage, kOwn};
    const Target t = kChoices[In.Pick(kTargets)];
    switch (t) {
      case kOwn: s.IO->SetAttachedLKBitmap(nullptr); break;
      case kOutside0:
      case kOutside1: s.IO->SetAttachedLKBitmap(&FOutside[t == kOutside0 ? 0 : 1]); break;
      case kImage: s.IO->SetTImage(In.Bit() ? &Image() : nullptr); break;
      case kView: s.IO->SetAttachedLumerak(&View()); break;
      default: s.IO->SetAttachedLumerak(&MView().GetViewLink()); break;
    }
    s.On = t;
    if (s.IO->GetAttachedLumerak() == nullptr && s.IO->GetAttachedLKBitmap() == nullptr &&
        s.IO->GetAttachedTImage() == nullptr)
      s.On = kOwn;
  }
  void Mode(Input& In) {
    TLumerakIO* io = IOOf(In.Pick(3));
    io->SetAsyncEnabled(!In.Bit());
  }
  void LoadSave(Input& In) {
    const Integer k = In.Pick(3);
    TLumerakIO* io = IOOf(k);
    if (k < 2 && FIO[static_cast<size_t>(k)].On == kMView) SelectionMayChange();
    const std::string out = FOut + "io" + std::to_string(k);
    Integer what = In.Pick(7);
    if (Skipped(100 + what)) what = 2;
    switch (what) {
      case 0: {  // routines that save into a stream of their own
        TLKTIFFHandler pages;
        if (k == 2 && In.Bit())
          pages.InsertPageAsImage(static_cast<TComponent*>(&View()), 0);
        else
          pages.InsertPageAsImage(io, 0);
        break;
      }
      case 1: {
        static const TLKTextFormat kForms[] = {lktfPascal, lktfHEX, lktfBase64, lktfASCIIArt};
        io->SaveToText(out + ".txt", In.Bit() ? lkftBMP : lkftPNG, kForms[In.Pick(4)]);
        break;
      }
      case 2: io->LoadFromFilePNG(In.Bit() ? FFiles.Png : FFiles.BigPng); break;
      case 3: io->LoadFromFile(FFiles.Singles[static_cast<size_t>(In.Pick(static_cast<Integer>(FFiles.Singles.size())))]); break;
      case 4: io->SaveToFilePNG(out + ".png"); break;
      case 5: io->SaveToFile(out + (In.Bit() ? ".jpg" : ".bmp")); break;
      default: {
        TMemoryStream s;
        io->SaveToStream(&s, In.Bit() ? lkftPNG : lkftBMP);
        io->WaitThreads(false);
        break;
      }
    }
    if (In.Pick(3) == 0) io->WaitThreads(In.Pick(4) == 0);
  }
  void SingleForm(Input& In) {
    TLumerakIO* io = IOOf(In.Pick(3));
    const bool ok = In.Bit();
    TestHooks::PushModalStep([ok](TCustomForm* Form) {
      if (ok) ClickOk(Form);
    });
    io->DoPreviews(PreviewPage(In.Bit() ? ppPNG : ppJPEG));
  }

  // ---- a component following the thumbnail view's selection
  // At least Count entries with stored pictures of their own.
  void EnsureEntries(Input& In, Integer Count) {
    TLumerakMView& v = MView();
    while (v.GetImageCount() < Count) {
      TLKBitmap b;
      FillPicture(b, 20 + In.Pick(16), 14 + In.Pick(16), In.Byte());
      v.SetLKBitmap(v.AppendImage(), &b);
    }
    TagEntries();
  }
  // A selection change of any kind: another entry, none, all entries gone,
  // the selected one deleted, another deleted, moved, swapped or sorted, or
  // a new picture for the selected entry.
  void ChangeSelection(Input& In) {
    TLumerakMView& v = MView();
    const Integer n = v.GetImageCount();
    if (n == 0) return;
    const Integer s = v.GetSelectedImage();
    const Integer other = PickEntry(In);
    switch (In.Pick(9)) {
      case 0: v.SetSelectedItem(other); break;
      case 1: v.Deselect(); break;
      case 2:
        ForgetAllEntries();
        v.Clear();
        break;
      case 3: {
        const Integer i = s >= 0 ? s : other;
        ForgetEntry(TokenAt(i));
        v.DeleteImage(i);
        break;
      }
      case 4:
        ForgetEntry(TokenAt(other));
        v.DeleteImage(other);
        break;
      case 5: v.SwapImages(s >= 0 ? s : 0, other); break;
      case 6: v.MoveImage(other, In.Pick(n)); break;
      case 7: SortByToken(In.Bit()); break;
      default: {
        if (s < 0) break;
        ForgetLent(TokenAt(s));
        TLKBitmap b;
        FillPicture(b, 18 + In.Pick(20), 12 + In.Pick(20), In.Byte());
        v.SetLKBitmap(s, &b);
        break;
      }
    }
    CheckSelection();
  }
  // A load into the selection's picture or a save of it, by a component on
  // the thumbnail view.
  void SelectionLoadSave(Input& In, Integer K) {
    TLumerakIO* io = Slot(K).IO.get();
    SelectionMayChange();
    switch (In.Pick(4)) {
      case 0: io->LoadFromFilePNG(FFiles.Png); break;
      case 1: io->LoadFromFilePNG(FFiles.BigPng); break;
      case 2: io->LoadFromFile(FFiles.Jpeg); break;
      default: io->SaveToFilePNG(FOut + "sel" + std::to_string(K) + ".png"); break;
    }
  }
  // A component attached to the thumbnail view (so working on its
  // selection's picture), in either mode, loads or saves; while it works
  // the selection changes; then it may load or save again, on whatever the
  // selection is then.
  void SelectionIO(Input& In) {
    const Integer k = In.Pick(2);
    IOSlot& slot = Slot(k);
    EnsureEntries(In, 2 + In.Pick(3));
    TLumerakMView& v = MView();
    if (In.Bit()) v.Deselect();  // attached with or without a selection
    if (slot.On != kMView) {
      slot.IO->SetAttachedLumerak(&v.GetViewLink());
      slot.On = kMView;
    }
    if (In.Bit()) v.SetSelectedItem(PickEntry(In));
    slot.IO->SetAsyncEnabled(In.Bit());
    SelectionLoadSave(In, k);
    ChangeSelection(In);
    TagEntries();
    if (In.Bit()) {
      SelectionMayChange();
      if (In.Bit()) slot.IO->SetAsyncEnabled(In.Bit());
      SelectionLoadSave(In, k);
    }
    switch (In.Pick(3)) {
      case 0: slot.IO->WaitThreads(In.Pick(4) == 0); break;
      case 1: Pump(In); break;
      default: break;
    }
  }
  // The selection's bitmap (GetLKBitmap) and lent bitmaps (GetTLKBitmap,
  // of the selected entry too) held across swaps, moves, deletes and sorts
  // of other entries and the next selection, and touched after each call.
  void HeldSelection(Input& In) {
    EnsureEntries(In, 2 + In.Pick(4));
    TLumerakMView& v = MView();
    // A component's worker on the selection's picture finishes first: what
    // it changes is not handed out meanwhile.
    for (auto& s : FIO)
      if (s.IO && s.On == kMView) s.IO->WaitThreads(false);
    v.SetSelectedItem(PickEntry(In));
    const Integer sel = v.GetSelectedImage();
    if (sel < 0) return;
    if (TLKBitmap* b = v.GetLKBitmap()) FSelection = {TokenAt(sel), b};
    const Integer lend = In.Bit() ? sel : PickEntry(In);
    const Integer t = TokenAt(lend);
    if (!std::any_of(FLent.begin(), FLent.end(), [&](const HeldBitmap& h) { return h.Token == t; }))
      if (TLKBitmap* b = v.GetTLKBitmap(lend)) FLent.push_back({t, b});
    TouchHeld();
    for (Integer calls = 1 + In.Pick(3); calls > 0 && v.GetImageCount() > 0; --calls) {
      const Integer n = v.GetImageCount();
      const Integer s = v.GetSelectedImage();
      switch (In.Pick(6)) {
        case 0: v.SwapImages(PickEntry(In), PickEntry(In)); break;
        case 1: {  // another entry goes
          const Integer i = PickEntry(In);
          if (i == s) break;
          ForgetEntry(TokenAt(i));
          v.DeleteImage(i);
          break;
        }
        case 2: v.MoveImage(PickEntry(In), In.Pick(n)); break;
        case 3: SortByToken(In.Bit()); break;
        case 4:  // the selection's bitmap asked for again
          if (s >= 0)
            if (TLKBitmap* b = v.GetLKBitmap()) FSelection = {TokenAt(s), b};
          break;
        default: v.SetSelectedItem(PickEntry(In)); break;
      }
      CheckSelection();
      TouchHeld();
    }
  }

  // ---- the single-image view's layers
  void Layers(Input& In) {
    TLumerakView& v = View();
    if (In.Pick(3) == 0 || WorkerOn(kView)) {
      // Repaints, again and again while a worker loads into the view or
      // saves from it (as a program's animation or a resize would).
      Integer n = 0;
      do {
        v.Repaint();
        Application->ProcessMessages();
      } while (WorkerOn(kView) && ++n < 2000);
      return;
    }
    switch (In.Pick(4)) {
      case 0: v.LayersAdd(); break;
      case 1:
        if (v.GetLayersCount() > 1) v.LayersRemove(1 + In.Pick(v.GetLayersCount() - 1));
        break;
      case 2: v.SetLayersCurrent(In.Pick(v.GetLayersCount())); break;
      default: TouchBitmap(v.GetLayerBitmap(In.Pick(v.GetLayersCount()))); break;
    }
    v.PaintNow();
  }

  // ---- the single-image view changing its own picture, maybe while a
  // component's worker loads into it or saves from it
  void ViewPicture(Input& In) {
    TLumerakView& v = View();
    if (In.Bit()) LoadSave(In);  // often with a worker running on it
    switch (In.Pick(9)) {
      case 0: v.SetExternalBitmap(In.Pick(3) == 0 ? nullptr : &FOutside[static_cast<size_t>(In.Pick(2))]); break;
      case 1: v.Blank(); break;
      case 2: v.Clear(); break;
      case 3: v.Assign(nullptr); break;
      case 4: v.SetLegacyBitmap(In.Bit()); break;
      case 5:
        if (v.GetLayersCount() > 1) v.LayersRemove(v.GetLayersCurrent() >= 0 ? v.GetLayersCurrent() : 1);
        break;
      case 6: v.LayersClear(); break;
      case 7:
        if (v.GetLayersCount() < 2) v.LayersAdd();
        v.LayersMerge(0, 1, In.Bit());
        break;
      default: {
        v.LayersAdd();
        v.SetLayersCurrent(In.Pick(v.GetLayersCount()));
        break;
      }
    }
    if (In.Bit()) v.PaintNow();
    if (In.Bit()) Pump(In);
  }
  // A timed transition (a pan-zoom most often) that a later call may meet
  // still running: the ticks come from the event loop.
  void Transition(Input& In) {
    TLumerakView& v = View();
    static const TLKTransitionType kEffects[] = {lkttPanZoom, lkttPanZoom, lkttCrossDissolve, lkttFadeOutIn};
    v.PrepareTransition();
    v.SetTransitionEndRect({0, 0, 10 + In.Pick(40), 10 + In.Pick(30)});
    v.RunTransition(kEffects[In.Pick(4)], 20 + In.Pick(200));
    if (In.Bit()) ViewPicture(In);
    for (Integer k = In.Pick(4); k > 0; --k) Pump(In);
    if (In.Pick(4) == 0) v.AbortTransition();
  }
  // A component calls on the view's picture while another one (or the
  // view's own) may still load into it: text, options form, print drawing,
  // a copy of the picture.
  void SecondComponent(Input& In) {
    const Integer k = In.Pick(2);
    IOSlot& s = Slot(k);
    if (s.On != kView) {
      s.IO->SetAttachedLumerak(&View());
      s.On = kView;
    }
    TLumerakIO* other = IOOf(In.Bit() ? 2 : 1 - k);
    other->SetAsyncEnabled(true);
    other->LoadFromFilePNG(In.Bit() ? FFiles.BigPng : FFiles.Png);
    switch (In.Pick(5)) {
      case 0: s.IO->SaveToText(FOut + "second.txt", lkftPNG, lktfASCIIArt); break;
      case 1: s.IO->SaveToText(FOut + "second.txt", lkftBMP, In.Bit() ? lktfBase64 : lktfHEX); break;
      case 2: {
        TBitmap page(120, 90, pf24bit);
        s.IO->PrintImagePosEx(page.GetCanvas(), 72, 72, 0.1, 0.1, 1.2, 0.9, 1);
        break;
      }
      case 3: {
        const bool ok = In.Bit();
        TestHooks::PushModalStep([ok](TCustomForm* Form) {
          if (ok) ClickOk(Form);
        });
        s.IO->DoPreviews(PreviewPage(ppPNG));
        break;
      }
      default: {
        TLKBitmap copy;
        if (TLKBitmap* b = View().GetLKBitmap()) {
          if (!AnyWorker()) copy.Assign(b);
        }
        break;
      }
    }
    if (In.Bit()) Pump(In);
  }
  // The processing component on the view (whose component may be loading)
  // or on the thumbnail view's selection.
  void Processing(Input& In) {
    if (!FProc) FProc = std::make_unique<TLumerakProc>();
    if (In.Pick(3) == 0 && FMView) {
      if (WorkerOn(kMView)) SelectionMayChange();
      FProc->SetAttachedLumerak(&MView().GetViewLink());
      SelectionMayChange();
    } else {
      FProc->SetAttachedLumerak(&View());
    }
    if (In.Bit()) {
      TLumerakIO* io = IOOf(2);
      io->SetAsyncEnabled(true);
      io->LoadFromFilePNG(In.Bit() ? FFiles.BigPng : FFiles.Png);
    }
    switch (In.Pick(4)) {
      case 0: FProc->Negative(); break;
      case 1: FProc->Flip(In.Bit() ? fdHorizontal : fdVertical); break;
      case 2: FProc->Contrast(In.Pick(100) - 50); break;
      default: {
        const bool ok = In.Bit();
        TestHooks::PushModalStep([ok](TCustomForm* Form) {
          if (ok) ClickOk(Form);
        });
        FProc->DoPreviews({peContrast});
        break;
      }
    }
    if (In.Bit()) Pump(In);
  }
  // Calls that read or write only a component's parameter record, maybe
  // beside that component's worker.
  void RecordCalls(Input& In) {
    const Integer k = In.Pick(3);
    TLumerakIO* io = IOOf(k);
    if (In.Bit()) {
      if (k < 2 && FIO[static_cast<size_t>(k)].On == kMView) SelectionMayChange();
      io->SetAsyncEnabled(true);
      io->LoadFromFilePNG(In.Bit() ? FFiles.BigPng : FFiles.Png);
    }
    switch (In.Pick(6)) {
      case 0: io->ParamsFromFile(In.Bit() ? FFiles.Jpeg : FFiles.Tiff); break;
      case 1: io->ParamsFromFileFormat(FFiles.Gif, lkftGIF); break;
      case 2: {
        TFileStream f(FFiles.Jpeg, fmOpenRead);
        io->ParamsFromStream(&f);
        break;
      }
      case 3: io->CheckDPI(); break;
      case 4: io->AssignParams(IOOf((k + 1) % 3)); break;
      default: {
        const String target = FOut + "inject.jpg";
        std::error_code ec;
        std::filesystem::copy_file(FFiles.Jpeg, target, std::filesystem::copy_options::overwrite_existing, ec);
        io->InjectJpegIPTC(target);
        break;
      }
    }
    if (In.Bit()) Pump(In);
  }
  // A draw handler of the layers' boxes that removes or clears layers
  // while the view paints them.
  void DrawHandler(Input& In) {
    TLumerakView& v = View();
    while (v.GetLayersCount() < 3) v.LayersAdd();
    const Integer what = In.Pick(3);
    // Once per paint; the flag outlives a paint the view may put off.
    auto done = std::make_shared<bool>(false);
    v.OnDrawLayerBox = [&v, what, done](TObject*, TBitmap*, TLKLayer*) {
      if (*done) return;
      *done = true;
      if (what == 0)
        v.LayersClear();
      else if (v.GetLayersCount() > 1)
        v.LayersRemove(what == 1 ? v.GetLayersCount() - 1 : 1);
    };
    v.SetLayersDrawBox(true);
    v.PaintNow();
    v.OnDrawLayerBox = nullptr;
    v.SetLayersDrawBox(In.Bit());
  }

  // ---- the roads a worker's picture met beside the earlier operations
  // The view's own component (or a slot on the view) loads on a worker.
  void LoadIntoView(Input& In) {
    TLumerakIO* io = IOOf(2);
    if (In.Pick(3) == 0) {
      const Integer k = In.Pick(2);
      IOSlot& s = Slot(k);
      if (s.On != kView) {
        s.IO->SetAttachedLumerak(&View());
        s.On = kView;
      }
      io = s.IO.get();
    }
    io->SetAsyncEnabled(In.Pick(4) != 0);
    io->LoadFromFilePNG(In.Bit() ? FFiles.BigPng : FFiles.Png);
  }
  // Fitting, zooming, the wheel, the mouse and synchronised layers while
  // a load may run into the view.
  void FitZoomMouse(Input& In) {
    TLumerakView& v = View();
    if (In.Pick(4) != 0) LoadIntoView(In);
    for (Integer calls = 1 + In.Pick(4); calls > 0; --calls) {
      switch (In.Pick(10)) {
        case 0: v.Fit(); break;
        case 1: v.Stretch(); break;
        case 2: v.FitToWidth(); break;
        case 3: v.FitToHeight(); break;
        case 4: v.SetZoom(10 + In.Pick(400)); break;
        case 5: v.DoMouseWheelScroll(In.Bit() ? 120 : -120, In.Pick(160), In.Pick(120), In.Bit()); break;
        case 6: {
          Integer r[8];
          v.GetRenderRectangles(r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7]);
          break;
        }
        case 7: v.SetLayersSync(In.Bit()); break;
        case 8:
          v.MouseSelectRectangle(In.Pick(160), In.Pick(120), {});
          v.MouseMoveScroll();
          break;
        default: v.ZoomAt(In.Pick(160), In.Pick(120), 50 + In.Pick(300), In.Bit()); break;
      }
      if (In.Bit()) Pump(In);
    }
  }
  // A navigator of the view, kept while the view's picture changes, is
  // freed or loads.
  void Navigator(Input& In) {
    TLumerakView& v = View();
    if (!FNav || In.Pick(4) == 0) {
      v.SetNavigator(nullptr);
      FNav = std::make_unique<TLumerakView>();
      FNav->SetParentWindow(Form());
      FNav->SetBounds(210, 125, 80, 60);
      v.SetNavigator(FNav.get());
    }
    if (In.Bit()) LoadIntoView(In);
    switch (In.Pick(6)) {
      case 0:
        if (v.GetLayersCount() > 1) v.LayersRemove(v.GetLayersCurrent());
        break;
      case 1: v.LayersClear(); break;
      case 2: v.SetExternalBitmap(In.Bit() ? &FOutside[static_cast<size_t>(In.Pick(2))] : nullptr); break;
      case 3: {
        TMemoryStream m;
        v.LayersSaveToStream(&m, 0);
        m.SetPosition(0);
        v.LayersLoadFromStream(&m);
        break;
      }
      case 4: v.SetNavigatorRect(); break;
      default: v.SetNavigator(In.Bit() ? FNav.get() : nullptr); break;
    }
    if (In.Bit()) FNav->PaintNow();
    if (In.Bit()) Pump(In);
  }
  // Frames of a transition made one by one from the view's picture.
  void TransitionFrames(Input& In) {
    TLumerakView& v = View();
    if (In.Bit()) LoadIntoView(In);
    static const TLKTransitionType kEffects[] = {lkttPanZoom, lkttCrossDissolve, lkttFadeOutIn};
    TBitmap start(40, 30, pf24bit), target(40, 30, pf24bit), frame(40, 30, pf24bit);
    v.SetTransitionStartRect({0, 0, 10 + In.Pick(40), 10 + In.Pick(30)});
    v.SetTransitionEndRect({In.Pick(10), In.Pick(10), 20 + In.Pick(40), 20 + In.Pick(30)});
    v.PrepareTransitionBitmap(&start, &target, kEffects[In.Pick(3)]);
    for (Integer k = 1 + In.Pick(3); k > 0; --k) {
      v.CreateTransitionBitmapFrame(In.Pick(1025), &frame);
      if (In.Bit()) ViewPicture(In);
      if (In.Bit()) Pump(In);
    }
  }
  // Writes through the selection while a load may run into the view.
  void SelectionWrites(Input& In) {
    TLumerakView& v = View();
    if (In.Pick(4) != 0) LoadIntoView(In);
    v.SetSelectionBase(In.Bit() ? lksbBitmap : lksbClientArea);
    v.Select(In.Pick(30), In.Pick(30), 10 + In.Pick(60), 10 + In.Pick(60), lkspReplace);
    switch (In.Pick(5)) {
      case 0: {
        TLumerakView other;
        v.AssignSelTo(&other);
        break;
      }
      case 1: {
        TBitmap source(40, 40, pf24bit);
        const TPoint points[] = {{0, 0}, {30, 2}, {20, 30}};
        v.CopyFromPolygon(&source, points, 3, TPoint{In.Pick(20), In.Pick(20)});
        break;
      }
      case 2: v.SetSelectedPixelsColor(TRGB{Byte(In.Byte()), 0, 0}); break;
      case 3: v.SetAlphaRangePixelsColor(0, In.Byte(), TRGB{0, Byte(In.Byte()), 0}); break;
      default: {
        TLKBitmap copy;
        v.CopySelectionToLKBitmap(&copy);
        break;
      }
    }
    if (In.Bit()) Pump(In);
  }
  // A vector view whose objects are burnt into its background while its
  // component loads into it.
  void VectorCopies(Input& In) {
    if (!FVect) {
      FVect = std::make_unique<TLumerakVect>(nullptr);
      FVect->SetParentWindow(Form());
      FVect->SetBounds(0, 160, 120, 90);
      FillPicture(*FVect->GetLKBitmap(), 60, 40, 11);
      FVect->Update();
      FVectIO = std::make_unique<TLumerakIO>();
      FVectIO->SetAttachedLumerak(FVect.get());
    }
    const Integer hobj = FVect->AddNewObject();
    FVect->SetObjRect(hobj, TRect{In.Pick(30), In.Pick(30), 10 + In.Pick(50), 10 + In.Pick(50)});
    if (In.Pick(4) != 0) {
      FVectIO->SetAsyncEnabled(true);
      FVectIO->LoadFromFilePNG(In.Bit() ? FFiles.BigPng : FFiles.Png);
    }
    if (In.Bit())
      FVect->CopyObjectsToBack(In.Bit());
    else
      FVect->CopyObjectToBack(hobj, In.Bit());
    if (In.Bit()) Pump(In);
    if (In.Pick(4) == 0) {
      FVectIO.reset();
      FVect.reset();
    }
  }
  // An AVI opened, read on a worker and closed (or another one made) while
  // the read may still run.
  void AviOpenClose(Input& In) {
    const Integer k = In.Pick(3);
    TLumerakIO* io = IOOf(k);
    if (k < 2 && FIO[static_cast<size_t>(k)].On == kMView) SelectionMayChange();
    io->SetAsyncEnabled(In.Bit());
    const Integer frames = io->OpenAVIFile(FFiles.Avi);
    for (Integer n = 1 + In.Pick(3); n > 0 && frames > 0; --n) io->LoadFromAVI(In.Pick(frames));
    switch (In.Pick(4)) {
      case 0: io->CloseAVIFile(); break;
      case 1: io->CreateAVIFile(FOut + "made.avi", 5, "DIB "); io->CloseAVIFile(); break;
      case 2: io->AbandonAVIFile(); break;
      default: Pump(In); io->CloseAVIFile(); break;
    }
    if (In.Bit()) Pump(In);
  }
  // Both components on one outside bitmap, the second on a worker too.
  void TwoOnOneOutside(Input& In) {
    const size_t o = static_cast<size_t>(In.Pick(2));
    for (Integer k = 0; k < 2; ++k) {
      IOSlot& s = Slot(k);
      s.IO->SetAttachedLKBitmap(&FOutside[o]);
      s.On = o == 0 ? kOutside0 : kOutside1;
      s.IO->SetAsyncEnabled(k == 1 || In.Bit());
    }
    for (Integer k = 0; k < 2; ++k) {
      TLumerakIO* io = Slot(k).IO.get();
      switch (In.Pick(3)) {
        case 0: io->LoadFromFilePNG(In.Bit() ? FFiles.BigPng : FFiles.Png); break;
        case 1: io->SaveToFilePNG(FOut + "outside" + std::to_string(k) + ".png"); break;
        default: io->SaveToFile(FOut + "outside" + std::to_string(k) + ".bmp"); break;
      }
    }
    if (In.Bit()) Pump(In);
  }
  // A PSD read with its layers into the view, while the layers change.
  void LayeredPsd(Input& In) {
    TLumerakView& v = View();
    TLumerakIO* io = IOOf(2);
    io->GetIOParams()->PSD_LOADLAYERS = In.Pick(4) != 0;
    io->SetAsyncEnabled(In.Pick(4) != 0);
    io->LoadFromFilePSD(FFiles.Psd);
    for (Integer calls = In.Pick(4); calls > 0; --calls) {
      const Integer n = v.GetLayersCount();
      switch (In.Pick(6)) {
        case 0:
          if (n > 1) v.LayersRemove(In.Pick(n));
          break;
        case 1: v.LayersInsert(In.Pick(n + 1)); break;
        case 2:
          if (n > 1) v.LayersMove(In.Pick(n), In.Pick(n));
          break;
        case 3:
          if (n > 1) v.LayersMerge(0, 1, In.Bit());
          break;
        case 4: {
          TLKBitmap merged;
          if (n > 1) v.LayersMergeTo(0, n - 1, &merged);
          break;
        }
        default: v.LayersClear(); break;
      }
    }
    if (In.Bit()) Pump(In);
    io->GetIOParams()->PSD_LOADLAYERS = false;
  }
  // The view's component's finish handler starts the next load (a slide
  // show) or clears the layers, while the program calls on the view.
  void HandlerLoads(Input& In) {
    TLumerakView& v = View();
    TLumerakIO* io = IOOf(2);
    const Integer what = In.Pick(3);
    auto left = std::make_shared<Integer>(1 + In.Pick(2));
    const std::string next = In.Bit() ? FFiles.Png : FFiles.BigPng;
    io->OnFinishWork = [this, io, what, left, next](TObject*) {
      if (*left <= 0 || !FView) return;
      --*left;
      if (what == 0)
        io->LoadFromFilePNG(next);
      else if (what == 1)
        FView->LayersClear();
      else if (FView->GetLayersCount() > 1)
        FView->LayersRemove(FView->GetLayersCount() - 1);
    };
    while (v.GetLayersCount() < 3) v.LayersAdd();
    io->SetAsyncEnabled(true);
    io->LoadFromFilePNG(In.Bit() ? FFiles.BigPng : FFiles.Png);
    switch (In.Pick(5)) {
      case 0: v.LayersRemove(v.GetLayersCurrent()); break;
      case 1: v.LayersClear(); break;
      case 2: v.SetExternalBitmap(In.Bit() ? &FOutside[static_cast<size_t>(In.Pick(2))] : nullptr); break;
      case 3: v.SetLegacyBitmap(In.Bit()); break;
      default: v.ChangeResolution(50 + In.Pick(250), rfNone); break;
    }
    for (Integer k = 1 + In.Pick(3); k > 0; --k) Pump(In);
    io->WaitThreads(false);
    Application->ProcessMessages();
    io->OnFinishWork = nullptr;
    ListenToProgress(io);
  }
  // A progress handler that repaints the thumbnail view while a read of
  // its pages (or the on-demand reader under its strip) runs.
  void ProgressOverThumbnails(Input& In) {
    TLumerakMView& v = MView();
    auto depth = std::make_shared<Integer>(0);
    const auto repaint = [this, depth](TObject*, Integer Per) {
      FProgress.store(Per);
      if (!FMView || *depth > 0) return;
      ++*depth;
      TBitmap screen(std::max<Integer>(FMView->GetWidth(), 1), std::max<Integer>(FMView->GetHeight(), 1), pf24bit);
      FMView->PaintTo(&screen);
      --*depth;
    };
    v.SetOnProgress(repaint);
    switch (In.Pick(4)) {
      case 0:
        ForgetAllEntries();
        v.LoadFromFileOnDemand(In.Bit() ? FFiles.Tiff : FFiles.Gif);
        PaintMView();
        break;
      case 1: {
        SelectionMayChange();
        TLumerakMIO* mio = v.GetLumerakMIO();
        if (In.Bit())
          mio->LoadFromFileTIFF(FFiles.Tiff);
        else
          mio->LoadFromFileGIF(FFiles.Gif);
        break;
      }
      case 2: {
        const Integer k = In.Pick(2);
        IOSlot& s = Slot(k);
        EnsureEntries(In, 2);
        if (s.On != kMView) {
          s.IO->SetAttachedLumerak(&v.GetViewLink());
          s.On = kMView;
        }
        SelectionMayChange();
        s.IO->OnProgress = repaint;
        s.IO->SetAsyncEnabled(In.Bit());
        s.IO->LoadFromFilePNG(In.Bit() ? FFiles.BigPng : FFiles.Tiff);
        break;
      }
      default: v.GetLumerakMIO()->SaveToFileTIFF(FOut + "progress.tif"); break;
    }
    if (In.Bit()) Pump(In);
    for (auto& s : FIO)
      if (s.IO && s.On == kMView) {
        s.IO->WaitThreads(false);
        ListenToProgress(s.IO.get());
      }
    Application->ProcessMessages();
    if (FMView) FMView->SetOnProgress(nullptr);
    TagEntries();
  }

  // ---- destruction of one object (it comes back on its next use)
  void Destroy(Integer What) {
    switch (What) {
      case 0:
      case 1: {
        IOSlot& s = FIO[static_cast<size_t>(What)];
        s.IO.reset();
        s.On = kOwn;
        break;
      }
      case 2:
        FProc.reset();
        if (FView) FView->SetNavigator(nullptr);
        FNav.reset();
        FView.reset();
        break;
      case 3:
        FProc.reset();
        ForgetAllEntries();
        FMView.reset();
        break;
      default: FImage.reset(); break;
    }
    for (auto& s : FIO)
      if (s.IO && ((What == 2 && s.On == kView) || (What == 3 && s.On == kMView) || (What == 4 && s.On == kImage)))
        s.On = kOwn;
  }

  // Handles the posted work; or, first, waits (handling it meanwhile) until
  // a running worker has reported a quarter, half or three quarters of its
  // work, so that the next call comes while the worker is inside it.
  void Pump(Input& In) {
    const Integer quarter = In.Pick(4);
    if (quarter > 0) {
      FProgress.store(0);
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (FProgress.load() < quarter * 25 && AnyWorker() && std::chrono::steady_clock::now() < until) {
        Application->ProcessMessages();
        std::this_thread::yield();
      }
    }
    Application->ProcessMessages();
    if (FMView && FMView->GetThreadPoolSize() > 0) FMView->TakeLoadedImages();
    TagEntries();
  }

  // One call (or a few that belong together) of the input. Inside the
  // options form only what a program may do behind a modal form: scroll,
  // select, paint, hand out and touch, and pump the queue.
  void Step(Input& In, bool InForm) {
    Integer op = In.Pick(InForm ? 5 : FOperations);
    if (Skipped(op)) op = 4;
    try {
      switch (op) {
        case 0: Scroll(In); break;
        case 1: Select(In); break;
        case 2: Hand(In); break;
        case 3: PaintMView(); break;
        case 4: Pump(In); break;
        case 5: AddEntries(In); break;
        case 6: ChangeEntries(In); break;
        case 7: Resize(In); break;
        case 8: MultiIO(In, false); break;
        case 9: Attach(In); break;
        case 10: Mode(In); break;
        case 11:
        case 12: LoadSave(In); break;
        case 13: Layers(In); break;
        case 14: SingleForm(In); break;
        case 15: Destroy(In.Pick(5)); break;
        case 16: SelectionIO(In); break;
        case 17: HeldSelection(In); break;
        case 18: ViewPicture(In); break;
        case 19: Transition(In); break;
        case 20: SecondComponent(In); break;
        case 21: Processing(In); break;
        case 22: RecordCalls(In); break;
        case 23: DrawHandler(In); break;
        case 24: FitZoomMouse(In); break;
        case 25: Navigator(In); break;
        case 26: TransitionFrames(In); break;
        case 27: SelectionWrites(In); break;
        case 28: VectorCopies(In); break;
        case 29: AviOpenClose(In); break;
        case 30: TwoOnOneOutside(In); break;
        case 31: LayeredPsd(In); break;
        case 32: HandlerLoads(In); break;
        default: ProgressOverThumbnails(In); break;
      }
    } catch (...) {
      // A refusal a call may raise (a file that cannot be made, an index
      // the component rejects) is part of what a program sees.
    }
    TagEntries();
    TouchHeld();
    if (Tracing()) Trace(op);
  }
  // CALL_SEQUENCE_SKIP (operation numbers separated by commas) turns those
  // operations into pumps of the queue, and 100 + n the n-th choice of a
  // load or save into a load: a campaign can leave a fault it has already
  // found aside and look for the others.
  static bool Skipped(Integer Op) {
    const std::vector<Integer>& skipped = SkippedOps();
    return std::find(skipped.begin(), skipped.end(), Op) != skipped.end();
  }

 public:
  /// The operations left aside: CALL_SEQUENCE_SKIP's at first; a replay
  /// sets those an input was found with.
  static std::vector<Integer>& SkippedOps() {
    static std::vector<Integer> ops = ParseOps(std::getenv("CALL_SEQUENCE_SKIP"));
    return ops;
  }
  /// Operation numbers separated by commas or dashes ("2,8" or "2-8").
  static std::vector<Integer> ParseOps(const char* List) {
    std::vector<Integer> ops;
    for (const char* p = List; p && *p;) {
      char* end = nullptr;
      const long v = std::strtol(p, &end, 10);
      if (end == p) break;
      ops.push_back(static_cast<Integer>(v));
      p = (*end == ',' || *end == '-') ? end + 1 : end;
    }
    return ops;
  }

 private:
  // With CALL_SEQUENCE_TRACE set, each operation writes a line to stderr:
  // its number, the components' running workers, the thumbnail view's entries, selection, scroll
  // position and which entries hold a stored picture.
  static bool Tracing() {
    static const bool on = std::getenv("CALL_SEQUENCE_TRACE") != nullptr;
    return on;
  }
  void Trace(Integer Op) {
    std::string stored;
    for (Integer i = 0; FMView && i < FMView->GetImageCount(); ++i) stored += FMView->HasStoredImage(i) ? '+' : '.';
    Integer workers = 0;
    for (const auto& io : FIO)
      if (io.IO) workers += io.IO->GetThreadsCount();
    if (FView) workers += FView->GetLumerakIO()->GetThreadsCount();
    static const auto start = std::chrono::steady_clock::now();
    std::fprintf(stderr, "%lld ms ", static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - start).count()));
    std::fprintf(stderr, "op %d: workers %d entries %d selected %d y %d held %zu/%zu/%d %s\n", static_cast<int>(Op),
                 static_cast<int>(workers),
                 static_cast<int>(Entries()), FMView ? static_cast<int>(FMView->GetSelectedImage()) : -1,
                 FMView ? static_cast<int>(FMView->GetViewY()) : 0, FParams.size(), FLent.size(),
                 FSelection.Bitmap != nullptr, stored.c_str());
  }

  // Everything goes, in an order the input's last bytes choose.
  void Teardown() {
    std::array<Integer, 5> order{0, 1, 2, 3, 4};
    for (size_t i = order.size(); i > 1; --i)
      std::swap(order[i - 1], order[static_cast<size_t>(FIn.Pick(static_cast<Integer>(i)))]);
    FVectIO.reset();
    FVect.reset();
    for (Integer w : order) Destroy(w);
    Application->ProcessMessages();
    if (Tracing()) Trace(-1);
  }

  bool FExtended;
  Integer FOperations;
  Input FIn;
  const Files& FFiles;
  std::unique_ptr<filekit::TempDir> FTemp;
  String FOut;
  // Outside bitmaps live longer than every component of the run.
  std::array<TLKBitmap, 2> FOutside;
  std::unique_ptr<TLumerakMView> FMView;
  std::unique_ptr<TLumerakView> FView;
  std::unique_ptr<TImage> FImage;
  std::unique_ptr<TLumerakProc> FProc;
  std::unique_ptr<TLumerakView> FNav;    // a navigator of the view
  std::unique_ptr<TLumerakVect> FVect;   // a vector view, loaded into too
  std::unique_ptr<TLumerakIO> FVectIO;   // its loader
  std::array<IOSlot, 2> FIO;
  Integer FLastToken = 0;
  std::atomic<Integer> FProgress{0};
  std::vector<HeldParams> FParams;
  std::vector<HeldBitmap> FLent;
  HeldBitmap FSelection{0, nullptr};
};

/// Plays one input.
inline void RunSequence(const uint8_t* Data, size_t Size) { Sequence(Data, Size).Run(); }

}  // namespace callseq
