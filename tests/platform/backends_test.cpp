// The back-end modules: found beside the platform library, refused when
// built for another interface, and, when they cannot be loaded, every call
// over them failing as it does without the device or service.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

#include "common/built_kit.h"
#include "platform/backendload.h"
#include "platform/backends/http_backend.h"
#include "platform/backends/metafile_backend.h"
#include "common/scratch_kit.h"

TEST(Backends, AMissingModuleOrAnotherVersionIsRefusedWithItsReason) {
  String Error;
  EXPECT_EQ(LKBackendInterface("lkbackend_none.so", "none", 1, Error), nullptr);
  EXPECT_NE(Error.find("lkbackend_none.so"), String::npos) << Error;
  Error.clear();
  EXPECT_EQ(LKBackendInterface("lkbackend_none.so", "none", 1, Error), nullptr);  // remembered, same answer
  EXPECT_NE(Error.find("lkbackend_none.so"), String::npos) << Error;

  Error.clear();
  EXPECT_EQ(LKBackendInterface(LK_HTTP_BACKEND_FILE, LK_HTTP_BACKEND_KIND, kLKHttpBackendVersion + 1, Error), nullptr);
  EXPECT_NE(Error.find("another version"), String::npos) << Error;
  Error.clear();
  EXPECT_NE(LKBackendInterface(LK_HTTP_BACKEND_FILE, LK_HTTP_BACKEND_KIND, kLKHttpBackendVersion, Error), nullptr)
      << Error;
}

// Every interface is at a low version, so a module of one kind copied over
// another's file would pass the version check: the kind it names must be
// the one asked for, and asking for another does not spoil later asks.
TEST(Backends, AModuleOfAnotherKindUnderAModulesNameIsRefused) {
  String Error;
  EXPECT_EQ(LKBackendInterface(LK_HTTP_BACKEND_FILE, LK_METAFILE_BACKEND_KIND, kLKMetafileBackendVersion, Error),
            nullptr);
  EXPECT_NE(Error.find(LK_HTTP_BACKEND_FILE), String::npos) << Error;
  EXPECT_NE(Error.find("not of metafile"), String::npos) << Error;
  Error.clear();
  EXPECT_NE(LKBackendInterface(LK_HTTP_BACKEND_FILE, LK_HTTP_BACKEND_KIND, kLKHttpBackendVersion, Error), nullptr)
      << Error;
}

namespace {

namespace fs = std::filesystem;

/// What a program printed, by each line's first word, and whether it ended
/// normally with status 0.
struct TRun {
  std::map<String, String> Lines;
  bool Ended = false;
};

TRun RunProgram(const String& Command) {
  TRun R;
  FILE* Out = popen(("QT_QPA_PLATFORM=offscreen " + Command + " 2>/dev/null").c_str(), "r");
  if (Out == nullptr) return R;
  char Line[4096];
  while (std::fgets(Line, sizeof Line, Out)) {
    String L = Line;
    if (!L.empty() && L.back() == '\n') L.pop_back();
    R.Lines[L.substr(0, L.find(' '))] = L;
  }
  const int Status = pclose(Out);
  R.Ended = WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
  return R;
}

/// Runs Program with Args from a new folder holding a copy of it and of
/// Libraries alone: no back-end module beside them.
TRun RunAlone(const fs::path& Program, const std::vector<fs::path>& Libraries, const String& Args = String()) {
  const fs::path Dir = scratchkit::NewFolder("lkbackends-");
  if (Dir.empty()) return TRun{};
  fs::copy_file(Program, Dir / Program.filename());
  for (const fs::path& L : Libraries) fs::copy_file(L, Dir / L.filename());
  TRun R = RunProgram((Dir / Program.filename()).string() + " " + Args);
  fs::remove_all(Dir);
  return R;
}

}  // namespace

