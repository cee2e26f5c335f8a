// The multi-image component's video and address roads: entries written as
// AVI frames and read back through the AVI reader and the media framework,
// and pictures fetched from a server the test runs on 127.0.0.1.
#include <gtest/gtest.h>

#include <QWidget>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/resource.h>

#include "common/http_kit.h"
#include "core/lkbitmap.h"
#include "core/lkfilebuffer.h"
#include "io/lkavicodec.h"
#include "io/lkmultipage.h"
#include "io/lkparams.h"
#include "io/lumerakio.h"
#include "tests/core/bitmap_fixtures.h"
#include "tests/io/avi_bytes.h"
#include "io/lkmio.h"
#include "platform/gstmedia.h"
#include "views/lkmviewgrid.h"
#include "views/lumerakmview.h"
#include "common/file_kit.h"

namespace {

using bitmap_test::TempFolder;

class MioMedia : public testing::Test {
 protected:
  void SetUp() override {
    form_.resize(500, 400);
    view_ = new TLumerakMView();
    view_->SetParentWindow(&form_);
    view_->SetBounds(0, 0, 440, 330);
    mio_ = view_->GetLumerakMIO();
  }
  void TearDown() override { delete view_; }
  // Appends entries of 16 x 8 pixels, entry i of grey 40 * (i + 1).
  void AddFrames(Integer N) {
    for (Integer i = 0; i < N; ++i) {
      TLKBitmap b(16, 8, lk24RGB);
      b.Fill(0x010101 * (40 * (i + 1)));
      view_->SetLKBitmap(view_->AppendImage(), &b);
    }
  }
  Byte Grey(Integer Idx) {
    TLKBitmap b;
    view_->CopyToLKBitmap(Idx, &b);
    return b.GetPPixels_lk24RGB(8, 4)->g;
  }
  QWidget form_;
  TLumerakMView* view_ = nullptr;
  TLumerakMIO* mio_ = nullptr;
  TempFolder temp_;
};

// An AVI save stopped from the progress event leaves the file that was
// there and nothing beside it, whatever the compressor (the library's own
// or an installed encoder); one run to the end replaces it.
TEST_F(MioMedia, AnAviSaveStoppedByTheCallerKeepsTheOldFile) {
  for (Integer i = 0; i < 4; ++i) {
    TLKBitmap b(32, 32, lk24RGB);
    b.Fill(0x010101 * (40 * (i + 1)));
    view_->SetLKBitmap(view_->AppendImage(), &b);
  }
  std::vector<String> codes = {"DIB ", "MJPG"};
  for (const TLKAVICompressor& c : LKAVICompressors())
    if (!c.Encoder.Factory.empty()) codes.push_back(c.Code);
  const String file = temp_.path() + "keep.avi";
  auto content = [&] {
    return filekit::ReadWhole<std::string>(file);
  };
  for (const String& code : codes) {
    for (const bool stop : {true, false}) {
      SCOPED_TRACE(code + (stop ? " stopped" : " to the end"));
      std::ofstream(file) << "old";
      mio_->OnProgress = [&](TObject*, Integer per) {
        if (stop && per >= 50) mio_->SetAborted(true);
      };
      mio_->SaveToFileAVI(file, code);
      mio_->OnProgress = nullptr;
      EXPECT_EQ(mio_->GetAborted(), stop) << mio_->GetAbortReason();
      if (stop) {
        EXPECT_EQ(content(), "old");
      } else {
        EXPECT_EQ(LKGetFileFramesCount(file), 4);
      }
      Integer beside = 0;
      for (const auto& e : std::filesystem::directory_iterator(temp_.path()))
        beside += e.path().filename().string().rfind("keep.avi.", 0) == 0;
      EXPECT_EQ(beside, 0);
    }
  }
}

TEST_F(MioMedia, EntriesRoundTripThroughAVIFilesAndTheMediaFramework) {
  AddFrames(3);
  view_->SetImageDelayTime(0, 125);  // 8 frames per second
  const String plain = temp_.path() + "plain.avi", mjpg = temp_.path() + "m.avi";
  mio_->SaveToFile(plain);
  ASSERT_FALSE(mio_->GetAborted());
  mio_->SaveToFileAVI(mjpg, "MJPG");
  ASSERT_FALSE(mio_->GetAborted());

  struct Row {
    const char* Name;
    String File;
    bool Media;
    int Tolerance;  // grey levels: Motion-JPEG is lossy
  };
  for (const Row& r : {Row{"plain rows", plain, false, 0}, Row{"motion jpeg", mjpg, false, 6},
                       Row{"through the media framework", plain, true, 2}}) {
    SCOPED_TRACE(r.Name);
    view_->Clear();
    if (r.Media)
      mio_->LoadFromMediaFile(r.File);
    else
      mio_->LoadFromFile(r.File);
    ASSERT_FALSE(mio_->GetAborted());
    ASSERT_EQ(view_->GetImageCount(), 3);
    for (Integer i = 0; i < 3; ++i) {
      EXPECT_NEAR(Grey(i), 40 * (i + 1), r.Tolerance) << i;
      EXPECT_EQ(view_->GetImageDelayTime(i), 125) << i;
      EXPECT_EQ(mio_->GetParams(i)->FILENAME, r.File);
      EXPECT_EQ(mio_->GetParams(i)->FILETYPE, 0);
    }
    if (!r.Media) EXPECT_EQ(mio_->GetParams(2)->GIF_DELAYTIME, 125);
  }
  // Frames go in at the selected entry.
  view_->SetSelectedItem(1);
  mio_->LoadFromFileAVI(plain);
  ASSERT_EQ(view_->GetImageCount(), 6);
  EXPECT_EQ(Grey(1), 40);
  EXPECT_EQ(Grey(4), 40 * 2);

  // What no reader or player takes fails (a file that is there keeps a
  // placeholder cell); a first delay of 0 is 1000 frames per second.
  view_->Clear();
  std::ofstream(temp_.path() + "junk.avi") << "RIFF junk";
  std::ofstream(temp_.path() + "junk.mkv") << "not a video";
  for (const String& name : {temp_.path() + "junk.avi", temp_.path() + "junk.mkv", temp_.path() + "none.avi"}) {
    mio_->LoadFromFile(name);
    EXPECT_TRUE(mio_->GetAborted()) << name;
  }
  EXPECT_EQ(view_->GetImageCount(), 2);
  view_->Clear();
  AddFrames(1);
  view_->SetImageDelayTime(0, 0);
  mio_->SaveToFile(plain);
  TLumerakIO io;
  EXPECT_EQ(io.OpenAVIFile(plain), 1);
  io.LoadFromAVI(0);
  EXPECT_EQ(io.GetIOParams()->AVI_FrameDelayTime, 1);
}

// A video played into a view that stores thumbnails reserves room for its
// frames at the cell's size, not at the frames' own.
TEST_F(MioMedia, MediaFramesStoredAsThumbnailsReserveRoomOfTheCellSize) {
  for (Integer i = 0; i < 3; ++i) {
    TLKBitmap b(400, 300, lk24RGB);
    b.Fill(0x010101 * (40 * (i + 1)));
    view_->SetLKBitmap(view_->AppendImage(), &b);
  }
  const String avi = temp_.path() + "big.avi";
  mio_->SaveToFileAVI(avi, "DIB ");
  ASSERT_FALSE(mio_->GetAborted()) << mio_->GetAbortReason();
  TempFolder own;  // where the new view keeps its pictures
  TLumerakMView thumbs;
  thumbs.SetParentWindow(&form_);
  thumbs.StoreType = lktThumb;
  thumbs.SetThumbWidth(100);
  thumbs.SetThumbHeight(100);
  thumbs.GetLumerakMIO()->LoadFromMediaFile(avi);
  ASSERT_FALSE(thumbs.GetLumerakMIO()->GetAborted()) << thumbs.GetLumerakMIO()->GetAbortReason();
  ASSERT_EQ(thumbs.GetImageCount(), 3);
  EXPECT_LE(thumbs.GetImageWidth(0), 100);
  std::uintmax_t stored = 0;
  for (const auto& e : std::filesystem::directory_iterator(own.path()))
    if (e.path().filename().string().rfind("ILIST", 0) == 0) stored += e.file_size();
  EXPECT_GT(stored, 0u);
  // Two more frames of 400 x 300 would be 720000 bytes ahead.
  EXPECT_LT(stored, 2u * 400 * 300 * 3);
}

TEST_F(MioMedia, PicturesLoadFromAnAddressPageByPage) {
  AddFrames(2);
  const String tif = temp_.path() + "two.tif", jpg = temp_.path() + "one.jpg";
  mio_->SaveToFile(tif);
  TLKBitmap one(12, 6, lk24RGB);
  one.Fill(0x808080);
  TLumerakIO io;
  io.SetAttachedLKBitmap(&one);
  io.SaveToFile(jpg);
  auto read = [](const String& Name) {
    return filekit::ReadWhole<std::string>(Name);
  };
  httpkit::Server server;
  const std::string tifBytes = read(tif), jpgBytes = read(jpg);
  server.On("/two", [&](const httpkit::Request&, const httpkit::Client& c) { c.Send(httpkit::Response(200, tifBytes)); });
  server.On("/one", [&](const httpkit::Request&, const httpkit::Client& c) {
    c.Send(httpkit::Response(200, jpgBytes, -2, "Content-Type: image/jpeg; charset=binary\r\n"));
  });
  server.On("/sneaky", [&](const httpkit::Request&, const httpkit::Client& c) {
    c.Send(httpkit::Response(200, jpgBytes, -2, "Content-Type: image/../../jpeg\r\n"));
  });
  server.On("/gone", [&](const httpkit::Request&, const httpkit::Client& c) { c.Send(httpkit::Response(404, "no")); });
  // A JPEG cut after its first bytes: known by its start, unreadable.
  server.On("/cut", [&](const httpkit::Request&, const httpkit::Client& c) {
    c.Send(httpkit::Response(200, jpgBytes.substr(0, 40), -2, "Content-Type: image/jpeg\r\n"));
  });

  struct Row {
    const char* Path;
    Integer Entries;  // -1: the load fails
    Integer Width;    // of the first entry
  };
  for (const Row& r : {Row{"/two", 2, 16}, Row{"/one", 1, 12}, Row{"/sneaky", 1, 12}, Row{"/gone", -1, 0},
                      Row{"/cut", -1, 0}}) {
    SCOPED_TRACE(r.Path);
    view_->Clear();
    const size_t files = temp_.FileCount();
    int finishes = 0;
    mio_->OnFinishWork = [&](TObject*) { ++finishes; };
    mio_->LoadFromFile(server.Url(r.Path));
    mio_->OnFinishWork = nullptr;
    EXPECT_EQ(mio_->GetAborted(), r.Entries < 0);
    EXPECT_EQ(view_->GetImageCount(), std::max<Integer>(r.Entries, 0));
    if (r.Entries > 0) EXPECT_EQ(view_->GetImageWidth(0), r.Width);
    EXPECT_EQ(temp_.FileCount(), files) << "the downloaded file is deleted";
    EXPECT_EQ(finishes, 1);
  }
  EXPECT_TRUE(std::filesystem::exists(temp_.path() + "two.tif"));
  // Blanks before an address are not part of it.
  view_->Clear();
  mio_->LoadFromFile("  " + server.Url("/two"));
  EXPECT_FALSE(mio_->GetAborted()) << mio_->GetAbortReason();
  EXPECT_EQ(view_->GetImageCount(), 2);

  // A download the caller stops from the progress event loads nothing and
  // reports no finish.
  std::string big = tifBytes;
  big.resize(4 << 20, '\0');
  server.On("/big", [&](const httpkit::Request&, const httpkit::Client& c) { c.Send(httpkit::Response(200, big)); });
  view_->Clear();
  int finishes = 0, progress = 0;
  mio_->OnFinishWork = [&](TObject*) { ++finishes; };
  mio_->OnProgress = [&](TObject*, Integer) {
    if (++progress == 1) mio_->SetAborted(true);
  };
  mio_->LoadFromFile(server.Url("/big"));
  mio_->OnFinishWork = nullptr;
  mio_->OnProgress = nullptr;
  EXPECT_GE(progress, 1);
  EXPECT_TRUE(mio_->GetAborted());
  EXPECT_EQ(view_->GetImageCount(), 0);
  EXPECT_EQ(finishes, 0);
}

// An address of another scheme fails with one finish and leaves the entries;
// a component without a view fetches nothing and reports no finish.
TEST_F(MioMedia, AddressesItCannotReadFailBeforeAnyDownload) {
  AddFrames(1);
  int requests = 0;
  httpkit::Server server;
  server.On("/p", [&](const httpkit::Request&, const httpkit::Client& c) {
    ++requests;
    c.Send(httpkit::Response(404, "no"));
  });
  TLumerakMIO alone;
  // Read as an address from its eighth character, it would name the server.
  const String ftp = "ftp://x" + server.Url("/p").substr(7);
  struct Row {
    const char* What;
    TLumerakMIO* Mio;
    String Url;
    int Finishes;
  };
  for (const Row& r : {Row{"another scheme", mio_, ftp, 1},
                       Row{"no view", &alone, server.Url("/p"), 0}}) {
    SCOPED_TRACE(r.What);
    int finishes = 0;
    r.Mio->OnFinishWork = [&](TObject*) { ++finishes; };
    r.Mio->LoadFromURL(r.Url);
    r.Mio->OnFinishWork = nullptr;
    EXPECT_TRUE(r.Mio->GetAborted());
    EXPECT_FALSE(r.Mio->GetAbortReason().empty());
    EXPECT_EQ(finishes, r.Finishes);
  }
  EXPECT_EQ(requests, 0);
  EXPECT_EQ(view_->GetImageCount(), 1);
}

// The names of the open descriptors of the process that name a download's
// temporary file in Folder.
std::vector<std::string> DownloadsOpenIn(const String& Folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
    if (!ec && target.rfind(Folder + "IMG-", 0) == 0) out.push_back(target);
  }
  return out;
}

