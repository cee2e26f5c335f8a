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

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/held_worker_kit.h"
#include "core/lkbitmap.h"
#include "io/io_kit.h"
#include "io/lkiodialogs.h"
#include "io/lkkeywords.h"
#include "io/lkmio.h"
#include "io/lkparams.h"
#include "io/lumerakio.h"
#include "platform/graphics.h"
#include "platform/threads.h"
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

constexpr uint64_t kHTSeed = 1469598103934665603ull;

uint64_t HTMix(const void* Data, size_t Size, uint64_t H = kHTSeed) {
  const auto* p = static_cast<const Byte*>(Data);
  for (size_t i = 0; i < Size; ++i) H = (H ^ p[i]) * 1099511628211ull;
  return H;
}

std::string HTHex(uint64_t H) {
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(H));
  return out;
}

std::string HTHash(const void* Data, size_t Size) { return HTHex(HTMix(Data, Size)); }

std::string HTStreamHash(TMemoryStream& S) {
  return std::to_string(S.GetSize()) + ":" + HTHash(S.GetMemory(), size_t(S.GetSize()));
}

// A picture's size, format and pixels (and alpha) in a few characters.
std::string HTPicture(TLKBitmap* B) {
  if (B == nullptr) return "none";
  std::string s = std::to_string(B->GetWidth()) + "x" + std::to_string(B->GetHeight()) + "/" +
                  std::to_string(int(B->GetPixelFormat()));
  if (B->IsEmpty()) return s;
  const size_t row = (size_t(B->GetWidth()) * size_t(B->GetBitCount()) + 7) / 8;
  uint64_t h = kHTSeed;
  for (Integer y = 0; y < B->GetHeight(); ++y) h = HTMix(B->GetScanLine(y), row, h);
  s += "/" + HTHex(h);
  if (B->GetHasAlphaChannel() && !B->GetAlphaChannel()->GetFull()) s += "/alpha:" + HTPicture(B->GetAlphaChannel());
  return s;
}

// The fields of a component's record that differ from a new record's.
std::string HTRecord(TLumerakIO& IO) {
  static const std::vector<TLKKeywordInfo> keywords = LKParamsKeywords();
  const TIOParamsVals blank;
  std::string s;
  for (const TLKKeywordInfo& k : keywords) {
    if (std::string(k.Name) == "COLORMAPITEM") continue;
    const String value = IO.GetIOParams()->GetProperty(k.Name);
    if (value != blank.GetProperty(k.Name)) s += std::string(k.Name) + "=" + value + ",";
  }
  return s;
}

// The files the rows read, made once.
struct THTFiles {
  iokit::TempDir Dir;
  std::string Png;    // the PNG the worker loads
  std::string Small;  // a small PNG
  std::string Jpeg;   // a JPEG, for the record calls
  String JpegFile;
  THTFiles() {
    TLKBitmap big, small;
    heldkit::Noise(big, kHTSide, kHTSide, 101);
    heldkit::Noise(small, 11, 7, 102);
    Png = heldkit::Png(big);
    Small = heldkit::Png(small);
    TLumerakIO io;
    io.SetAttachedLKBitmap(&small);
    io.GetIOParams()->SetDpiX(123);
    io.GetIOParams()->SetDpiY(123);
    TMemoryStream s;
    io.SaveToStream(&s, lkftJPEG);
    Jpeg.assign(static_cast<const char*>(s.GetMemory()), size_t(s.GetSize()));
    JpegFile = Dir.File("photo.jpg");
    iokit::WriteAll(JpegFile, Jpeg);
  }
};

const THTFiles& HTFilesOnce() {
  static const THTFiles files;
  return files;
}

std::unique_ptr<TMemoryStream> HTStreamOf(const std::string& Bytes) {
  auto s = std::make_unique<TMemoryStream>();
  s->WriteBuffer(Bytes.data(), Integer(Bytes.size()));
  s->SetPosition(0);
  return s;
}

// The format-options form: notes the picture it was shown and writes a
// quality into the record it edits.
struct THTOptionsForm : TLKPreviewsForm {
  std::string* Seen = nullptr;
  TLKBitmap* Picture = nullptr;
  void SetLanguage(TMsgLanguage) override {}
  void ShowPicture(TLKBitmap* B) override { Picture = B; }
  void ReleasePicture() override { Picture = nullptr; }
  bool SetPreviewParams(TPreviewParams) override { return true; }
  bool ShowModal() override {
    *Seen += HTPicture(Picture) + ";";
    if (Params != nullptr) Params->JPEG_QUALITY = 61;
    return true;
  }
};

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
  THTDialogs dialogs;
  LKSetIODialogs(&dialogs);
  const bool ok = Call();
  LKSetIODialogs(nullptr);
  return std::string(ok ? "ok " : "no ") + dialogs.Seen;
}

