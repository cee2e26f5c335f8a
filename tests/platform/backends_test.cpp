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

#include "platform/backendload.h"
#include "platform/backends/http_backend.h"

TEST(Backends, AMissingModuleOrAnotherVersionIsRefusedWithItsReason) {
  String Error;
  EXPECT_EQ(LKBackendInterface("lkbackend_none.so", 1, Error), nullptr);
  EXPECT_NE(Error.find("lkbackend_none.so"), String::npos) << Error;
  Error.clear();
  EXPECT_EQ(LKBackendInterface("lkbackend_none.so", 1, Error), nullptr);  // remembered, same answer
  EXPECT_NE(Error.find("lkbackend_none.so"), String::npos) << Error;

  Error.clear();
  EXPECT_EQ(LKBackendInterface(LK_HTTP_BACKEND_FILE, kLKHttpBackendVersion + 1, Error), nullptr);
  EXPECT_NE(Error.find("another version"), String::npos) << Error;
  Error.clear();
  EXPECT_NE(LKBackendInterface(LK_HTTP_BACKEND_FILE, kLKHttpBackendVersion, Error), nullptr) << Error;
}

TEST(Backends, WithoutTheModulesEveryCallFailsCleanly) {
#if !defined(LK_BACKENDS_ABSENT_HELPER) || !defined(LK_PLATFORM_LIBRARY)
  GTEST_SKIP() << "the helper program is not built";
#else
  namespace fs = std::filesystem;
  char Template[] = "/tmp/lkbackends-XXXXXX";
  ASSERT_NE(mkdtemp(Template), nullptr);
  const fs::path Dir = Template;
  // The program and the platform library alone: no module beside them.
  fs::copy_file(LK_BACKENDS_ABSENT_HELPER, Dir / "backends_absent");
  fs::copy_file(LK_PLATFORM_LIBRARY, Dir / fs::path(LK_PLATFORM_LIBRARY).filename());
  const String Command = "QT_QPA_PLATFORM=offscreen " + (Dir / "backends_absent").string() + " 2>/dev/null";
  FILE* Out = popen(Command.c_str(), "r");
  ASSERT_NE(Out, nullptr);
  std::map<String, String> Lines;
  char Line[4096];
  while (std::fgets(Line, sizeof Line, Out)) {
    const String L = Line;
    Lines[L.substr(0, L.find(' '))] = L;
  }
  const int Status = pclose(Out);
  fs::remove_all(Dir);
  ASSERT_TRUE(WIFEXITED(Status)) << "the program crashed";
  EXPECT_EQ(WEXITSTATUS(Status), 0);

  struct TCase {
    const char* Key;
    const char* Expect;  // the answers, then the start of the reason
  };
  const TCase Cases[] = {
      {"http", "http ok=0 status=0 error=the HTTP library cannot be loaded: "},
      {"pipeline", "pipeline valid=0 play=0 frame=0 state=0 error=the media framework cannot be loaded: "},
      {"media", "media open=0 error=the media framework cannot be loaded: "},
      {"caps", "caps count=0 devices=0 elements=0 error=the media framework cannot be loaded: "},
      {"encoders", "encoders count=0 error=the media framework cannot be loaded: "},
      {"writer", "writer valid=0 push=0 finish=0 error=the encoder pipeline cannot be made: the media framework cannot be loaded: "},
      {"sane", "sane devices=0 open=0 error=SANE cannot be loaded: "},
      {"gphoto", "gphoto cameras=0 settings=0 open=0 error=the camera library cannot be loaded: "},
  };
  for (const TCase& C : Cases) {
    ASSERT_TRUE(Lines.count(C.Key)) << C.Key << " gave no answer";
    EXPECT_EQ(Lines[C.Key].rfind(C.Expect, 0), 0u) << Lines[C.Key];
    EXPECT_NE(Lines[C.Key].find("lkbackend_"), String::npos) << "the reason names no module: " << Lines[C.Key];
  }
#endif
}