// A download is taken for what its content is; content no format knows
// takes the format its content type names, and without one goes to the
// media framework. Every load reports one finish and leaves neither the
// temporary file nor a descriptor of it; a temporary file that cannot be
// made fails before anything is loaded.
TEST_F(MioMedia, AnAddressIsReadByItsContentThenByItsContentType) {
  TLKBitmap one(12, 6, lk24RGB);
  one.Fill(0x808080);
  const String jpg = temp_.path() + "one.jpg";
  TLumerakIO io;
  io.SetAttachedLKBitmap(&one);
  io.SaveToFile(jpg);
  const std::string jpgBytes = filekit::ReadWhole<std::string>(jpg);
  std::filesystem::remove(jpg);
  // Bytes no format here knows, which nothing plays either.
  std::string unknown;
  for (int i = 0; i < 40; ++i) unknown += "no picture and no video; ";
  httpkit::Server server;
  struct Row {
    const char* Path;
    const std::string* Body;
    const char* Type;  // the content type, "" for none
    Integer Entries;
    const char* Reason;  // in the abort reason; null: no failure
  };
  const Row rows[] = {
      {"/picture-called-video", &jpgBytes, "video/x-msvideo", 1, nullptr},
      {"/unknown-called-picture", &unknown, "image/jpeg", 0, "/unknown-called-picture\" cannot be read"},
      {"/unknown", &unknown, "", 1, "/unknown\" plays no frame"},
  };
  for (const Row& r : rows)
    server.On(r.Path, [&r](const httpkit::Request&, const httpkit::Client& c) {
      c.Send(httpkit::Response(200, *r.Body, -2, *r.Type ? "Content-Type: " + std::string(r.Type) + "\r\n" : ""));
    });
  int finishes = 0;
  mio_->OnFinishWork = [&](TObject*) { ++finishes; };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Path);
    view_->Clear();
    finishes = 0;
    const size_t files = temp_.FileCount();
    mio_->LoadFromFile(server.Url(r.Path));
    EXPECT_EQ(mio_->GetAborted(), r.Reason != nullptr);
    if (r.Reason) EXPECT_NE(mio_->GetAbortReason().find(r.Reason), String::npos) << mio_->GetAbortReason();
    // The address is named, never the private file the download went to.
    EXPECT_EQ(mio_->GetAbortReason().find(temp_.path()), String::npos) << mio_->GetAbortReason();
    EXPECT_EQ(view_->GetImageCount(), r.Entries);
    if (r.Reason == nullptr && r.Entries > 0) EXPECT_EQ(view_->GetImageWidth(0), 12);
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(temp_.FileCount(), files) << "the downloaded file is deleted";
    EXPECT_EQ(DownloadsOpenIn(temp_.path()), std::vector<std::string>());
  }
  // No temporary file can be made.
  view_->Clear();
  finishes = 0;
  const String kept = DefTEMPPATH;
  DefTEMPPATH = temp_.path() + "gone/";
  mio_->LoadFromFile(server.Url("/picture-called-video"));
  DefTEMPPATH = kept;
  EXPECT_TRUE(mio_->GetAborted());
  EXPECT_NE(mio_->GetAbortReason().find("temporary"), String::npos) << mio_->GetAbortReason();
  EXPECT_EQ(view_->GetImageCount(), 0);
  EXPECT_EQ(finishes, 1);

  // The view closed while the download ran: the load ends with its finish
  // and loads nowhere.
  {
    auto* shown = new TLumerakMView();
    TLumerakMIO own;
    own.SetAttachedMView(shown);
    int ends = 0;
    own.OnFinishWork = [&](TObject*) { ++ends; };
    own.OnProgress = [&](TObject*, Integer) {
      delete shown;
      shown = nullptr;
    };
    own.LoadFromFile(server.Url("/picture-called-video"));
    EXPECT_EQ(shown, nullptr);
    EXPECT_EQ(ends, 1);
    delete shown;
  }

  // A disk that takes only the first kilobyte of the download (the limit on
  // the size of the files the process writes, set once the whole body has
  // arrived): the load fails with why, the part written goes.
  std::string padded = jpgBytes;
  padded.resize(8000, '\0');
  server.On("/large", [&](const httpkit::Request&, const httpkit::Client& c) {
    c.Send(httpkit::Response(200, padded));
  });
  view_->Clear();
  finishes = 0;
  const size_t files = temp_.FileCount();
  rlimit was{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  bool limited = false;
  mio_->OnProgress = [&](TObject*, Integer Percent) {
    if (Percent < 100 || limited) return;
    rlimit limit = was;
    limit.rlim_cur = 1024;
    limited = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  };
  mio_->LoadFromFile(server.Url("/large"));
  mio_->OnProgress = nullptr;
  ::setrlimit(RLIMIT_FSIZE, &was);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(limited);
  EXPECT_TRUE(mio_->GetAborted());
  EXPECT_NE(mio_->GetAbortReason().find("cannot be kept"), String::npos) << mio_->GetAbortReason();
  EXPECT_EQ(view_->GetImageCount(), 0);
  EXPECT_EQ(finishes, 1);
  EXPECT_EQ(temp_.FileCount(), files);
  mio_->OnFinishWork = nullptr;
}

