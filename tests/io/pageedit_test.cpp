// Edits of files that hold pages, and every road that rewrites a file, kept
// whole: a replace is one commit, refused before anything is written when
// it cannot be done; a TIFF with more pages than the walk reaches is never
// rewritten short; and a write that fails anywhere (a fault injected at
// each write in turn, or a really full file system) leaves the old file
// byte for byte, nothing beside it, and the failure named.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <set>
#include <vector>
#include <thread>

#include "core/lkbitmap.h"
#include "io/lkfilepages.h"
#include "io/lkmultipage.h"
#include "io/lkparams.h"
#include "io/lktiffhandler.h"
#include "io/lumerakio.h"
#include "platform/testhooks.h"
#include "tests/io/io_kit.h"

using namespace iokit;

namespace {

// A picture of noise, which no coder packs small.
void PageEditNoise(TLKBitmap& B, Integer W, Integer H, uint32_t Seed = 12345) {
  B.Allocate(W, H, lk24RGB);
  uint32_t v = Seed;
  for (Integer y = 0; y < H; ++y) {
    auto* row = static_cast<Byte*>(B.GetScanLine(y));
    for (Integer x = 0; x < W * 3; ++x) {
      v = v * 1103515245u + 12345u;
      row[x] = Byte(v >> 24);
    }
  }
}

// A TIFF of Pages pages in either byte order: the first Full pages are
// 1 x 1 grey pictures (their grey 40 times their index), the others
// directories of one entry.
std::string PageEditTIFF(Integer Pages, Integer Full, bool Big) {
  std::string b = Big ? "MM" : "II";
  auto u16 = [&](unsigned v) {
    const char hi = char(v >> 8), lo = char(v & 0xFF);
    b += Big ? hi : lo;
    b += Big ? lo : hi;
  };
  auto u32 = [&](uint32_t v) {
    if (Big) {
      u16(v >> 16);
      u16(v & 0xFFFF);
    } else {
      u16(v & 0xFFFF);
      u16(v >> 16);
    }
  };
  auto entry = [&](unsigned tag, unsigned type, uint32_t value) {
    u16(tag);
    u16(type);
    u32(1);
    if (type == 3) {
      u16(value);
      u16(0);
    } else {
      u32(value);
    }
  };
  u16(42);
  u32(0);
  const uint32_t pixels = uint32_t(b.size());
  for (Integer i = 0; i < Full; ++i) b += char(i * 40);
  if (b.size() & 1) b += '\0';
  size_t link = 4;
  for (Integer i = 0; i < Pages; ++i) {
    const uint32_t at = uint32_t(b.size());
    for (int k = 0; k < 4; ++k) b[link + size_t(k)] = char(at >> (Big ? 24 - 8 * k : 8 * k));
    if (i < Full) {
      u16(9);
      entry(256, 3, 1);
      entry(257, 3, 1);
      entry(258, 3, 8);
      entry(259, 3, 1);
      entry(262, 3, 1);
      entry(273, 4, pixels + uint32_t(i));
      entry(277, 3, 1);
      entry(278, 3, 1);
      entry(279, 4, 1);
    } else {
      u16(1);
      entry(254, 4, 2);
    }
    link = b.size();
    u32(0);
  }
  return b;
}

// A file of the format written by the component: Pages pages of noise.
std::string PageEditFile(const char* Ext, Integer Pages = 1, Integer Side = 8) {
  TempDir dir;
  const String f = dir.File(String("p") + Ext);
  TLumerakIO io;
  for (Integer i = 0; i < Pages; ++i) {
    PageEditNoise(*io.GetLKBitmap(), Side, Side, uint32_t(7 + i));
    io.GetIOParams()->SetImageIndex(i);
    if (i == 0)
      io.SaveToFile(f);
    else if (std::string(Ext) == ".gif")
      io.InsertToFileGIF(f);
    else if (std::string(Ext) == ".tif")
      io.InsertToFileTIFF(f);
    else
      io.InsertToFileDCX(f);
  }
  return ReadAll(f);
}

// The edits that put a page into a file of pages, by name and extension.
struct PageEditOfAPage {
  const char* Name;
  const char* Ext;
  std::function<Integer(TLumerakIO&, const String&)> Run;
};
const std::vector<PageEditOfAPage>& PageEditsOfAPage() {
  static const std::vector<PageEditOfAPage> edits = {
      {"TIFF insert", ".tif", [](TLumerakIO& io, const String& f) { return io.InsertToFileTIFF(f); }},
      {"TIFF replace", ".tif", [](TLumerakIO& io, const String& f) { return io.ReplaceFileTIFF(f); }},
      {"GIF insert", ".gif", [](TLumerakIO& io, const String& f) { return io.InsertToFileGIF(f); }},
  };
  return edits;
}

// What a road reported: the abort flag's reason or an exception's text.
struct PageEditOutcome {
  bool Reported = false;
  String Cause;
};

PageEditOutcome PageEditFlag(const TLumerakIO& IO) { return {IO.GetAborted(), IO.GetAbortReason()}; }

// A road that rewrites the file Target (other files of the road lie in the
// same folder, made by Prepare); returns what it reported.
struct PageEditRoad {
  const char* Name;
  const char* Ext;
  std::function<std::string()> Old;  // the old file's bytes
  std::function<PageEditOutcome(const String& Target)> Run;
  std::function<void(const String& Folder)> Prepare = nullptr;
};

// The other files some roads read: a second TIFF, a JPEG.
String PageEditSide(const String& Target, const char* Name) {
  return (std::filesystem::path(Target).parent_path() / Name).string();
}

template <typename F>
PageEditOutcome PageEditCatching(F Body) {
  try {
    return Body();
  } catch (const std::exception& e) {
    return {true, e.what()};
  }
}

// Every road that rewrites a file, with pictures of Side x Side pixels (the
// old files' pages too).
std::vector<PageEditRoad> PageEditRoads(Integer Side) {
  using TOld = std::function<std::string()>;
  const TOld text = [] { return std::string("OLD FILE"); };
  // JPEG packs even noise tighter: its pictures are larger.
  auto sideOf = [Side](const char* ext) { return std::string(ext) == ".jpg" ? 2 * Side : Side; };
  auto pagesOf = [sideOf](const char* ext, Integer pages) -> TOld {
    return [=] { return PageEditFile(ext, pages, sideOf(ext)); };
  };
  auto save = [&](const char* ext) {
    return PageEditRoad{ext, ext, pagesOf(ext, 1), [side = sideOf(ext)](const String& f) {
                          TLumerakIO io;
                          PageEditNoise(*io.GetLKBitmap(), side, side, 3);
                          io.GetIOParams()->PDF_COMPRESSION = ioPDF_UNCOMPRESSED;
                          return PageEditCatching([&] {
                            io.SaveToFile(f);
                            return PageEditFlag(io);
                          });
                        }};
  };
  auto component = [Side](const char* name, const char* ext, TOld old,
                          std::function<void(TLumerakIO&, const String&)> run) {
    return PageEditRoad{name, ext, old, [run, Side](const String& f) {
                          TLumerakIO io;
                          PageEditNoise(*io.GetLKBitmap(), Side, Side, 99);
                          return PageEditCatching([&] {
                            run(io, f);
                            return PageEditFlag(io);
                          });
                        }};
  };
  auto plain = [](const char* name, const char* ext, TOld old, std::function<void(const String&)> run) {
    return PageEditRoad{name, ext, old, [run](const String& f) {
                          return PageEditCatching([&] {
                            run(f);
                            return PageEditOutcome{};
                          });
                        }};
  };
  const auto secondTIFF = [Side](const String& folder) {
    WriteAll((std::filesystem::path(folder) / "b.tif").string(), PageEditFile(".tif", 2, Side));
  };
  auto inject = [&](const char* name, bool exif) {
    return PageEditRoad{name, ".jpg", pagesOf(".jpg", 1), [exif](const String& f) {
                          TLumerakIO io;
                          io.GetIOParams()->IPTC_Records.AddStringItem(2, 120, "A caption");
                          io.GetIOParams()->EXIF_HASEXIF = true;
                          io.GetIOParams()->EXIF_MAKE = "Abcdef";
                          return PageEditCatching([&] {
                            const bool ok = exif ? io.InjectJpegEXIF(f) : io.InjectJpegIPTC(f);
                            PageEditOutcome o = PageEditFlag(io);
                            if (!ok && !o.Reported) o = {true, ""};
                            return o;
                          });
                        }};
  };
  std::vector<PageEditRoad> roads = {
      save(".bmp"), save(".tif"), save(".gif"), save(".png"), save(".jpg"), save(".pcx"), save(".pdf"),
      save(".ps"), save(".dcx"),
      component("TIFF insert", ".tif", pagesOf(".tif", 2),
                [](TLumerakIO& io, const String& f) {
                  io.GetIOParams()->TIFF_IMAGEINDEX = 1;
                  io.InsertToFileTIFF(f);
                }),
      component("GIF insert", ".gif", pagesOf(".gif", 2),
                [](TLumerakIO& io, const String& f) {
                  io.GetIOParams()->GIF_IMAGEINDEX = 1;
                  io.InsertToFileGIF(f);
                }),
      component("DCX insert", ".dcx", pagesOf(".dcx", 2), [](TLumerakIO& io, const String& f) { io.InsertToFileDCX(f); }),
      component("TIFF replace", ".tif", pagesOf(".tif", 2),
                [](TLumerakIO& io, const String& f) {
                  io.GetIOParams()->TIFF_IMAGEINDEX = 0;
                  io.ReplaceFileTIFF(f);
                }),
      component("GIF replace", ".gif", pagesOf(".gif", 2),
                [](TLumerakIO& io, const String& f) {
                  io.GetIOParams()->GIF_IMAGEINDEX = 0;
                  io.ReplaceFileGIF(f);
                }),
      plain("TIFF delete", ".tif", pagesOf(".tif", 3), [](const String& f) { DeleteTIFFIm(f, 1); }),
      plain("TIFF group delete", ".tif", pagesOf(".tif", 3), [](const String& f) { DeleteTIFFImGroup(f, {0, 2}); }),
      plain("GIF delete", ".gif", pagesOf(".gif", 3), [](const String& f) { DeleteGIFIm(f, 1); }),
      plain("DCX delete", ".dcx", pagesOf(".dcx", 3), [](const String& f) { DeleteDCXIm(f, 1); }),
      plain("TIFF page extract", ".tif", text,
            [](const String& f) { ExtractTIFFImageFile(PageEditSide(f, "b.tif"), f, 1); }),
      plain("TIFF merge", ".tif", text,
            [](const String& f) { InsertTIFFImageFile(PageEditSide(f, "b.tif"), PageEditSide(f, "b.tif"), f, 1); }),
      plain("tag handler write", ".tif", text,
            [](const String& f) {
              TLKTIFFHandler h;
              ASSERT_TRUE(h.ReadFile(PageEditSide(f, "b.tif")));
              h.WriteFile(f);
            }),
      inject("IPTC injection", false),
      inject("EXIF injection", true),
      component("Base64 text", ".txt", text, [](TLumerakIO& io, const String& f) { io.SaveToText(f, lkftBMP, lktfBase64); }),
      component("Pascal text", ".txt", text, [](TLumerakIO& io, const String& f) { io.SaveToText(f, lkftBMP, lktfPascal); }),
      component("PostScript document", ".ps", text,
                [](TLumerakIO& io, const String& f) {
                  io.CreatePSFile(f);
                  if (io.GetAborted()) return;
                  io.SaveToPS();
                  const bool pageFailed = io.GetAborted();
                  const String why = io.GetAbortReason();
                  io.ClosePSFile();
                  if (pageFailed && !io.GetAborted()) io.SetAbortedWith(why);
                }),
      component("AVI file", ".avi", text,
                [](TLumerakIO& io, const String& f) {
                  io.CreateAVIFile(f, 5, "");
                  io.SaveToAVI();
                  io.CloseAVIFile();
                }),
      plain("parameter record", ".prm", text,
            [Side](const String& f) {
              TIOParamsVals p(nullptr);
              p.IPTC_Records.AddStringItem(2, 120, std::string(size_t(Side) * Side * 3, 'x'));
              p.SaveToFile(f);
            }),
  };
  for (PageEditRoad& r : roads)
    if (std::string(r.Name).find("TIFF page extract") == 0 || std::string(r.Name) == "TIFF merge" ||
        std::string(r.Name) == "tag handler write")
      r.Prepare = secondTIFF;
  return roads;
}

std::set<String> PageEditNames(const TempDir& Dir) {
  const std::vector<String> n = Dir.Names();
  return {n.begin(), n.end()};
}

// ---------------------------------------------------------------------------
// A replace is one commit

TEST(PageEdit, AReplaceThatCannotBeDoneIsRefusedBeforeAnythingIsWritten) {
  struct TCase {
    const char* Name;
    const char* Ext;
    std::string Old;
    Integer Index;
    const char* Reason;
  };
  const TCase cases[] = {
      {"big-endian TIFF", ".tif", PageEditTIFF(2, 2, true), 0, "little-endian"},
      {"TIFF page past the end", ".tif", PageEditTIFF(2, 2, false), 7, "no page 8"},
      {"TIFF page before the first", ".tif", PageEditTIFF(2, 2, false), -1, "no page 0"},
      {"GIF frame past the end", ".gif", PageEditFile(".gif", 2), 7, "no page 8"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    const String file = dir.File(String("r") + c.Ext);
    WriteAll(file, c.Old);
    TLumerakIO io;
    PageEditNoise(*io.GetLKBitmap(), 6, 6);
    io.GetIOParams()->TIFF_IMAGEINDEX = c.Index;
    io.GetIOParams()->GIF_IMAGEINDEX = c.Index;
    const Integer pages = String(c.Ext) == ".tif" ? io.ReplaceFileTIFF(file) : io.ReplaceFileGIF(file);
    EXPECT_EQ(pages, 0);
    EXPECT_TRUE(io.GetAborted());
    EXPECT_NE(io.GetAbortReason().find(c.Reason), String::npos) << io.GetAbortReason();
    EXPECT_EQ(ReadAll(file), c.Old);
    EXPECT_EQ(dir.Names().size(), 1u);
  }
}

// A replace of a page of a hand-made little-endian file keeps its count and
// puts the new picture in the page's place.
TEST(PageEdit, AReplaceTakesThePagesPlace) {
  TempDir dir;
  const String file = dir.File("r.tif");
  WriteAll(file, PageEditTIFF(3, 3, false));
  TLumerakIO io;
  PageEditNoise(*io.GetLKBitmap(), 6, 5);
  io.GetIOParams()->TIFF_IMAGEINDEX = 1;
  EXPECT_EQ(io.ReplaceFileTIFF(file), 3);
  EXPECT_FALSE(io.GetAborted()) << io.GetAbortReason();
  for (Integer i = 0; i < 3; ++i) {
    TLumerakIO page;
    page.GetIOParams()->TIFF_IMAGEINDEX = i;
    page.LoadFromFileTIFF(file);
    ASSERT_FALSE(page.GetAborted()) << i;
    EXPECT_EQ(page.GetLKBitmap()->GetWidth(), i == 1 ? 6 : 1) << i;
  }
}

// An edit that does not happen answers 0 pages, whatever the file it found
// still holds: a stream of the wrong byte order, a file that is not there
// or is refused (each still finishing once), and an edit cancelled from the
// progress event, which leaves the file as it was.
TEST(PageEdit, AnEditThatDoesNotHappenAnswersNoPagesAndFinishesOnce) {
  {
    SCOPED_TRACE("big-endian stream");
    const std::string old = PageEditTIFF(2, 2, true);
    TMemoryStream s;
    s.WriteBuffer(old.data(), Integer(old.size()));
    TLumerakIO io;
    PageEditNoise(*io.GetLKBitmap(), 6, 6);
    io.GetIOParams()->TIFF_IMAGEINDEX = 1;
    EXPECT_EQ(io.InsertToStreamTIFF(&s), 0);
    EXPECT_TRUE(io.GetAborted());
  }
  const struct {
    const char* Name;
    std::string Old;  // empty: no file
    bool Raises;
  } files[] = {{"missing file", "", true}, {"big-endian file", PageEditTIFF(2, 2, true), false}};
  for (const auto& c : files) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    const String file = dir.File("f.tif");
    if (!c.Old.empty()) WriteAll(file, c.Old);
    TLumerakIO io;
    PageEditNoise(*io.GetLKBitmap(), 6, 6);
    Integer finishes = 0;
    io.OnFinishWork = [&](TObject*) { ++finishes; };
    Integer pages = -1;
    if (c.Raises)
      EXPECT_THROW(io.InsertToFileTIFF(file), EFOpenError);
    else
      pages = io.InsertToFileTIFF(file);
    if (!c.Raises) EXPECT_EQ(pages, 0);
    EXPECT_TRUE(io.GetAborted());
    EXPECT_FALSE(io.GetAbortReason().empty());
    EXPECT_EQ(finishes, 1);
  }
  for (const auto& e : PageEditsOfAPage()) {
    SCOPED_TRACE(e.Name);
    TempDir dir;
    const String file = dir.File(String("c") + e.Ext);
    const std::string old = PageEditFile(e.Ext, 2, 64);
    WriteAll(file, old);
    TLumerakIO io;
    PageEditNoise(*io.GetLKBitmap(), 64, 64);
    io.GetIOParams()->TIFF_IMAGEINDEX = io.GetIOParams()->GIF_IMAGEINDEX = 1;
    io.OnProgress = [&](TObject*, Integer per) {
      if (per > 0 && per < 100) io.SetAborted(true);
    };
    EXPECT_EQ(e.Run(io, file), 0);
    EXPECT_TRUE(io.GetAborted());
    EXPECT_TRUE(ReadAll(file) == old);
    EXPECT_EQ(dir.Names().size(), 1u);
  }
}

// A write that fails in an edit, at any of its writes, is reported through
// the flag with the system's words and 0 pages; nothing is thrown at the
// caller.
TEST(PageEdit, AFailedWriteInAnEditIsReportedNotThrown) {
  const String full = std::strerror(ENOSPC);
  for (const auto& e : PageEditsOfAPage()) {
    SCOPED_TRACE(e.Name);
    TempDir dir;
    const String file = dir.File(String("w") + e.Ext);
    const std::string old = PageEditFile(e.Ext, 2, 16);
    TLumerakIO io;
    PageEditNoise(*io.GetLKBitmap(), 16, 16);
    io.GetIOParams()->TIFF_IMAGEINDEX = io.GetIOParams()->GIF_IMAGEINDEX = 1;
    WriteAll(file, old);
    TestHooks::SetSaveWriteFault(0);
    ASSERT_GT(e.Run(io, file), 0);
    const Integer writes = TestHooks::SaveWritesCounted();
    TestHooks::SetSaveWriteFault(-1);
    for (Integer k = 1; k <= writes; ++k) {
      SCOPED_TRACE("write " + std::to_string(k));
      WriteAll(file, old);
      TestHooks::SetSaveWriteFault(k);
      Integer pages = -1;
      EXPECT_NO_THROW(pages = e.Run(io, file));
      TestHooks::SetSaveWriteFault(-1);
      EXPECT_EQ(pages, 0);
      EXPECT_TRUE(io.GetAborted());
      EXPECT_NE(io.GetAbortReason().find(full), String::npos) << io.GetAbortReason();
      EXPECT_TRUE(ReadAll(file) == old);
    }
  }
}

// ---------------------------------------------------------------------------
// More pages than the walk reaches

TEST(PageEdit, ATIFFWithMorePagesThanTheWalkReachesIsNeverRewrittenShort) {
  TempDir dir;
  const String file = dir.File("many.tif");
  const std::string old = PageEditTIFF(TIFFMaxDirectories + 1, 1, false);
  WriteAll(file, old);
  const String other = dir.File("other.tif");
  WriteAll(other, PageEditTIFF(2, 2, false));
  const String out = dir.File("out.tif");
  WriteAll(out, "OUT");

  EXPECT_EQ(DeleteTIFFIm(file, 0), 0);
  EXPECT_EQ(DeleteTIFFImGroup(file, {1, 2}), 0);
  EXPECT_FALSE(InsertTIFFImageFile(file, other, out, 0));
  EXPECT_FALSE(InsertTIFFImageFile(other, file, out, 0));
  EXPECT_EQ(ReadAll(out), "OUT");
  TLKTIFFHandler handler;
  EXPECT_FALSE(handler.ReadFile(file));
  EXPECT_EQ(handler.GetPagesCount(), 0);
  {
    TLumerakIO io;
    PageEditNoise(*io.GetLKBitmap(), 4, 4);
    io.GetIOParams()->TIFF_IMAGEINDEX = 0;
    EXPECT_EQ(io.ReplaceFileTIFF(file), 0);
    EXPECT_TRUE(io.GetAborted());
    EXPECT_NE(io.GetAbortReason().find("more than 65536 pages"), String::npos) << io.GetAbortReason();
  }
  EXPECT_TRUE(ReadAll(file) == old);
  EXPECT_EQ(dir.Names().size(), 3u);

  // The component's load reads the page and says that the count stops
  // short, by itself and through the file's page source alike.
  {
    TLumerakIO io;
    io.LoadFromFile(file);
    EXPECT_TRUE(io.GetAborted());
    EXPECT_NE(io.GetAbortReason().find("more than 65536 pages"), String::npos) << io.GetAbortReason();
  }
  {
    TLumerakIO io;
    TLKFilePages pages(file);
    ASSERT_TRUE(pages.Load(io, 0));
    EXPECT_TRUE(io.GetAborted());
    EXPECT_NE(io.GetAbortReason().find("more than 65536 pages"), String::npos) << io.GetAbortReason();
  }
  // A count and a parameters read give the pages walked and say that the
  // file goes on.
  {
    TLKAbortNote note;
    EXPECT_EQ(EnumTIFFIm(file, &note), TIFFMaxDirectories);
    EXPECT_NE(note.Get().find("more than 65536 pages"), String::npos) << note.Get();
    TLumerakIO io;
    io.ParamsFromFile(file);
    EXPECT_FALSE(io.GetAborted());
    EXPECT_EQ(io.GetIOParams()->FILETYPE, lkftTIFF);
    EXPECT_EQ(io.GetIOParams()->IMAGECOUNT, TIFFMaxDirectories);
    EXPECT_NE(io.GetAbortReason().find("more than 65536 pages"), String::npos) << io.GetAbortReason();
  }
  // A file of as many pages as the walk reaches is edited as usual, and
  // counted without a word.
  WriteAll(file, PageEditTIFF(TIFFMaxDirectories, 1, false));
  EXPECT_EQ(DeleteTIFFIm(file, 1), TIFFMaxDirectories - 1);
  TLKAbortNote note;
  EXPECT_EQ(EnumTIFFIm(file, &note), TIFFMaxDirectories - 1);
  EXPECT_EQ(note.Get(), "");
  TLumerakIO io;
  io.ParamsFromFile(file);
  EXPECT_EQ(io.GetAbortReason(), "");
}

// ---------------------------------------------------------------------------
// A failure at any write

// Every road that rewrites a file, with a write failing as on a full disk
// at each of its writes in turn: the old file stays byte for byte, nothing
// is left beside it, and the failure is reported with the system's words.
TEST(PageEdit, EveryRoadThatRewritesAFileSurvivesAFailureAtAnyOfItsWrites) {
  const String full = std::strerror(ENOSPC);
  for (const PageEditRoad& r : PageEditRoads(16)) {
    SCOPED_TRACE(r.Name);
    TempDir dir;
    const String file = dir.File(String("old") + r.Ext);
    if (r.Prepare) r.Prepare(dir.Path.string());
    const std::string old = r.Old();
    ASSERT_FALSE(old.empty());
    WriteAll(file, old);
    const std::set<String> names = PageEditNames(dir);
    // The road's writes, counted on a run that succeeds.
    TestHooks::SetSaveWriteFault(0);
    const PageEditOutcome clean = r.Run(file);
    const Integer writes = TestHooks::SaveWritesCounted();
    TestHooks::SetSaveWriteFault(-1);
    ASSERT_FALSE(clean.Reported) << clean.Cause;
    ASSERT_GT(writes, 0);
    EXPECT_NE(ReadAll(file), old);
    for (Integer k = 1; k <= writes; ++k) {
      SCOPED_TRACE("write " + std::to_string(k) + " of " + std::to_string(writes));
      WriteAll(file, old);
      TestHooks::SetSaveWriteFault(k);
      const PageEditOutcome o = r.Run(file);
      TestHooks::SetSaveWriteFault(-1);
      EXPECT_TRUE(o.Reported);
      EXPECT_NE(o.Cause.find(full), String::npos) << o.Cause;
      ASSERT_TRUE(ReadAll(file) == old);
      ASSERT_EQ(PageEditNames(dir), names);
    }
  }
}

// ---------------------------------------------------------------------------
// A really full file system

// Runs Body on a thread of its own, in a mount namespace of its own with a
// small memory file system at Folder; Why says why it could not be made
// (Body did not run then).
bool PageEditOnSmallDisk(const std::string& Folder, const std::function<void()>& Body, std::string& Why) {
  std::thread t([&] {
    if (::unshare(CLONE_NEWNS) != 0) {
      Why = std::string("no mount namespace of its own: ") + std::strerror(errno);
      return;
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", Folder.c_str(), "tmpfs", 0, "size=512k") != 0) {
      Why = std::string("no file system may be mounted: ") + std::strerror(errno);
      return;
    }
    Body();
    ::umount2(Folder.c_str(), MNT_DETACH);
  });
  t.join();
  return Why.empty();
}

// Fills the file system of Folder but Room bytes.
void PageEditFillBut(const String& Folder, Int64 Room) {
  const String filler = Folder + "/filler";
  {
    std::ofstream f(filler, std::ios::binary);
    const std::string block(4096, 'f');
    while (f.write(block.data(), std::streamsize(block.size())) && f.flush()) {
    }
  }
  const auto size = std::filesystem::file_size(filler);
  std::filesystem::resize_file(filler, size > std::uintmax_t(Room) ? size - std::uintmax_t(Room) : 0);
}

TEST(PageEdit, EveryRoadNamesAReallyFullDiskInTheSystemsWords) {
  const String full = std::strerror(ENOSPC);
  for (const PageEditRoad& r : PageEditRoads(96)) {
    SCOPED_TRACE(r.Name);
    TempDir dir;
    const String file = dir.File(String("old") + r.Ext);
    const std::string old = r.Old();
    std::string why;
    PageEditOutcome o;
    std::set<String> before, after;
    std::string now;
    const bool ran = PageEditOnSmallDisk(dir.Path.string(), [&] {
      if (r.Prepare) r.Prepare(dir.Path.string());
      WriteAll(file, old);
      PageEditFillBut(dir.Path.string(), 8192);
      before = PageEditNames(dir);
      o = r.Run(file);
      now = ReadAll(file);
      after = PageEditNames(dir);
    }, why);
    if (!ran) GTEST_SKIP() << why;
    EXPECT_TRUE(o.Reported);
    EXPECT_NE(o.Cause.find(full), String::npos) << o.Cause;
    EXPECT_TRUE(now == old);
    EXPECT_EQ(after, before);
  }
}

}  // namespace
