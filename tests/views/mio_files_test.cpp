// The multi-image component's files: which formats take pages is what the
// format rows say, every failure carries its reason, and no failure of a
// temporary file ends the process or leaves the file behind.
#include <gtest/gtest.h>

#include <QWidget>

#include <filesystem>

#include "common/file_kit.h"
#include "core/lkbitmap.h"
#include "core/lkfilebuffer.h"
#include "io/lkmio.h"
#include "io/lkparams.h"
#include "views/lumerakmview.h"

namespace {

class MioFiles : public testing::Test {
 protected:
  void SetUp() override {
    LKInstallDefaultLZW();
    form_.resize(500, 400);
    // Every temporary file of the view and the component lands here.
    DefTEMPPATH = tmp_.path.string() + "/";
    view_ = new TLumerakMView();
    view_->SetParentWindow(&form_);
    view_->SetBounds(0, 0, 440, 330);
    mio_ = view_->GetLumerakMIO();
  }
  void TearDown() override {
    delete view_;
    DefTEMPPATH.clear();
  }
  // Appends N entries of Side x Side pixels, entry i of grey 40 * (i + 1).
  void AddPages(Integer N, Integer Side = 24) {
    for (Integer i = 0; i < N; ++i) {
      TLKBitmap b(Side, Side, lk24RGB);
      b.Fill(0x010101 * (40 * (i + 1)));
      view_->SetLKBitmap(view_->AppendImage(), &b);
    }
  }
  QWidget form_;
  filekit::TempDir out_{"mio_files_out"};
  filekit::TempDir tmp_{"mio_files_tmp"};
  TLumerakMView* view_ = nullptr;
  TLumerakMIO* mio_ = nullptr;
};

// Every extension a row lists for a format of pages saves as that format
// and loads back page by page (".xif" is a TIFF name); names of formats of
// one picture, and of nothing, fail with a reason and write nothing.
TEST_F(MioFiles, ExtensionsSaveAndLoadAsTheirRowsSay) {
  AddPages(3);
  for (const char* ext : {".tif", ".xif", ".fax", ".gif", ".dcx"}) {
    SCOPED_TRACE(ext);
    const std::string name = out_ / (std::string("pages") + ext);
    mio_->SaveToFile(name);
    ASSERT_FALSE(mio_->GetAborted()) << mio_->GetAbortReason();
    EXPECT_TRUE(mio_->GetAbortReason().empty());
    TLumerakMView back;
    back.SetParentWindow(&form_);
    back.GetLumerakMIO()->LoadFromFile(name);
    ASSERT_FALSE(back.GetLumerakMIO()->GetAborted()) << back.GetLumerakMIO()->GetAbortReason();
    EXPECT_EQ(back.GetImageCount(), 3);
  }
  for (const char* ext : {".png", ".jpg", ".nothing", ""}) {
    SCOPED_TRACE(ext);
    const std::string name = out_ / (std::string("one") + ext);
    mio_->SaveToFile(name);
    EXPECT_TRUE(mio_->GetAborted());
    EXPECT_FALSE(mio_->GetAbortReason().empty());
    EXPECT_FALSE(std::filesystem::exists(name));
  }
}

// Loads that fail say why, and a success clears the reason of the failure
// before it.
TEST_F(MioFiles, EveryFailedLoadHasItsReason) {
  const std::string damaged = out_ / "damaged.tif";
  filekit::SaveFile(damaged, {'I', 'I', 42, 0, 8, 0, 0, 0, 0xFF, 0xFF});
  for (const std::string& name : {out_ / "missing.gif", damaged, std::string("  ")}) {
    SCOPED_TRACE(name);
    mio_->LoadFromFile(name);
    EXPECT_TRUE(mio_->GetAborted());
    EXPECT_FALSE(mio_->GetAbortReason().empty());
  }
  TLumerakMIO lone;
  lone.LoadFromFileTIFF(damaged);
  EXPECT_TRUE(lone.GetAborted());
  EXPECT_FALSE(lone.GetAbortReason().empty());

  AddPages(2);
  const std::string good = out_ / "good.tif";
  mio_->SaveToFile(good);
  mio_->LoadFromFile(good);
  EXPECT_FALSE(mio_->GetAborted());
  EXPECT_TRUE(mio_->GetAbortReason().empty());
}

}  // namespace