// A video fetched from an address is read from a private temporary file the
// process holds (so the start-up sweep leaves it while in use), whose name
// the server has no say in; it is gone once the load ends.
TEST_F(MioMedia, AddressDownloadsGoThroughAPrivateLockedTemporaryFile) {
  AddFrames(2);
  const String avi = temp_.path() + "two.avi";
  mio_->SaveToFile(avi);
  ASSERT_FALSE(mio_->GetAborted());
  const auto bytes = filekit::ReadWhole<std::string>(avi);
  httpkit::Server server;
  server.On("/v", [&](const httpkit::Request&, const httpkit::Client& c) {
    c.Send(httpkit::Response(200, bytes, -2, "Content-Type: video/x-msvideo\r\n"));
  });
  view_->Clear();
  std::vector<std::filesystem::path> seen;
  mio_->OnProgress = [&](TObject*, Integer) {
    for (const auto& e : std::filesystem::directory_iterator(temp_.path())) {
      if (!e.is_regular_file() || e.file_size() != bytes.size() || e.path() == avi) continue;
      seen.push_back(e.path());
      const auto perms = e.status().permissions() & std::filesystem::perms::all;
      EXPECT_EQ(perms, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write) << e.path();
    }
    EXPECT_EQ(LKRemoveStaleTempFiles(temp_.path(), 0), 0);
  };
  mio_->LoadFromFile(server.Url("/v"));
  mio_->OnProgress = nullptr;
  EXPECT_FALSE(mio_->GetAborted());
  EXPECT_EQ(view_->GetImageCount(), 2);
  ASSERT_FALSE(seen.empty());
  for (const auto& p : seen) {
    const std::string name = p.filename().string();
    EXPECT_EQ(name.rfind("IMG-", 0), 0u) << name;
    EXPECT_EQ(p.extension(), ".tmp") << name;
    EXPECT_FALSE(std::filesystem::exists(p)) << name;
  }
}

