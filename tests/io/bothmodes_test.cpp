// Every operation of the I/O component does the same on the caller's thread
// and on a worker: the same picture, file or stream bytes, abort flag and
// reason, parameter record, view state after the finish and events, on a
// bitmap of the caller's and on a view. Widget code (a view's resolution,
// background, update, the program's view events) runs on the main thread
// only: a watcher in the view and control layer records every call made
// off it.
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "core/lkbitmap.h"
#include "platform/screenarea.h"
#include "io/io_kit.h"
#include "io/lkacquirehooks.h"
#include "io/lkfileformats.h"
#include "io/lkiothread.h"
#include "io/lumerakio.h"
#include "platform/classes.h"
#include "platform/controls.h"
#include "platform/sysutils.h"
#include "platform/testhooks.h"
#include "platform/threads.h"
#include "tests/common/http_kit.h"
#include "tests/common/metafile_kit.h"
#include "views/lumerakview.h"

namespace {
namespace bothmodes {

constexpr Integer kRecordType = 4322;

// The picture every run starts from and every save writes: each pixel its
// own colour.
void Paint(TLKBitmap& B, Integer W, Integer H) {
  B.Allocate(W, H, lk24RGB);
  for (Integer y = 0; y < H; ++y) {
    auto* row = static_cast<Byte*>(B.GetScanLine(y));
    for (Integer x = 0; x < W; ++x) {
      row[x * 3] = Byte(x * 29 + 7);
      row[x * 3 + 1] = Byte(y * 41 + 3);
      row[x * 3 + 2] = Byte((x + y) * 13);
    }
  }
}

std::string Describe(TLKBitmap& B) {
  std::ostringstream s;
  s << B.GetWidth() << "x" << B.GetHeight() << " f" << int(B.GetPixelFormat());
  if (B.IsEmpty()) return s.str();
  uint64_t h = 1469598103934665603ull;
  const size_t rowBytes = (size_t(B.GetWidth()) * size_t(B.GetBitCount()) + 7) / 8;
  for (Integer y = 0; y < B.GetHeight(); ++y) {
    const auto* row = static_cast<const Byte*>(B.GetScanLine(y));
    for (size_t i = 0; i < rowBytes; ++i) h = (h ^ row[i]) * 1099511628211ull;
  }
  s << " #" << std::hex << h;
  if (B.GetHasAlphaChannel()) s << " alpha " << Describe(*B.GetAlphaChannel());
  return s.str();
}

// Where two byte strings part, for a failure's message.
std::string FirstDifference(const std::string& A, const std::string& B) {
  size_t i = 0;
  while (i < A.size() && i < B.size() && A[i] == B[i]) ++i;
  std::ostringstream s;
  s << "sizes " << A.size() << " and " << B.size() << ", first difference at " << i << ": \""
    << A.substr(i, 24) << "\" / \"" << B.substr(i, 24) << "\"";
  return s.str();
}

std::string StreamBytes(TMemoryStream& S) { return std::string(static_cast<const char*>(S.Memory()), size_t(S.Size())); }

// The source files, each written once by a component of its own.
struct Sources {
  iokit::TempDir Dir;
  std::map<std::string, String> Files;
  httpkit::Server Server;

