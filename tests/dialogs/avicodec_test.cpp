// The choice of an AVI compressor: the form lists what the AVI writer
// writes, and the choice comes back as the code CreateAVIFile takes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/lkbitmap.h"
#include "core/lkmsg.h"
#include "dialogs/lkavicodecdlg.h"
#include "io/lkmio.h"
#include "io/lumerakio.h"
#include "platform/comctrls.h"
#include "platform/stdctrls.h"
#include "platform/testhooks.h"
#include "views/lumerakmview.h"

namespace {

struct ChooserScope {
  ~ChooserScope() { LKSetAVICodecChooser(nullptr); }
};

// The chooser speaks the user's language, as the desktop's own would.
TEST(AVICodecDialog, SpeaksTheUsersLanguage) {
  ChooserScope scope;
  LKInstallAVICodecDialog();
  struct Row {
    const char* Locale;
    const char* Caption;
    const char* Label;
    const char* Cancel;
  };
  const Row rows[] = {{"en_GB", "Video Compression", "Compressor:", "Cancel"},
                      {"de_DE", "Videokomprimierung", "Komprimierer:", "Abbrechen"},
                      {"ja_JP", "ビデオの圧縮", "圧縮プログラム:", "キャンセル"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Locale);
    LKSetMsgSystemLocale(r.Locale);
    TestHooks::PushModalStep([&](TCustomForm* Form) {
      EXPECT_EQ(Form->GetCaption(), r.Caption);
      std::vector<String> texts;
      for (Integer i = 0; i < Form->GetComponentCount(); ++i) {
        if (auto* l = dynamic_cast<TLabel*>(Form->GetComponent(i))) texts.push_back(l->GetCaption());
        if (auto* b = dynamic_cast<TButton*>(Form->GetComponent(i))) texts.push_back(b->GetCaption());
      }
      EXPECT_NE(std::find(texts.begin(), texts.end(), String(r.Label)), texts.end());
      EXPECT_NE(std::find(texts.begin(), texts.end(), String(r.Cancel)), texts.end());
      Form->SetModalResult(mrCancel);
    });
    EXPECT_EQ(LKAVISelectCodec(), "");
  }
  LKSetMsgSystemLocale("");
}

TEST(AVICodecDialog, ListsTheWritersCompressorsAndReturnsTheChosenCode) {
  ChooserScope scope;
  LKSetMsgSystemLocale("en_US");
  // Nobody to ask: nothing chosen.
  EXPECT_EQ(LKAVISelectCodec(), "");

  LKInstallAVICodecDialog();
  struct Row {
    const char* Name;
    Integer Item;  // -1: cancelled
    String Code;
  };
  std::vector<Row> rows = {Row{"full frames", 0, "DIB "}, Row{"motion jpeg", 1, "MJPG"}, Row{"png", 2, "MPNG"},
                          Row{"cancelled", -1, ""}};
  // After the library's own, the installed encoders an AVI file carries,
  // each chosen by its code.
  const std::vector<TLKAVICompressor>& listed = LKAVICompressors();
  for (size_t i = 3; i < listed.size(); ++i) {
    EXPECT_FALSE(listed[i].Encoder.Factory.empty()) << listed[i].Name;
    rows.push_back(Row{listed[i].Name.c_str(), Integer(i), listed[i].Code});
  }
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    TestHooks::PushModalStep([&](TCustomForm* Form) {
      auto* d = dynamic_cast<TLKAVICodecDialog*>(Form);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->GetCaption(), "Video Compression");
      TStrings* items = d->GetList()->GetItems();
      ASSERT_EQ(items->Count(), Integer(listed.size()));
      EXPECT_EQ(items->Strings(0), "Full Frames (Uncompressed)");
      EXPECT_EQ(items->Strings(1), "Motion JPEG");
      EXPECT_EQ(items->Strings(2), "PNG (lossless)");
      for (size_t i = 3; i < listed.size(); ++i) EXPECT_EQ(items->Strings(Integer(i)), listed[i].Name);
      EXPECT_EQ(d->GetList()->GetItemIndex(), 0);
      if (r.Item < 0) return Form->SetModalResult(mrCancel);
      d->GetList()->SetItemIndex(r.Item);
      Form->SetModalResult(mrOk);
    });
    EXPECT_EQ(LKAVISelectCodec(), r.Code);
  }
  LKSetMsgSystemLocale("");
  // Every listed code is one the writer takes.
  const String file = (std::filesystem::temp_directory_path() / ("lkavicodec" + std::to_string(getpid()) + ".avi")).string();
  for (const TLKAVICompressor& c : LKAVICompressors()) {
    TLumerakIO io;
    io.GetLKBitmap()->Allocate(16, 16, lk24RGB);
    io.CreateAVIFile(file, 10, c.Code);
    io.SaveToAVI();
    io.CloseAVIFile();
    EXPECT_FALSE(io.GetAborted()) << c.Name << ": " << io.GetAbortReason();
    EXPECT_EQ(io.OpenAVIFile(file), 1) << c.Name;
    io.CloseAVIFile();
  }
  std::filesystem::remove(file);
}