// A frame an AVI file repeats is stored once: thousands of empty repeat
// chunks after one frame cost no picture each. Writing one of the entries
// that share it leaves the others as they were.
TEST_F(MioMedia, RepeatedAviFramesShareTheirPicture) {
  using namespace avibytes;
  constexpr int kRepeats = 3000, kFrameSide = 64;
  const String file = temp_.path() + "repeats.avi";
  std::ofstream(file, std::ios::binary) << Avi(
      Frame(24, char(90), kFrameSide) + Repeat(kRepeats) + Frame(24, char(30), kFrameSide) + Repeat(1), 24, -1, kFrameSide);
  mio_->LoadFromFileAVI(file);
  ASSERT_FALSE(mio_->GetAborted()) << mio_->GetAbortReason();
  ASSERT_EQ(view_->GetImageCount(), kRepeats + 3);
  auto grey = [&](Integer Idx) {
    TLKBitmap b;
    view_->CopyToLKBitmap(Idx, &b);
    return b.GetPPixels_lk24RGB(5, 5)->g;
  };
  for (Integer i : {0, 1, kRepeats / 2, kRepeats}) EXPECT_EQ(grey(i), 90) << i;
  for (Integer i : {kRepeats + 1, kRepeats + 2}) EXPECT_EQ(grey(i), 30) << i;
  std::uintmax_t listBytes = 0;
  for (const auto& e : std::filesystem::directory_iterator(temp_.path()))
    if (e.path().filename().string().rfind("ILIST-", 0) == 0) listBytes += e.file_size();
  // Each picture takes 12 KB: a copy per repeat would take 36 MB.
  EXPECT_LT(listBytes, std::uintmax_t(2) << 20) << "a picture stored per repeat";

  TLKBitmap* b = view_->GetTLKBitmap(1);
  ASSERT_NE(b, nullptr);
  b->Fill(0x0A0A0A);
  view_->ReleaseBitmap(1);
  EXPECT_EQ(grey(1), 10);
  EXPECT_EQ(grey(0), 90);
  EXPECT_EQ(grey(2), 90);
  view_->DeleteImage(0);
  EXPECT_EQ(grey(1), 90);
  view_->Clear();
  EXPECT_EQ(view_->GetImageCount(), 0);
}