// The processing dialog: notes the box it was given and confirms.
struct THTEffectsDialog : TLKPreviewDialog {
  std::string* Seen = nullptr;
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
  std::unique_ptr<TLumerakView> View;
  TLumerakIO Loader;  // loads into the view's picture
  TLumerakIO Other;   // a second I/O component on the same view
  TLumerakProc Proc;  // the processing component on the same view
  explicit THTSingle(bool TwoLayers) : View(std::make_unique<TLumerakView>()) {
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
  TLumerakView& V() { return *View; }
  // What the program sees afterwards.
  std::string State() {
    std::string s = "record " + HTRecord(Loader) + " other " + HTRecord(Other);
    if (!View) return s + " no view, loader's " + HTPicture(Loader.GetLKBitmap());
    s += " picture " + HTPicture(View->GetLKBitmap()) + " layers " + std::to_string(View->GetLayersCount()) + "/" +
         std::to_string(View->GetLayersCurrent());
    for (Integer i = 0; i < View->GetLayersCount(); ++i) s += " layer " + HTPicture(View->GetLayerBitmap(i));
    s += " dpi " + std::to_string(View->GetDpiX()) + "x" + std::to_string(View->GetDpiY());
    s += " components " + HTPicture(Other.GetLKBitmap()) + " " + HTPicture(Proc.GetAttachedLKBitmap());
    return s;
  }
};

struct THTSingleRow {
  const char* Name;
  THTExpect Expect;
  bool TwoLayers;
  std::function<std::string(THTSingle&)> Call;
};

std::string HTProcDoPreviews(TLumerakProc& Proc) {
  std::string seen;
  Proc.SetPreviewDialogFactory([&seen](TLumerakProc*) {
    auto d = std::make_unique<THTEffectsDialog>();
    d->Seen = &seen;
    return d;
  });
  const bool ok = Proc.DoPreviews(TPreviewEffects{peContrast});
  Proc.SetPreviewDialogFactory(nullptr);
  return std::string(ok ? "ok " : "no ") + seen;
}

// What the row's call gave, or what it raised.
template <typename Scene, typename Row>
std::string HTCall(const Row& R, Scene& S) {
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
  TLumerakIO& Loader = S.Loader;
  const std::string& png = HTFilesOnce().Png;
  THeldStream held(Int64(png.size() / 2), THeldStream::hkByMainWait);
  held.WriteBuffer(png.data(), Integer(png.size()));
  held.SetPosition(0);
  std::string out;
  if (Held) {
    Loader.SetAsyncEnabled(true);
    Loader.LoadFromStream(&held);
    EXPECT_TRUE(held.WaitHeld());
    out = HTCall(R, S);
    if (R.Expect == htWaits) EXPECT_TRUE(held.Released()) << "the call went on while the worker was loading";
  } else {
    Loader.LoadFromStream(&held);
    out = HTCall(R, S);
  }
  Loader.WaitThreads(false);
  while (CheckSynchronize(0)) {
  }
  return out + (Loader.GetAborted() ? " aborted: " + Loader.GetAbortReason() : String());
}

// The view's own changes of its picture.
const std::vector<THTSingleRow>& HTViewRows() {
  using S = THTSingle;
  static const std::vector<THTSingleRow> rows = {
      {"view SetExternalBitmap", htWaits, false,
       [](S& s) {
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
         TLKBitmap merged;
         return std::to_string(s.V().LayersDrawTo(&merged)) + " " + HTPicture(&merged);
       }},
      {"view LayersSaveToStream", htSameEnd, true,
       [](S& s) {
         TMemoryStream m;
         s.V().LayersSaveToStream(&m, 0);
         return HTStreamHash(m);
       }},
      {"view LayersAdd", htSameEnd, false, [](S& s) { return std::to_string(s.V().LayersAdd()); }},
      {"view ChangeResolution", htWaits, false,
       [](S& s) { return s.V().ChangeResolution(150, rfNone), std::string(); }},
      {"view select and copy the selection", htSameEnd, false,
       [](S& s) {
         s.V().SetSelectionBase(lksbBitmap);
         s.V().Select(2, 3, 40, 30, lkspReplace);
         TLKBitmap copy;
         s.V().CopySelectionToLKBitmap(&copy);
         return HTPicture(&copy);
       }},
      {"view DrawTo", htSameEnd, false,
       [](S& s) {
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
  const String file = HTFilesOnce().Dir.File("picture.txt");
  IO.SaveToText(file, lkftPNG, Format);
  const std::string text = iokit::ReadAll(file);
  return HTHash(text.data(), text.size());
}

// A second I/O component on the same view.
const std::vector<THTSingleRow>& HTSecondRows() {
  using S = THTSingle;
  static const std::vector<THTSingleRow> rows = {
      {"second SaveToText, ASCII art", htWaits, false, [](S& s) { return HTText(s.Other, lktfASCIIArt); }},
      {"second SaveToText, Base64", htWaits, false, [](S& s) { return HTText(s.Other, lktfBase64); }},
      {"second PrintImagePosEx", htWaits, false,
       [](S& s) {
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
  THTShared() {
    heldkit::Noise(Outside, 24, 16, 106);
    Loader.SetAttachedLKBitmap(&Outside);
    Other.SetAttachedLKBitmap(&Outside);
  }
  std::string State() {
    return "record " + HTRecord(Loader) + " other " + HTRecord(Other) + " picture " + HTPicture(&Outside);
  }
};

struct THTSharedRow {
  const char* Name;
  THTExpect Expect;
  std::function<std::string(THTShared&)> Call;
};

const std::vector<THTSharedRow>& HTSharedRows() {
  using S = THTShared;
  static const std::vector<THTSharedRow> rows = {
      {"shared bitmap: the other's DoPreviews", htWaits,
       [](S& s) { return HTWithOptionsForm([&] { return s.Other.DoPreviews(TPreviewParams(1u << ppJPEG)); }); }},
      {"shared bitmap: the other's SaveToStream", htWaits,
       [](S& s) {
         TMemoryStream m;
         s.Other.SaveToStream(&m, lkftBMP);
         return HTStreamHash(m);
       }},
  };
  return rows;
}

// What an injection of IO's record into the JPEG gives, from stream to
// stream or into a file.
std::string HTInjectStream(TLumerakIO& IO, bool (TLumerakIO::*Inject)(TStream*, TStream*)) {
  TMemoryStream out;
  const bool ok = (IO.*Inject)(HTStreamOf(HTFilesOnce().Jpeg).get(), &out);
  return std::to_string(ok) + HTStreamHash(out);
}

std::string HTInjectFile(TLumerakIO& IO, bool (TLumerakIO::*Inject)(const String&)) {
  const String file = HTFilesOnce().Dir.File("inject.jpg");
  iokit::WriteAll(file, HTFilesOnce().Jpeg);
  const bool ok = (IO.*Inject)(file);
  const std::string bytes = iokit::ReadAll(file);
  return std::to_string(ok) + HTHash(bytes.data(), bytes.size());
}

// The loading component's own record.
const std::vector<THTSingleRow>& HTRecordRows() {
  using S = THTSingle;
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
         s.Kept = HTStreamOf(HTFilesOnce().Small);
         return s.Loader.LoadFromStream(s.Kept.get()), std::string();
       }},
      {"the loader's AdjustDPI", htWaits, false, [](S& s) { return s.Loader.AdjustDPI(), std::string(); }},
      {"the loader detached", htWaits, false,
       [](S& s) { return s.Loader.SetAttachedLumerak(nullptr), std::string(); }},
      {"CheckDPI", htWaits, false, [](S& s) { return s.Loader.CheckDPI(), std::string(); }},
      {"AssignParams", htWaits, false,
       [](S& s) {
         s.Other.GetIOParams()->JPEG_QUALITY = 33;
         s.Loader.AssignParams(&s.Other);
         return std::string();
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
         s.Proc.SaveUndo(lkuImage);
         const Integer count = s.Proc.GetUndoCount();
         s.Proc.Negative();
         s.Proc.Undo();
         return std::to_string(count);
       }},
      {"processing SaveUndoCaptioned", htWaits, false,
       [](S& s) {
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
    Form.resize(320, 240);
    View.SetParentWindow(&Form);
    View.SetBounds(0, 0, 300, 200);
    Form.show();
    View.SetThreadPoolSize(0);
    const TLKPixelFormat formats[] = {lk24RGB, lk24RGB, lkCMYK, lk48RGB};
    for (Integer i = 0; i < (OtherFormats ? 4 : 2); ++i) {
      TLKBitmap b;
      heldkit::Noise(b, 14 + i, 9 + i, 110 + uint32_t(i));
      if (formats[i] != lk24RGB) b.ConvertToPixelFormat(formats[i]);
      View.SetLKBitmap(View.AppendImage(), &b);
    }
    View.SetSelectedItem(0);
    Loader.SetAttachedLumerak(&View.GetViewLink());
  }
  TLumerakMIO& Mio() { return *View.GetLumerakMIO(); }
  std::string State() {
    std::string s = "record " + HTRecord(Loader) + " selected " + std::to_string(View.GetSelectedImage()) + " of " +
                    std::to_string(View.GetImageCount());
    for (Integer i = 0; i < View.GetImageCount(); ++i) {
      s += " entry " + HTPicture(View.GetTLKBitmap(i));
      View.ReleaseBitmap(i);
    }
    return s + " loader's " + HTPicture(Loader.GetLKBitmap());
  }
};

struct THTThumbsRow {
  const char* Name;
  THTExpect Expect;
  bool OtherFormats;
  std::function<std::string(THTThumbs&)> Call;
};

const std::vector<THTThumbsRow>& HTThumbsRows() {
  using S = THTThumbs;
  static const std::vector<THTThumbsRow> rows = {
      {"thumbnails select another", htWaits, false, [](S& s) { return s.View.SetSelectedItem(1), std::string(); }},
      {"thumbnails delete the selected", htWaits, false, [](S& s) { return s.View.DeleteImage(0), std::string(); }},
      {"thumbnails deselect", htWaits, false, [](S& s) { return s.View.Deselect(), std::string(); }},
      {"thumbnails clear", htWaits, false, [](S& s) { return s.View.Clear(), std::string(); }},
      {"thumbnails GetLKBitmap", htWaits, false, [](S& s) { return HTPicture(s.View.GetLKBitmap()); }},
      {"thumbnails GetFBitmap", htWaits, false,
       [](S& s) {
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
         TLKBitmap b;
         heldkit::Noise(b, 9, 9, 120);
         s.View.SetLKBitmap(0, &b);
         return std::string();
       }},
      {"thumbnails insert before the selected", htSameEnd, false,
       [](S& s) { return s.View.InsertImage(0), std::string(); }},
      {"thumbnails lend the selected entry's picture", htWaits, false,
       [](S& s) {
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
  static const std::vector<THTThumbsRow> rows = {
      {"thumbnails select a CMYK entry", htWaits, true, [](S& s) { return s.View.SetSelectedItem(2), std::string(); }},
      {"thumbnails select a 48-bit entry", htWaits, true,
       [](S& s) { return s.View.SetSelectedItem(3), std::string(); }},
  };
  return rows;
}

// What a save of every page into a stream wrote.
std::string HTPages(TLumerakMIO& Mio, void (TLumerakMIO::*Save)(TStream*)) {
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
    const char* only = std::getenv("HELDWORKER_ROW");
    if (only != nullptr && std::string(r.Name).find(only) == std::string::npos) continue;
    SCOPED_TRACE(r.Name);
    std::string end[2];
    for (const bool held : {false, true}) {
      std::unique_ptr<Scene> scene = MakeScene(r);
      const std::string out = HTRun(r, held, *scene);
      end[held] = "gave " + out + " then " + scene->State();
    }
    EXPECT_EQ(end[1], end[0]);
  }
}

void HTRunSingleRows(const std::vector<THTSingleRow>& Rows) {
  HTRunRows<THTSingle>(Rows, [](const THTSingleRow& R) { return std::make_unique<THTSingle>(R.TwoLayers); });
}

void HTRunThumbsRows(const std::vector<THTThumbsRow>& Rows) {
  HTRunRows<THTThumbs>(Rows, [](const THTThumbsRow& R) { return std::make_unique<THTThumbs>(R.OtherFormats); });
}

void HTRunSharedRows(const std::vector<THTSharedRow>& Rows) {
  HTRunRows<THTShared>(Rows, [](const THTSharedRow&) { return std::make_unique<THTShared>(); });
}

}  // namespace

// The single-image view's own changes of its picture and layers, while a
// component attached to it loads into the current layer.
TEST(HeldWorkerTable, TheViewsOwnChanges) { HTRunSingleRows(HTViewRows()); }

// A second I/O component on the same view.
TEST(HeldWorkerTable, ASecondIOComponent) { HTRunSingleRows(HTSecondRows()); }

// The loading component's calls that touch only its parameter record.
TEST(HeldWorkerTable, TheLoadersRecordCalls) { HTRunSingleRows(HTRecordRows()); }

// A second I/O component given the outside bitmap the first loads into.
TEST(HeldWorkerTable, ASecondComponentOnTheSameOutsideBitmap) { HTRunSharedRows(HTSharedRows()); }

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