  Sources() {
    for (const char* ext : {"png", "jpg", "bmp", "pcx", "dcx", "tga", "ico", "pxm", "wbmp", "jp2", "j2k", "psd",
                            "tif", "gif", "rpq"}) {
      TLumerakIO w;
      Paint(*w.GetLKBitmap(), 8, 6);
      w.GetIOParams()->SetDpiX(150);
      w.GetIOParams()->SetDpiY(120);
      w.GetIOParams()->PNG_BACKGROUND = TRGB{10, 200, 30};
      const String name = Dir.File(String("src.") + ext);
      if (std::string(ext) == "pxm")
        w.SaveToFilePXM(name);
      else if (std::string(ext) == "j2k")
        w.SaveToFileJ2K(name);
      else
        w.SaveToFile(name);
      EXPECT_FALSE(w.GetAborted()) << ext << ": " << w.GetAbortReason();
      Files[ext] = name;
    }
    {
      TLumerakIO w;
      Paint(*w.GetLKBitmap(), 8, 6);
      Files["raw"] = Dir.File("src.raw");
      w.SaveToFileBMPRAW(Files["raw"]);
    }
    // A cursor: the icon with its type word set to 2.
    std::string cur = iokit::ReadAll(Files["ico"]);
    cur[2] = 2;
    Files["cur"] = Dir.File("src.cur");
    iokit::WriteAll(Files["cur"], cur);
    {
      TLumerakIO w;
      Paint(*w.GetLKBitmap(), 8, 6);
      w.CreateAVIFile(Dir.File("src.avi"), 10, "");
      w.SaveToAVI();
      Paint(*w.GetLKBitmap(), 8, 6);
      w.SaveToAVI();
      w.CloseAVIFile();
      EXPECT_FALSE(w.GetAborted()) << w.GetAbortReason();
      Files["avi"] = Dir.File("src.avi");
    }
    {
      mfkit::Emf e;
      e.Rec(39, {1, 0, 0x0000FF, 0});
      e.Rec(37, {1});
      e.Rec(43, {10, 5, 30, 25});
      Files["emf"] = Dir.File("src.emf");
      iokit::WriteAll(Files["emf"], e.Bytes(40, 30));
    }
    const std::string png = iokit::ReadAll(Files["png"]);
    Server.On("/pic", [png](const httpkit::Request&, const httpkit::Client& C) {
      C.Send(httpkit::Response(200, png));
    });
  }
};

// What one run of an operation works with: its source file (copied to the
// output file first when it inserts into it), the stream a stream operation
// reads (the source's bytes) or writes, and the file a save writes.
struct Ctx {
  Sources& S;
  String In;
  String Out;
  String Url;
  TMemoryStream Stream;
  std::string Buffer;
};

using TRun = std::function<void(TLumerakIO&, Ctx&)>;

struct Op {
  const char* Name;
  const char* Source;  // key of Sources::Files: the file read, or taken in by an insert; "" none
  const char* OutExt;  // extension of the file a save or insert writes; "" none
  bool Worker;         // goes to a worker in the asynchronous mode
  TRun Run;
  bool IntoOut = false;  // the source is copied to the output file first (inserts)
  // Run first, before any worker is held: calls that set up what the
  // operation works on and wait for the component's workers themselves
  // (opening an AVI file reads into the record the workers use).
  TRun Prepare = nullptr;
};

// The operations, with whether each goes to a worker in the asynchronous
// mode. Those that never do run on the caller's thread in both modes: the
// Sync forms, the parameter reads, the metafile merge, a media file's
// frames, the pages of documents and AVI files (written into a file opened
// before), a page put into a stream by type, and a call refused before it
// starts (a save without a file name), the JPEG 2000 stream forms that
// name their kind, and the text forms, which encode on the caller's thread.
std::vector<Op> Operations() {
  std::vector<Op> ops;
  auto add = [&](const char* Name, const char* Source, const char* OutExt, bool Worker, TRun Run) {
    ops.push_back(Op{Name, Source, OutExt, Worker, std::move(Run)});
  };
  auto insert = [&](const char* Name, const char* Source, const char* OutExt, bool Worker, TRun Run) {
    add(Name, Source, OutExt, Worker, std::move(Run));
    ops.back().IntoOut = true;
  };
#define BOTHMODES_FILE_LOAD(F, SRC) add("LoadFromFile" #F, SRC, "", true, [](TLumerakIO& io, Ctx& c) { io.LoadFromFile##F(c.In); })
#define BOTHMODES_STREAM_LOAD(F, SRC) \
  add("LoadFromStream" #F, SRC, "", true, [](TLumerakIO& io, Ctx& c) { io.LoadFromStream##F(&c.Stream); })
#define BOTHMODES_SYNC_LOAD(F, SRC) \
  add("SyncLoadFromStream" #F, SRC, "", false, [](TLumerakIO& io, Ctx& c) { io.SyncLoadFromStream##F(&c.Stream); })
#define BOTHMODES_FILE_SAVE(F, EXT) add("SaveToFile" #F, "", EXT, true, [](TLumerakIO& io, Ctx& c) { io.SaveToFile##F(c.Out); })
#define BOTHMODES_STREAM_SAVE(F) add("SaveToStream" #F, "", "", true, [](TLumerakIO& io, Ctx& c) { io.SaveToStream##F(&c.Stream); })
#define BOTHMODES_SYNC_SAVE(F) add("SyncSaveToStream" #F, "", "", false, [](TLumerakIO& io, Ctx& c) { io.SyncSaveToStream##F(&c.Stream); })

  // Loads, by format: file, stream and the Sync stream form.
  BOTHMODES_FILE_LOAD(PNG, "png");
  BOTHMODES_STREAM_LOAD(PNG, "png");
  BOTHMODES_FILE_LOAD(Jpeg, "jpg");
  BOTHMODES_STREAM_LOAD(Jpeg, "jpg");
  BOTHMODES_FILE_LOAD(BMP, "bmp");
  BOTHMODES_STREAM_LOAD(BMP, "bmp");
  BOTHMODES_SYNC_LOAD(BMP, "bmp");
  BOTHMODES_FILE_LOAD(PCX, "pcx");
  BOTHMODES_STREAM_LOAD(PCX, "pcx");
  add("SyncLoadFromStreamPCX", "pcx", "", false, [](TLumerakIO& io, Ctx& c) { io.SyncLoadFromStreamPCX(&c.Stream, false); });
  BOTHMODES_FILE_LOAD(DCX, "dcx");
  BOTHMODES_STREAM_LOAD(DCX, "dcx");
  BOTHMODES_SYNC_LOAD(DCX, "dcx");
  BOTHMODES_FILE_LOAD(TGA, "tga");
  BOTHMODES_STREAM_LOAD(TGA, "tga");
  BOTHMODES_FILE_LOAD(ICO, "ico");
  BOTHMODES_STREAM_LOAD(ICO, "ico");
  BOTHMODES_FILE_LOAD(CUR, "cur");
  BOTHMODES_STREAM_LOAD(CUR, "cur");
  BOTHMODES_FILE_LOAD(PXM, "pxm");
  BOTHMODES_STREAM_LOAD(PXM, "pxm");
  BOTHMODES_FILE_LOAD(WBMP, "wbmp");
  BOTHMODES_STREAM_LOAD(WBMP, "wbmp");
  BOTHMODES_FILE_LOAD(JP2, "jp2");
  BOTHMODES_STREAM_LOAD(JP2, "jp2");
  BOTHMODES_FILE_LOAD(J2K, "j2k");
  BOTHMODES_STREAM_LOAD(J2K, "j2k");
  BOTHMODES_FILE_LOAD(PSD, "psd");
  BOTHMODES_STREAM_LOAD(PSD, "psd");
  BOTHMODES_SYNC_LOAD(PSD, "psd");
  BOTHMODES_FILE_LOAD(TIFF, "tif");
  BOTHMODES_STREAM_LOAD(TIFF, "tif");
  add("SyncLoadFromStreamTIFF", "tif", "", false, [](TLumerakIO& io, Ctx& c) { io.SyncLoadFromStreamTIFF(&c.Stream, false); });
  BOTHMODES_FILE_LOAD(GIF, "gif");
  BOTHMODES_STREAM_LOAD(GIF, "gif");
  BOTHMODES_SYNC_LOAD(GIF, "gif");
  add("LoadFromAVI", "avi", "", true, [](TLumerakIO& io, Ctx&) { io.LoadFromAVI(1); });
  ops.back().Prepare = [](TLumerakIO& io, Ctx& c) { io.OpenAVIFile(c.In); };
  add("LoadFromAVI past the last frame", "avi", "", true, [](TLumerakIO& io, Ctx&) { io.LoadFromAVI(5); });
  ops.back().Prepare = [](TLumerakIO& io, Ctx& c) { io.OpenAVIFile(c.In); };
  add("LoadFromAVI with no file open", "", "", true, [](TLumerakIO& io, Ctx&) { io.LoadFromAVI(0); });
  add("LoadFromMediaFile with no file open", "", "", false, [](TLumerakIO& io, Ctx&) { io.LoadFromMediaFile(0); });

  // Loads that choose the reader: by name, type, content, the registry's
  // own road (a record of a program's), an address, a buffer.
  add("LoadFromFile", "png", "", true, [](TLumerakIO& io, Ctx& c) { io.LoadFromFile(c.In); });
  add("LoadFromFile of a file that is not there", "", "", true,
      [](TLumerakIO& io, Ctx& c) { io.LoadFromFile(c.S.Dir.File("none.png")); });
  add("LoadFromFileGIF of a file that is not there", "", "", true,
      [](TLumerakIO& io, Ctx& c) { io.LoadFromFileGIF(c.S.Dir.File("none.gif")); });
  add("LoadFromFile through a registered record", "rpq", "", true, [](TLumerakIO& io, Ctx& c) { io.LoadFromFile(c.In); });
  add("LoadFromFile through a registered record, no file", "", "", true,
      [](TLumerakIO& io, Ctx& c) { io.LoadFromFile(c.S.Dir.File("none.rpq")); });
  add("LoadFromFileFormat", "tga", "", true, [](TLumerakIO& io, Ctx& c) { io.LoadFromFileFormat(c.In, lkftTGA); });
  add("LoadFromFileAuto", "pcx", "", true, [](TLumerakIO& io, Ctx& c) { io.LoadFromFileAuto(c.In); });
  add("LoadFromStream", "bmp", "", true, [](TLumerakIO& io, Ctx& c) { io.LoadFromStream(&c.Stream); });
  add("LoadFromStreamFormat", "ico", "", true,
      [](TLumerakIO& io, Ctx& c) { io.LoadFromStreamFormat(&c.Stream, lkftICO); });
  add("LoadFromStreamFormat of a registered record", "rpq", "", true,
      [](TLumerakIO& io, Ctx& c) { io.LoadFromStreamFormat(&c.Stream, kRecordType); });
  add("LoadFromBuffer", "jpg", "", true, [](TLumerakIO& io, Ctx& c) {
    io.LoadFromBuffer(c.Buffer.data(), Integer(c.Buffer.size()), 0);
  });
  add("LoadFromBuffer by type", "psd", "", true, [](TLumerakIO& io, Ctx& c) {
    io.LoadFromBuffer(c.Buffer.data(), Integer(c.Buffer.size()), lkftPSD);
  });
  add("LoadFromURL", "", "", true, [](TLumerakIO& io, Ctx& c) { io.LoadFromURL(c.Url); });
  add("ImportMetafile", "emf", "", true, [](TLumerakIO& io, Ctx& c) { io.ImportMetafile(c.In, 20, 15, false); });
  add("MergeMetafile", "emf", "", false, [](TLumerakIO& io, Ctx& c) { io.MergeMetafile(c.In, 1, 1, 4, 3); });
  add("ParamsFromFile", "jpg", "", false, [](TLumerakIO& io, Ctx& c) { io.ParamsFromFile(c.In); });
  add("ParamsFromStream", "tif", "", false, [](TLumerakIO& io, Ctx& c) { io.ParamsFromStream(&c.Stream); });
  add("ParamsFromFileFormat", "png", "", false,
      [](TLumerakIO& io, Ctx& c) { io.ParamsFromFileFormat(c.In, lkftPNG); });
  add("ParamsFromStreamFormat", "bmp", "", false,
      [](TLumerakIO& io, Ctx& c) { io.ParamsFromStreamFormat(&c.Stream, lkftBMP); });
  // JPEG 2000 by its own stream road, headerless pixels laid out as the
  // record says, a camera's RAW readers given a file that is none, and the
  // JPEG picture a camera file embeds, asked of a file that has none.
  add("LoadFromStreamJ2000", "jp2", "", false, [](TLumerakIO& io, Ctx& c) { io.LoadFromStreamJ2000(&c.Stream); });
  // (Headerless pixels take the working picture's size and format.)
  BOTHMODES_FILE_LOAD(BMPRAW, "raw");
  BOTHMODES_STREAM_LOAD(BMPRAW, "raw");
  BOTHMODES_SYNC_LOAD(BMPRAW, "raw");
  add("LoadFromFileRAW of a file that is no camera's", "png", "", true,
      [](TLumerakIO& io, Ctx& c) { io.LoadFromFileRAW(c.In); });
  BOTHMODES_STREAM_LOAD(RAW, "png");
  BOTHMODES_SYNC_LOAD(RAW, "png");
  add("LoadJpegFromFileCRW of a file without one", "png", "", false,
      [](TLumerakIO& io, Ctx& c) { io.LoadJpegFromFileCRW(c.In); });

  // Saves, by format: file, stream and the Sync stream form.
  BOTHMODES_FILE_SAVE(PNG, "png");
  BOTHMODES_STREAM_SAVE(PNG);
  BOTHMODES_FILE_SAVE(Jpeg, "jpg");
  BOTHMODES_STREAM_SAVE(Jpeg);
  BOTHMODES_FILE_SAVE(BMP, "bmp");
  BOTHMODES_STREAM_SAVE(BMP);
  BOTHMODES_SYNC_SAVE(BMP);
  BOTHMODES_FILE_SAVE(PCX, "pcx");
  BOTHMODES_STREAM_SAVE(PCX);
  BOTHMODES_FILE_SAVE(DCX, "dcx");
  BOTHMODES_STREAM_SAVE(DCX);
  BOTHMODES_SYNC_SAVE(DCX);
  BOTHMODES_FILE_SAVE(TGA, "tga");
  BOTHMODES_STREAM_SAVE(TGA);
  BOTHMODES_FILE_SAVE(ICO, "ico");
  BOTHMODES_STREAM_SAVE(ICO);
  BOTHMODES_FILE_SAVE(PXM, "ppm");
  BOTHMODES_STREAM_SAVE(PXM);
  BOTHMODES_FILE_SAVE(WBMP, "wbmp");
  BOTHMODES_STREAM_SAVE(WBMP);
  BOTHMODES_FILE_SAVE(JP2, "jp2");
  BOTHMODES_STREAM_SAVE(JP2);
  BOTHMODES_FILE_SAVE(J2K, "j2k");
  BOTHMODES_STREAM_SAVE(J2K);
  BOTHMODES_FILE_SAVE(BMPRAW, "raw");
  BOTHMODES_STREAM_SAVE(BMPRAW);
  BOTHMODES_SYNC_SAVE(BMPRAW);
  add("SaveToFileBMPRAW without a name", "", "", false, [](TLumerakIO& io, Ctx&) { io.SaveToFileBMPRAW(""); });
  BOTHMODES_FILE_SAVE(PSD, "psd");
  BOTHMODES_STREAM_SAVE(PSD);
  BOTHMODES_SYNC_SAVE(PSD);
  BOTHMODES_FILE_SAVE(TIFF, "tif");
  BOTHMODES_STREAM_SAVE(TIFF);
  BOTHMODES_FILE_SAVE(GIF, "gif");
  BOTHMODES_STREAM_SAVE(GIF);
  BOTHMODES_FILE_SAVE(PS, "ps");
  BOTHMODES_STREAM_SAVE(PS);
  BOTHMODES_SYNC_SAVE(PS);
  BOTHMODES_FILE_SAVE(PDF, "pdf");
  BOTHMODES_STREAM_SAVE(PDF);
  BOTHMODES_SYNC_SAVE(PDF);
  add("SaveToFile", "", "png", true, [](TLumerakIO& io, Ctx& c) { io.SaveToFile(c.Out); });
  add("SaveToFile through a registered record", "", "rpq", true, [](TLumerakIO& io, Ctx& c) { io.SaveToFile(c.Out); });
  add("SaveToStream", "", "", true, [](TLumerakIO& io, Ctx& c) { io.SaveToStream(&c.Stream, lkftTGA); });
  add("SaveToAVI", "", "avi", false, [](TLumerakIO& io, Ctx& c) {
    io.CreateAVIFile(c.Out, 10, "");
    io.SaveToAVI();
    io.CloseAVIFile();
  });
  add("SaveToStreamJ2000", "", "", false, [](TLumerakIO& io, Ctx& c) { io.SaveToStreamJ2000(&c.Stream, 1); });
  // Text forms of an encoded picture; the routine's own save of the
  // encoding runs on its thread.
  add("SaveToText, Pascal", "", "pas", false,
      [](TLumerakIO& io, Ctx& c) { io.SaveToText(c.Out, lkftPNG, lktfPascal); });
  add("SaveToText, HEX", "", "h", false, [](TLumerakIO& io, Ctx& c) { io.SaveToText(c.Out, lkftBMP, lktfHEX); });
  add("SaveToText, Base64", "", "txt", false,
      [](TLumerakIO& io, Ctx& c) { io.SaveToText(c.Out, lkftPNG, lktfBase64); });
  add("SaveToText, ASCII art", "", "txt", false,
      [](TLumerakIO& io, Ctx& c) { io.SaveToText(c.Out, lkftPNG, lktfASCIIArt); });
  add("SaveToPS", "", "ps", false, [](TLumerakIO& io, Ctx& c) {
    io.CreatePSFile(c.Out);
    io.SaveToPS();
    io.ClosePSFile();
  });
  add("SaveToDocument", "", "pdf", false, [](TLumerakIO& io, Ctx& c) {
    io.CreateDocumentFile(c.Out, lkftPDF);
    io.SaveToDocument(lkftPDF);
    io.CloseDocumentFile(lkftPDF);
  });
  add("SaveToPDF", "", "pdf", false, [](TLumerakIO& io, Ctx& c) {
    io.CreatePDFFile(c.Out);
    io.SaveToPDF();
    io.ClosePDFFile();
  });

  // Pages into files and streams that have some.
  insert("InsertToFileTIFF", "tif", "tif", true, [](TLumerakIO& io, Ctx& c) { io.InsertToFileTIFF(c.Out); });
  add("InsertToStreamTIFF", "tif", "", true, [](TLumerakIO& io, Ctx& c) { io.InsertToStreamTIFF(&c.Stream); });
  insert("InsertToFileGIF", "gif", "gif", true, [](TLumerakIO& io, Ctx& c) { io.InsertToFileGIF(c.Out); });
  insert("InsertToFileGIF past the frames", "gif", "gif", true, [](TLumerakIO& io, Ctx& c) {
    io.GetIOParams()->GIF_IMAGEINDEX = 4;
    io.InsertToFileGIF(c.Out);
  });
  insert("InsertToFileDCX", "dcx", "dcx", true, [](TLumerakIO& io, Ctx& c) { io.InsertToFileDCX(c.Out); });
  insert("InsertToFileDCX past the pages", "dcx", "dcx", true, [](TLumerakIO& io, Ctx& c) {
    io.GetIOParams()->DCX_IMAGEINDEX = 4;
    io.InsertToFileDCX(c.Out);
  });
  insert("InsertToFileFormat", "tif", "tif", true,
         [](TLumerakIO& io, Ctx& c) { io.InsertToFileFormat(c.Out, lkftTIFF); });
  add("InsertPageToStream", "gif", "", false, [](TLumerakIO& io, Ctx& c) { io.InsertPageToStream(&c.Stream, lkftGIF); });
  insert("ReplaceFileTIFF", "tif", "tif", true, [](TLumerakIO& io, Ctx& c) { io.ReplaceFileTIFF(c.Out); });
  insert("ReplaceFileGIF", "gif", "gif", true, [](TLumerakIO& io, Ctx& c) { io.ReplaceFileGIF(c.Out); });

  // Acquisition: a scan and a screen copy.
  add("Acquire", "", "", true, [](TLumerakIO& io, Ctx&) { io.Acquire(lkaWIA); });
  add("CaptureFromScreen", "", "", true, [](TLumerakIO& io, Ctx&) { io.CaptureFromScreen(lkcsScreen, 0); });
#undef BOTHMODES_FILE_LOAD
#undef BOTHMODES_STREAM_LOAD
#undef BOTHMODES_SYNC_LOAD
#undef BOTHMODES_FILE_SAVE
#undef BOTHMODES_STREAM_SAVE
#undef BOTHMODES_SYNC_SAVE
  return ops;
}

// What a run left: everything the caller can see after the finish.
struct Outcome {
  std::string Picture, Bytes, Params, View, Events, Reason, Raised;
  bool Aborted = false;
  bool WentToWorker = false;
};

// The program's events of one run, from the component and from the view,
// in order, with the threads they came on.
struct Events {
  std::mutex Lock;
  int Finishes = 0, Changes = 0, OffMain = 0;
  Integer LastProgress = -1;
  void Progress(Integer Per) {
    std::lock_guard<std::mutex> lk(Lock);
    LastProgress = Per;
    OffMain += IsMainThread() ? 0 : 1;
  }
  void Finish() {
    std::lock_guard<std::mutex> lk(Lock);
    ++Finishes;
    OffMain += IsMainThread() ? 0 : 1;
  }
  void Change() {
    std::lock_guard<std::mutex> lk(Lock);
    ++Changes;
    OffMain += IsMainThread() ? 0 : 1;
  }
};

Outcome RunOnce(Sources& S, const Op& O, bool Async, bool ToView) {
  Ctx c{S, O.Source[0] ? S.Files[O.Source] : String(), "", S.Server.Url("/pic"), {}, {}};
  if (O.Source[0]) {
    c.Buffer = iokit::ReadAll(c.In);
    c.Stream.WriteBuffer(c.Buffer.data(), Int64(c.Buffer.size()));
    c.Stream.SetPosition(0);
  }
  if (O.OutExt[0]) {
    c.Out = S.Dir.File(String("out.") + O.OutExt);
    std::filesystem::remove(c.Out);
    if (O.IntoOut) iokit::WriteAll(c.Out, c.Buffer);
  }
  TWinControl form;
  TLumerakView* view = nullptr;
  TLKBitmap picture;
  Events ev;
  Outcome out;
  {
    TLumerakIO io;
    if (ToView) {
      view = new TLumerakView;
      view->SetParent(&form);
      Paint(*view->GetLKBitmap(), 8, 6);
      view->Update();
      view->SetDPI(33, 44);
      view->SetBackGround(0x00345678);
      view->OnImageChange = [&](TObject*) { ev.Change(); };
      view->SetOnProgress([&](TObject*, Integer Per) { ev.Progress(Per); });
      view->SetOnFinishWork([&](TObject*) { ev.Finish(); });
      io.SetAttachedLumerak(view);
    } else {
      Paint(picture, 8, 6);
      io.SetAttachedLKBitmap(&picture);
    }
    io.SetChangeViewBackground(true);
    io.GetIOParams()->SetDpiX(96);
    io.GetIOParams()->SetDpiY(96);
    io.OnProgress = [&](TObject*, Integer Per) { ev.Progress(Per); };
    io.OnFinishWork = [&](TObject*) { ev.Finish(); };
    io.SetAsyncEnabled(Async);
    // A worker started first holds the operation's worker behind it, so
    // that whether the operation went to a worker shows when it returns. An
    // operation that runs on the caller's thread waits for the workers
    // running before it, so it is not held: no worker left when it returns.
    const bool hold = Async && O.Worker;
    try {
      if (O.Prepare) O.Prepare(io, c);
    } catch (const std::exception& e) {
      out.Raised = e.what();
    }
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // A save that takes the view's layers at its call (a layered format)
    // reads them there, on the caller's thread, after the workers before it:
    // the held worker then gives way, and whether the rest went to a worker
    // is not seen here (what it wrote still is).
    auto gaveWay = std::make_shared<std::atomic<bool>>(false);
    if (hold)
      new TLKIOThread(&io, TLKIOMethodRetBool([released, gaveWay] {
                        while (released.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
                          if (TLKHeld::MainThreadWaits()) {
                            gaveWay->store(true);
                            break;
                          }
                        return true;
                      }));
    try {
      O.Run(io, c);
    } catch (const std::exception& e) {
      out.Raised = e.what();
    }
    out.WentToWorker = gaveWay->load() ? O.Worker : Async && io.GetAsyncRunning() > (hold ? 1 : 0);
    if (hold) release.set_value();
    io.WaitThreads(false);
    // What the workers posted to the main thread runs now, in order.
    while (CheckSynchronize()) {
    }
    out.Aborted = io.GetAborted();
    out.Reason = io.GetAbortReason();
    TLKBitmap& pic = ToView ? *view->GetLKBitmap() : picture;
    out.Picture = Describe(pic);
    TMemoryStream params;
    io.GetIOParams()->SaveToStream(&params);
    out.Params = StreamBytes(params);
    if (ToView) {
      std::ostringstream v;
      v << "dpi " << view->GetDpiX() << "x" << view->GetDpiY() << " background " << std::hex << view->GetBackground();
      out.View = v.str();
    }
    io.SetAttachedLumerak(nullptr);
    io.SetAttachedLKBitmap(nullptr);
  }
  out.Bytes = StreamBytes(c.Stream);
  if (!c.Out.empty()) out.Bytes += "|file:" + iokit::ReadAll(c.Out);
  std::ostringstream e;
  e << "finishes " << ev.Finishes << " last progress " << ev.LastProgress << " changes " << ev.Changes;
  // With a view the program's events are the view's: main thread only.
  if (ToView) e << " off the main thread " << ev.OffMain;
  out.Events = e.str();
  delete view;
  return out;
}

// Registers a program's format record that reads and writes through the
// PNG jobs, so that the registry's own road has a record to take.
struct RecordRoad : iokit::FreshRegistry {
  RecordRoad() { iokit::AddServedRecord(kRecordType, "Registry PNG", "RPQ", lkftPNG); }
};

// A scanner that gives a 5 x 4 picture, and a screen of 4 x 3 pixels.
struct FakeDevices {
  TLKAcquireHooks Saved = LKAcquireHooks();
  FakeDevices() {
    TLKAcquireHooks& h = LKAcquireHooks();
    h.CreateWIAParams = [](TComponent*) { return std::make_unique<TObject>(); };
    h.WiaSetProgress = nullptr;
    h.WiaAcquire = [](TObject*, TLKBitmap* B, TProgressRec& P, String&) {
      Paint(*B, 5, 4);
      if (P.OnProgress) P.OnProgress(P.Sender, 50);
      return true;
    };
    h.GrabScreen = [](TLKScreenArea, bool, Integer& W, Integer& H, std::vector<Byte>& Pixels) {
      W = 4;
      H = 3;
      Pixels.assign(size_t(W * H * 3), 0);
      for (size_t i = 0; i < Pixels.size(); ++i) Pixels[i] = Byte(i * 9);
      return true;
    };
  }
  ~FakeDevices() { LKAcquireHooks() = Saved; }
};

}  // namespace bothmodes
}  // namespace

TEST(BothModes, EveryOperationDoesTheSameOnAWorkerAsOnTheCallersThread) {
  using namespace bothmodes;
  RecordRoad record;
  FakeDevices devices;
  // Documents carry the time they were written: one clock for both modes.
  SetNowFunction([] { return TDateTime(46000.5); });
  struct TClockBack {
    ~TClockBack() { SetNowFunction(nullptr); }
  } clockBack;
  Sources sources;
  std::mutex lock;
  std::vector<std::string> offMain;
  TestHooks::SetOffMainThreadWatcher([&](const char* What) {
    std::lock_guard<std::mutex> lk(lock);
    offMain.push_back(What);
  });
  for (const Op& op : Operations()) {
    for (bool toView : {false, true}) {
      SCOPED_TRACE(std::string(op.Name) + (toView ? " on a view" : " on a bitmap"));
      const Outcome sync = RunOnce(sources, op, false, toView);
      const Outcome async = RunOnce(sources, op, true, toView);
      EXPECT_FALSE(sync.WentToWorker);
      EXPECT_EQ(async.WentToWorker, op.Worker);
      EXPECT_EQ(async.Picture, sync.Picture);
      EXPECT_TRUE(async.Bytes == sync.Bytes) << "the bytes written differ: " << FirstDifference(async.Bytes, sync.Bytes);
      // A failure raised to a caller on its own thread reaches one that
      // handed the work to a worker as the flag with its reason.
      if (op.Worker && !sync.Raised.empty()) {
        EXPECT_TRUE(async.Raised.empty()) << async.Raised;
        EXPECT_TRUE(async.Aborted);
        EXPECT_NE(async.Reason.find(sync.Raised), std::string::npos) << async.Reason << " / " << sync.Raised;
      } else {
        EXPECT_EQ(async.Raised, sync.Raised);
        EXPECT_EQ(async.Aborted, sync.Aborted);
        EXPECT_EQ(async.Reason, sync.Reason);
      }
      // Whatever sets the flag says why.
      for (const Outcome* o : {&sync, &async})
        if (o->Aborted) EXPECT_FALSE(o->Reason.empty()) << (o == &sync ? "synchronous" : "asynchronous");
      EXPECT_TRUE(async.Params == sync.Params) << "the parameter records differ: "
                                               << FirstDifference(async.Params, sync.Params);
      EXPECT_EQ(async.View, sync.View);
      EXPECT_EQ(async.Events, sync.Events);
    }
  }
  TestHooks::SetOffMainThreadWatcher(nullptr);
  std::lock_guard<std::mutex> lk(lock);
  std::sort(offMain.begin(), offMain.end());
  offMain.erase(std::unique(offMain.begin(), offMain.end()), offMain.end());
  EXPECT_TRUE(offMain.empty()) << "called off the main thread: " << ::testing::PrintToString(offMain);
}