// The installed encoders are listed by what the AVI muxer takes from them:
// VP8 (GStreamer's good plug-ins) under its code VP80, while Theora and VP9,
// which an AVI file cannot carry, are not listed.
TEST(AVICodecDialog, ListsTheInstalledEncodersAnAviFileCarries) {
  auto installed = [](const char* Factory) {
    return std::system((std::string("gst-inspect-1.0 ") + Factory + " >/dev/null 2>&1").c_str()) == 0;
  };
  if (!installed("avimux")) GTEST_SKIP() << "GStreamer has no AVI muxer";
  auto listed = [](const String& Factory) -> const TLKAVICompressor* {
    for (const TLKAVICompressor& c : LKAVICompressors())
      if (c.Encoder.Factory == Factory) return &c;
    return nullptr;
  };
  if (installed("vp8enc")) {
    const TLKAVICompressor* vp8 = listed("vp8enc");
    ASSERT_NE(vp8, nullptr);
    EXPECT_EQ(vp8->Code, "VP80");
    EXPECT_FALSE(vp8->Name.empty());
    // The muxer takes VP8 frames of any size.
    EXPECT_EQ(vp8->Encoder.MinWidth, 1);
    EXPECT_GE(vp8->Encoder.MaxWidth, 4096);
    EXPECT_EQ(LKAVICompressorOf("vp80"), vp8);
  }
  for (const char* factory : {"theoraenc", "vp9enc", "jpegenc", "pngenc", "y4menc"}) EXPECT_EQ(listed(factory), nullptr) << factory;
  EXPECT_EQ(LKAVICompressorOf("DIB")->Code, "DIB ");
  EXPECT_EQ(LKAVICompressorOf("XVID"), nullptr);
}

// Saving frames as an AVI file asks which compressor they get, through
// the form; what is chosen is written, and a cancel writes nothing.
TEST(AVICodecDialog, SavingFramesAsAnAviAsksForTheCompressor) {
  ChooserScope scope;
  LKInstallAVICodecDialog();
  const String file =
      (std::filesystem::temp_directory_path() / ("lkavisave" + std::to_string(getpid()) + ".avi")).string();
  TLumerakMView frames;
  for (Integer i = 0; i < 2; ++i) {
    TLKBitmap b(24, 16, lk24RGB);
    b.Fill(0x303030 * (i + 1));
    frames.SetLKBitmap(frames.AppendImage(), &b);
  }
  int shown = 0;
  auto choose = [&](Integer Item) {
    TestHooks::PushModalStep([&shown, Item](TCustomForm* Form) {
      auto* d = dynamic_cast<TLKAVICodecDialog*>(Form);
      ASSERT_NE(d, nullptr);
      ++shown;
      if (Item < 0) return Form->SetModalResult(mrCancel);
      d->GetList()->SetItemIndex(Item);
      Form->SetModalResult(mrOk);
    });
  };
  choose(-1);
  frames.GetLumerakMIO()->SaveToFile(file);
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(frames.GetLumerakMIO()->GetAborted());
  EXPECT_FALSE(std::filesystem::exists(file));
  choose(1);  // Motion JPEG
  frames.GetLumerakMIO()->SaveToFile(file);
  EXPECT_EQ(shown, 2);
  ASSERT_FALSE(frames.GetLumerakMIO()->GetAborted()) << frames.GetLumerakMIO()->GetAbortReason();
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(bytes.find("MJPG"), std::string::npos);
  EXPECT_EQ(LKMGetFileFramesCount(file), 2);
  std::filesystem::remove(file);
}

}  // namespace