TEST(MioMediaNames, AContentTypeGivesAnExtensionAndNeverAPath) {
  struct Row {
    const char* Type;
    const char* Ext;
  } rows[] = {{"image/jpeg", "jpeg"},      {"image/JPEG; charset=x", "jpeg"}, {"image/svg+xml", "svg+xml"},
              {"image/../../etc/x", "etcx"}, {"text", ""},                   {"image/", ""},
              {"a/b/c", "bc"}};
  for (const Row& r : rows) EXPECT_EQ(LKMExtensionOfContentType(r.Type), r.Ext) << r.Type;
}

TEST_F(MioMedia, VideoFramesAreReadOnDemand) {
  AddFrames(3);
  view_->SetImageDelayTime(0, 125);
  const String avi = temp_.path() + "v.avi", other = temp_.path() + "v.video";
  mio_->SaveToFile(avi);
  ASSERT_FALSE(mio_->GetAborted());
  std::filesystem::copy_file(avi, other);
  struct Row {
    const char* Name;
    String File;
    int Tolerance;
  };
  for (const Row& r : {Row{"our AVI reader", avi, 0}, Row{"the media framework", other, 2}}) {
    SCOPED_TRACE(r.Name);
    EXPECT_EQ(LKMGetFileFramesCount(r.File), 3);
    view_->LoadFromFileOnDemand(r.File);
    ASSERT_EQ(view_->GetImageCount(), 3);
    for (Integer i : {2, 0, 1}) {
      EXPECT_TRUE(view_->ObtainImageNow(i)) << i;
      EXPECT_NEAR(Grey(i), 40 * (i + 1), r.Tolerance) << i;
      EXPECT_EQ(view_->GetImageDelayTime(i), 125) << i;
    }
  }
  // A damaged video has no frames; an entry naming a frame of it gets the
  // placeholder.
  const String bad = temp_.path() + "bad.avi";
  std::ofstream(bad, std::ios::binary) << "RIFF\x10\0\0\0AVI LIST";
  EXPECT_EQ(LKMGetFileFramesCount(bad), 0);
  view_->Clear();
  view_->SetImageFileName(view_->AppendImage(), bad + "::0");
  EXPECT_FALSE(view_->ObtainImageNow(0));
  EXPECT_TRUE(view_->HasStoredImage(0));
}

}  // namespace