TEST(Backends, WithoutTheModulesEveryCallFailsCleanly) {
#if !defined(LK_BACKENDS_ABSENT_HELPER) || !defined(LK_PLATFORM_LIBRARY)
  GTEST_SKIP() << "the helper program is not built";
#else
  // The program and the platform library alone: no module beside them.
  TRun R = RunAlone(LK_BACKENDS_ABSENT_HELPER, {LK_PLATFORM_LIBRARY});
  ASSERT_TRUE(R.Ended) << "the program crashed or failed";

  struct TCase {
    const char* Key;
    const char* Expect;  // the answers, then the start of the reason
  };
  const TCase Cases[] = {
      {"http", "http ok=0 status=0 error=the HTTP library cannot be loaded: "},
      {"pipeline", "pipeline valid=0 play=0 frame=0 state=0 error=the media framework cannot be loaded: "},
      {"media", "media open=0 error=the media framework cannot be loaded: "},
      {"probe", "probe ok=0 uri=0 audio=0 error=the media framework cannot be loaded: "},
      {"caps", "caps count=0 devices=0 elements=0 error=the media framework cannot be loaded: "},
      {"encoders", "encoders count=0 error=the media framework cannot be loaded: "},
      {"writer", "writer valid=0 push=0 finish=0 error=the encoder pipeline cannot be made: the media framework cannot be loaded: "},
      {"sane", "sane devices=0 open=0 error=SANE cannot be loaded: "},
      {"gphoto", "gphoto cameras=0 settings=0 open=0 error=the camera library cannot be loaded: "},
  };
  for (const TCase& C : Cases) {
    ASSERT_TRUE(R.Lines.count(C.Key)) << C.Key << " gave no answer";
    EXPECT_EQ(R.Lines[C.Key].rfind(C.Expect, 0), 0u) << R.Lines[C.Key];
    EXPECT_NE(R.Lines[C.Key].find("lkbackend_"), String::npos) << "the reason names no module: " << R.Lines[C.Key];
  }
#endif
}

// Text and the clipboard need the Qt Gui module and a QGuiApplication: with
// both they work in a program over the window-less platform alone; without
// either, each call raises its error instead of ending the process.
TEST(Backends, TextAndTheClipboardFailCleanlyWithoutTheirModuleOrAnApplication) {
#if !defined(LK_QTGUI_CALLS_HELPER) || !defined(LK_PLATFORM_LIBRARY) || !defined(LK_PLATFORM_GUI_LIBRARY)
  GTEST_SKIP() << "the helper program is not built";
#else
  struct TCase {
    const char* Name;
    bool Alone;  // beside copies of the platform libraries, no module there
    const char* Args;
    const char* Text;  // the start of each line
    const char* Metrics;
    const char* Clip;
  };
  const TCase Cases[] = {
      {"module and application", false, "app", "text width=", "metrics height=",
       "clipboard available=1 text=round trip"},
      {"no application", false, "", "text error=Text needs a running application",
       "metrics error=Text needs a running application",
       "clipboard available=0 error=The clipboard needs a running application"},
      {"no module", true, "app", "text error=Text cannot be used: Qt Gui cannot be loaded: ",
       "metrics error=Text cannot be used: Qt Gui cannot be loaded: ",
       "clipboard available=0 error=The clipboard cannot be used: Qt Gui cannot be loaded: "},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TRun R = C.Alone ? RunAlone(LK_QTGUI_CALLS_HELPER, {LK_PLATFORM_LIBRARY, LK_PLATFORM_GUI_LIBRARY}, C.Args)
                     : RunProgram(String(LK_QTGUI_CALLS_HELPER) + " " + C.Args);
    ASSERT_TRUE(R.Ended) << "the program crashed or failed";
    EXPECT_TRUE(R.Lines.count("end"));
    for (const auto& [Key, Expect] : {std::pair{"text", C.Text}, {"metrics", C.Metrics}, {"clipboard", C.Clip}}) {
      EXPECT_EQ(R.Lines[Key].rfind(Expect, 0), 0u) << R.Lines[Key];
      if (C.Alone) EXPECT_NE(R.Lines[Key].find("lkbackend_qtgui"), String::npos) << R.Lines[Key];
    }
    if (!C.Alone && *C.Args) {
      // Text was measured and drawn: a cell of some size, and ink on the bitmap.
      int Width = 0, Height = 0, Ink = 0;
      ASSERT_EQ(std::sscanf(R.Lines["text"].c_str(), "text width=%d height=%d ink=%d", &Width, &Height, &Ink), 3);
      EXPECT_GT(Width, 0);
      EXPECT_GT(Height, 0);
      EXPECT_GT(Ink, 0);
    }
  }
#endif
}