namespace {

// A file of a video kind whose frames nothing installed decodes: the load
// fails with the media framework's reason, and the view keeps a cell for
// the file, drawn as a broken picture's, with that reason (without the
// file's name, which the view names) on its info line. A name of no file
// gets no cell.
TEST_F(MioMedia, AVideoNothingDecodesGetsAPlaceholderCellWithTheReason) {
  const String video = String(temp_.path()) + "clip.mp4";
  std::ofstream(video, std::ios::binary) << std::string("\0\0\0\x18" "ftypqqqq", 12) << std::string(300, '\x5a');
  AddFrames(2);
  view_->SetSelectedItem(1);
  for (auto load : {&TLumerakMIO::LoadFromFile, &TLumerakMIO::LoadFromMediaFile}) {
    view_->Clear();
    AddFrames(2);
    view_->SetSelectedItem(1);
    (mio_->*load)(video);
    EXPECT_TRUE(mio_->GetAborted());
    const String reason = mio_->GetAbortReason();
    EXPECT_NE(reason.find("plays no frame"), String::npos) << reason;
    ASSERT_EQ(view_->GetImageCount(), 3);
    // In its place: at the selected entry.
    EXPECT_TRUE(view_->HasStoredImage(1));
    EXPECT_EQ(Grey(2), 80);
    const String why = view_->GetImageInfoText(1)->GetCaption();
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(why.find(video), String::npos) << why;
    EXPECT_NE(reason.find(why), String::npos) << why << " / " << reason;
    // The reason reads from its start, also shortened in a narrow cell, and
    // holds none of the framework's source locations.
    EXPECT_EQ(why.find("../"), String::npos) << why;
    const String shown = LKMTruncateCaption(why, 60, view_->GetImageInfoText(1)->GetTruncSide(),
                                            [](const String& T) { return Integer(T.size()) * 6; });
    EXPECT_LT(shown.size(), why.size()) << shown;
    EXPECT_EQ(shown.substr(0, 4), why.substr(0, 4)) << shown << " / " << why;
  }
  view_->Clear();
  mio_->LoadFromMediaFile(String(temp_.path()) + "missing.mp4");
  EXPECT_TRUE(mio_->GetAborted());
  EXPECT_EQ(view_->GetImageCount(), 0);
}

}  // namespace

namespace {

// The media framework's failure texts as reasons that read from their
// start: a stream nothing decodes is named with its kind, and the source
// locations and element paths the framework appends for debugging go.
TEST(MediaReasons, AFrameworkFailureBecomesAReasonThatReadsFromItsStart) {
  const String where = "../gst/playback/gstdecodebin2.c(4701): gst_decode_bin_expose (): "
                       "/GstPipeline:pipeline0/GstURIDecodeBin:src/GstDecodeBin:decodebin0:\nno suitable plugins found:\n";
  const struct {
    String Text, Reason;
  } cases[] = {
      {"Your GStreamer installation is missing a plug-in. (" + where +
           "Missing decoder: H.264 (Main Profile) (video/x-h264, stream-format=(string)avc, "
           "alignment=(string)au, level=(string)3.1, profile=(string)main)\n)",
       "no decoder for H.264 video"},
      {"Your GStreamer installation is missing a plug-in. (" + where +
           "Missing decoder: MPEG-4 AAC (audio/mpeg, mpegversion=(int)4, stream-format=(string)raw)\n)",
       "no decoder for MPEG-4 AAC audio"},
      {"Your GStreamer installation is missing a plug-in. (" + where + "Couldn't set avdec_wmv3-0 to PAUSED\n)",
       "Your GStreamer installation is missing a plug-in."},
      {"Internal data stream error. (../gst/avi/gstavidemux.c(5836): gst_avi_demux_loop (): "
       "/GstPipeline:pipeline0/GstURIDecodeBin:src:\nstreaming stopped, reason error (-5))",
       "Internal data stream error."},
      {"no video frames", "no video frames"},
      {"the pipeline failed (state change)", "the pipeline failed (state change)"},
  };
  for (const auto& c : cases) EXPECT_EQ(GstPlainReason(c.Text), c.Reason) << c.Text;
}

}  // namespace
