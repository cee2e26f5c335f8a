// The main window end to end, headless: start-up state, developing a
// clicked sample file as the library's reader does, "Refresh" with a new
// setting, a mouse selection cropped by a double click, "Save As" to JPEG,
// and bad files and folders that must leave the picture alone.
#include "tests/app/mainwindow_kit.h"

#include <sys/stat.h>

#include <QAbstractButton>
#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTreeView>

#include "codecs/gif/giflzw.h"
#include "codecs/tiff/tifflzw.h"
#include "io/lkiodialogs.h"
#include "io/lkextio.h"
#include "io/lumerakio.h"
#include "raw/rawfiles.h"

using namespace mainwin;
using rawfiles::SamePixels;

namespace {

// A save dialog that "chooses" a fixed name and remembers what it was
// offered.
struct FakeSave : TLKIODialogs {
  String answer, offered, folder;
  Integer filter = 0;
  bool animate = true;
  struct Dialog : TLKFileDialog {
    FakeSave* owner;
    bool Execute() override {
      owner->offered = FileName;
      owner->folder = InitialDir;
      owner->filter = FilterIndex;
      owner->animate = AlwaysAnimate;
      FileName = owner->answer;
      return !FileName.empty();
    }
  };
  std::unique_ptr<TLKFileDialog> CreateOpenDialog(TComponent*) override { return nullptr; }
  std::unique_ptr<TLKFileDialog> CreateSaveDialog(TComponent*) override {
    auto d = std::make_unique<Dialog>();
    d->owner = this;
    return d;
  }
  std::unique_ptr<TLKPreviewsForm> CreatePreviewsForm(TComponent*) override { return nullptr; }
};

}  // namespace

// The constructor puts the library's four LZW coders in the hooks, puts the
// plug-in in place of the built-in camera RAW reader, and the window starts
// with the settings, filter and menus of its design.
TEST(MainWindowStart, HooksPluginCaptionAndControls) {
  DefGIF_LZWDECOMPFUNC = nullptr;
  DefGIF_LZWCOMPFUNC = nullptr;
  DefTIFF_LZWDECOMPFUNC = nullptr;
  DefTIFF_LZWCOMPFUNC = nullptr;
  TFormMain form;
  EXPECT_EQ(FormMain, &form);
  EXPECT_EQ(DefGIF_LZWDECOMPFUNC, &GIFLZWDecompress);
  EXPECT_EQ(DefGIF_LZWCOMPFUNC, &GIFLZWCompress);
  EXPECT_EQ(DefTIFF_LZWDECOMPFUNC, &TIFFLZWDecompress);
  EXPECT_EQ(DefTIFF_LZWCOMPFUNC, &TIFFLZWCompress);
  EXPECT_GE(LKExtToFileFormat("NEF"), kLKFirstExternalFormat) << "rawdevlib.so not registered";
  EXPECT_EQ(form.GetCaption(), "Velmoran");
  EXPECT_EQ(form.GetWidth(), 865);
  EXPECT_EQ(form.GetHeight(), 603);
  EXPECT_EQ(form.FilterComboBox1->GetMask(),
            "*.crw;*.cr2;*.nef;*.raw;*.pef;*.raf;*.x3f;*.bay;*.orf;*.srf;*.mrw;*.dcr");
  EXPECT_EQ(form.SpinEditBlueScale->GetText(), "1.00");
  EXPECT_EQ(form.SpinEditRedScale->GetText(), "1.00");
  EXPECT_EQ(form.SpinEditGamma->GetText(), "0.60");
  EXPECT_EQ(form.SpinEditBright->GetText(), "1.00");
  EXPECT_TRUE(form.CheckBoxQuickInterpolate->GetChecked());
  EXPECT_FALSE(form.CheckBoxAutoAdjustColors->GetChecked());
  EXPECT_EQ(form.BitBtnRefresh->GetCaption(), "Refresh");
  EXPECT_FALSE(qobject_cast<QAbstractButton*>(form.BitBtnRefresh->GetWidget())->icon().isNull());
  ASSERT_EQ(form.MainMenu1->GetItems()->GetCount(), 2);
  EXPECT_EQ(form.File1->GetItem(0)->GetCaption(), "Save As ...");
  EXPECT_EQ(form.Image1->GetItem(0)->GetCaption(), "Color Adjust ...");
  EXPECT_EQ(form.Image1->GetItem(1)->GetCaption(), "Effects ...");
  EXPECT_EQ(form.Image1->GetItem(2)->GetCaption(), "Crop Selected");
  EXPECT_EQ(form.LumerakView1->GetMouseInteract(), (TLKMouseInteract{miScroll, miZoom}));
  form.Show();
  EXPECT_DOUBLE_EQ(form.SpinEditGamma->GetIncrement(), 0.1);
  form.SetBounds(0, 0, 900, 700);
  EXPECT_EQ(form.DirectoryTreeView1->GetHeight(), 700 / 3);
  LKIOModuleEnd();
}

// The window is captioned with the application's title, whatever the
// program named itself, and the global goes with the window.
TEST(MainWindowStart, CaptionIsTheApplicationTitleAndTheGlobalGoesWithTheWindow) {
  const String saved = Application->GetTitle();
  Application->SetTitle("Velmoran (second window)");
  {
    TFormMain form;
    EXPECT_EQ(form.GetCaption(), "Velmoran (second window)");
    EXPECT_EQ(FormMain, &form);
  }
  EXPECT_EQ(FormMain, nullptr);
  Application->SetTitle(saved);
  LKIOModuleEnd();
}

// The tree starts at the user's home folder, which the list shows.
TEST(MainWindowStart, TheTreeStartsAtTheHomeFolder) {
  mainwin::TempDir home;
  const char* old = std::getenv("HOME");
  const std::string saved = old != nullptr ? old : "";
  setenv("HOME", home.str().c_str(), 1);
  {
    TFormMain form;
    EXPECT_EQ(form.DirectoryTreeView1->GetSelectedDir(), home.str() + "/");
    EXPECT_EQ(form.FileListView1->GetDirectory(), home.str() + "/");
  }
  if (old != nullptr)
    setenv("HOME", saved.c_str(), 1);
  else
    unsetenv("HOME");
  LKIOModuleEnd();
}

// The three white-balance and colour boxes: at most one checked, and
// "Bright" editable exactly while automatic colour adjustment is off.
TEST_F(MainWindowTest, ExclusiveCheckBoxes) {
  TCheckBox* aac = form->CheckBoxAutoAdjustColors;
  TCheckBox* awb = form->CheckBoxUseAutoWB;
  TCheckBox* cwb = form->CheckBoxUseCameraWB;
  struct Step {
    TCheckBox* box;
    bool check;
    bool aac, awb, cwb;
  } steps[] = {
      {aac, true, true, false, false},  {awb, true, false, true, false}, {cwb, true, false, false, true},
      {aac, true, true, false, false},  {aac, false, false, false, false}, {cwb, true, false, false, true},
      {cwb, false, false, false, false},
  };
  for (const Step& s : steps) {
    s.box->SetChecked(s.check);
    EXPECT_EQ(aac->GetChecked(), s.aac);
    EXPECT_EQ(awb->GetChecked(), s.awb);
    EXPECT_EQ(cwb->GetChecked(), s.cwb);
    EXPECT_EQ(form->SpinEditBright->GetEnabled(), !s.aac);
    EXPECT_EQ(form->Label2->GetEnabled(), !s.aac);
    EXPECT_FALSE(CheckBoxUpdating);
  }
}

// Choose the folder, click a file: the view shows what the library's own
// reader makes of it with the panel's settings, fitted, and the bar is back
// at 0. Clicking it again does nothing; "Refresh" develops it again with a
// changed setting and keeps the zoom.
TEST_F(MainWindowTest, DevelopsTheClickedFileAndRefreshes) {
  ChooseFolder(dir.str());
  EXPECT_EQ(form->FileListView1->GetDirectory(), dir.str() + "/");
  ASSERT_EQ(Rows(), (std::vector<std::string>{"canon_powershot.crw", "nikon_d1.nef", "nucore_scene.raw"}));
  ClickFile("nucore_scene.raw");
  const std::string file = dir.str() + "/nucore_scene.raw";
  EXPECT_EQ(CurrentFile, file);
  TLKBitmap expected;
  BuiltIn(file, expected);
  EXPECT_TRUE(SamePixels(*Shown(), expected));
  ASSERT_FALSE(progress.empty());
  EXPECT_GT(*std::max_element(progress.begin(), progress.end()), 0);
  EXPECT_EQ(form->ProgressBar1->GetPosition(), 0);
  // Fitted: the whole picture inside the view.
  const double zoom = form->LumerakView1->GetZoom();
  EXPECT_LE(expected.GetWidth() * zoom / 100, form->LumerakView1->GetClientWidth() + 1);
  EXPECT_LE(expected.GetHeight() * zoom / 100, form->LumerakView1->GetClientHeight() + 1);

  progress.clear();
  ClickFile("nucore_scene.raw");
  EXPECT_TRUE(progress.empty());

  form->SpinEditGamma->SetValue(1.0);
  form->CheckBoxQuickInterpolate->SetChecked(false);
  form->LumerakView1->SetZoom(50);
  form->BitBtnRefresh->Click();
  TLKBitmap again;
  BuiltIn(file, again);
  EXPECT_FALSE(SamePixels(again, expected));
  EXPECT_TRUE(SamePixels(*Shown(), again));
  EXPECT_FALSE(progress.empty());
  EXPECT_DOUBLE_EQ(form->LumerakView1->GetZoom(), 50);
  EXPECT_EQ(form->ProgressBar1->GetPosition(), 0);
  EXPECT_TRUE(errors.empty());
}

// Closing the window while a file develops (the close request waits in the
// queue while the develop runs on the main thread) stops the develop at its
// next step, and the window goes then, not when the picture would be done:
// no later step runs, nothing half-developed is shown and nothing is said.
TEST_F(MainWindowTest, ClosingTheWindowStopsTheDevelop) {
  ChooseFolder(dir.str());
  bool asked = false;
  size_t closedAt = 0;  // the report during which the window went
  form->LumerakIO1->OnProgress = [&](TObject* S, Integer P) {
    progress.push_back(P);
    if (!asked) {
      asked = true;
      QCoreApplication::postEvent(form->GetPeer(), new QCloseEvent);
    }
    form->LumerakIO1Progress(S, P);
    if (closedAt == 0 && !form->GetVisible()) closedAt = progress.size();
  };
  ClickFile("nucore_scene.raw");
  EXPECT_FALSE(form->GetVisible());
  ASSERT_GT(closedAt, 0u) << "the window closed only after the develop";
  // After the close only the end of the work is reported (100, as every
  // load ends); the develop stopped while it loaded the sensor data.
  EXPECT_EQ(progress.size(), closedAt + 1) << "the develop went on after the close";
  EXPECT_EQ(progress.back(), 100);
  EXPECT_LT(*std::max_element(progress.begin(), progress.begin() + closedAt), 50);
  EXPECT_TRUE(form->LumerakIO1->GetAborted());
  EXPECT_TRUE(Shown()->IsEmpty());
  EXPECT_FALSE(form->LabelDevelop->GetVisible());
  EXPECT_EQ(form->ProgressBar1->GetPosition(), 0);
  EXPECT_TRUE(errors.empty());
}

// Choosing another file while one develops, with a press on its row or a
// key that moves the list's selection (the press or key waits in the queue
// while the develop runs on the main thread), stops the develop at its next
// step and develops the chosen file once the stopped one has unwound: the
// chosen file is shown, fitted, and nothing is said about the stopped one.
TEST_F(MainWindowTest, ChoosingAnotherFileStopsTheDevelopAndDevelopsIt) {
  ChooseFolder(dir.str());
  auto* view = qobject_cast<QTreeView*>(form->FileListView1->GetWidget());
  ASSERT_NE(view, nullptr);
  const std::string first = dir.str() + "/canon_powershot.crw", chosen = dir.str() + "/nikon_d1.nef";
  enum class How { Press, Key };
  for (How how : {How::Press, How::Key}) {
    SCOPED_TRACE(how == How::Press ? "a press on the row" : "the key Down");
    form->LumerakIO1->OnProgress = [this](TObject* S, Integer P) { form->LumerakIO1Progress(S, P); };
    ClickFile("nucore_scene.raw");
    view->activateWindow();
    view->setFocus();
    QApplication::processEvents();
    if (how == How::Key) ASSERT_EQ(QApplication::focusWidget(), view);
    bool asked = false;
    std::vector<std::pair<String, Integer>> reports;  // the file developing and its step
    size_t choseAt = 0;  // the report during which the list took the choice
    form->LumerakIO1->OnProgress = [&](TObject* S, Integer P) {
      reports.emplace_back(CurrentFile, P);
      if (!asked) {
        asked = true;
        if (how == How::Press) {
          const QRect r = view->visualRect(view->model()->index(1, 0));
          const QPointF at(r.center());
          for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(view->viewport(),
                                        new QMouseEvent(t, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                                                        t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                        Qt::NoModifier));
        } else {
          QCoreApplication::postEvent(view, new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
          QCoreApplication::postEvent(view, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier));
        }
      }
      form->LumerakIO1Progress(S, P);
      if (choseAt == 0 && form->FileListView1->GetSelectedFile() == "nikon_d1.nef") choseAt = reports.size();
    };
    ClickFile("canon_powershot.crw");
    ASSERT_GT(choseAt, 0u) << "the choice never reached the list";
    std::vector<Integer> afterChoice;  // the stopped file's reports once the choice was made
    bool developedChosen = false;
    EXPECT_EQ(reports[choseAt - 1].first, first);
    for (size_t i = choseAt; i < reports.size(); ++i) {
      if (reports[i].first == first) afterChoice.push_back(reports[i].second);
      if (reports[i].first == chosen) developedChosen = true;
    }
    // The stopped develop reports only its end (100, as every load ends).
    EXPECT_EQ(afterChoice, std::vector<Integer>{100}) << "the develop went on after the choice";
    EXPECT_TRUE(developedChosen) << "the chosen file was not developed";
    EXPECT_EQ(form->FileListView1->GetSelectedFile(), "nikon_d1.nef");
    EXPECT_EQ(CurrentFile, chosen);
    TLKBitmap expected;
    BuiltIn(chosen, expected);
    EXPECT_TRUE(SamePixels(*Shown(), expected));
    EXPECT_LE(expected.GetWidth() * form->LumerakView1->GetZoom() / 100, form->LumerakView1->GetClientWidth() + 1);
    EXPECT_FALSE(form->LumerakIO1->GetAborted());
    EXPECT_FALSE(form->LabelDevelop->GetVisible());
    EXPECT_EQ(form->ProgressBar1->GetPosition(), 0);
    EXPECT_TRUE(errors.empty());
  }
}

// "Crop Selected", a rectangle dragged with the mouse and a double click
// crop the picture to the selection (mouse zoom stays off afterwards);
// "Save As" offers the RAW file's name with the JPEG entry and writes a
// JPEG that reads back as the cropped picture.
TEST_F(MainWindowTest, CropSelectionAndSaveAsJpeg) {
  ChooseFolder(dir.str());
  ClickFile("nikon_d1.nef");
  TLKBitmap whole;
  whole.AssignImage(Shown());
  ASSERT_GT(whole.GetWidth(), 0);

  QWidget* view = form->LumerakView1->GetPeer();
  // A double click without a selection does nothing.
  Mouse(view, QEvent::MouseButtonDblClick, QPoint(40, 40), Qt::LeftButton);
  EXPECT_EQ(Shown()->GetWidth(), whole.GetWidth());

  form->Crop1->Click();
  EXPECT_EQ(form->LumerakView1->GetMouseInteract(), TLKMouseInteract{miSelect});
  Mouse(view, QEvent::MouseButtonPress, QPoint(60, 50), Qt::LeftButton);
  Mouse(view, QEvent::MouseMove, QPoint(120, 100), Qt::LeftButton);
  Mouse(view, QEvent::MouseMove, QPoint(200, 160), Qt::LeftButton);
  Mouse(view, QEvent::MouseButtonRelease, QPoint(200, 160), Qt::NoButton);
  ASSERT_TRUE(form->LumerakView1->GetSelected());
  TLKMask* mask = form->LumerakView1->GetSelectionMask();
  const Integer x1 = mask->GetX1(), y1 = mask->GetY1(), x2 = mask->GetX2(), y2 = mask->GetY2();
  ASSERT_GT(x2, x1);
  ASSERT_GT(y2, y1);
  Mouse(view, QEvent::MouseButtonDblClick, QPoint(120, 100), Qt::LeftButton);
  Mouse(view, QEvent::MouseButtonRelease, QPoint(120, 100), Qt::NoButton);
  QApplication::processEvents();
  ASSERT_EQ(Shown()->GetWidth(), x2 - x1 + 1);
  ASSERT_EQ(Shown()->GetHeight(), y2 - y1 + 1);
  for (Integer y = 0; y < Shown()->GetHeight(); y += 7)
    for (Integer x = 0; x < Shown()->GetWidth(); x += 5)
      ASSERT_TRUE(Shown()->GetPixels_lk24RGB(x, y) == whole.GetPixels_lk24RGB(x + x1, y + y1)) << x << "," << y;
  EXPECT_EQ(form->LumerakView1->GetMouseInteract(), TLKMouseInteract{miScroll});
  EXPECT_EQ(form->ProgressBar1->GetPosition(), 0);
  // The outline went with the picture it was drawn on.
  EXPECT_FALSE(form->LumerakView1->GetSelected());
  EXPECT_TRUE(form->LumerakView1->GetSelectionOutline()->Points.empty());

  FakeSave dialogs;
  dialogs.answer = dir.str() + "/cropped.jpg";
  LKSetIODialogs(&dialogs);
  form->SaveAs1->Click();
  LKSetIODialogs(nullptr);
  EXPECT_EQ(dialogs.offered, dir.str() + "/nikon_d1.nef");
  EXPECT_EQ(dialogs.filter, 3);
  EXPECT_FALSE(dialogs.animate) << "a still picture is saved: the dialog's strip need not play";
  EXPECT_EQ(form->ProgressBar1->GetPosition(), 0);
  TLumerakIO back;
  back.LoadFromFile(dialogs.answer);
  ASSERT_FALSE(back.GetAborted());
  TLKBitmap* b = back.GetLKBitmap();
  ASSERT_EQ(b->GetWidth(), Shown()->GetWidth());
  ASSERT_EQ(b->GetHeight(), Shown()->GetHeight());
  double diff = 0;
  for (Integer y = 0; y < b->GetHeight(); ++y)
    for (Integer x = 0; x < b->GetWidth(); ++x) {
      const TRGB p = b->GetPixels_lk24RGB(x, y), q = Shown()->GetPixels_lk24RGB(x, y);
      diff += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
    }
  EXPECT_LT(diff / (3.0 * b->GetWidth() * b->GetHeight()), 16.0);
  EXPECT_TRUE(errors.empty());

  // A name no format writes saves nothing, and the window says so.
  dialogs.answer = dir.str() + "/cropped.crw";
  LKSetIODialogs(&dialogs);
  form->SaveAs1->Click();
  LKSetIODialogs(nullptr);
  EXPECT_FALSE(std::filesystem::exists(dialogs.answer));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("not saved"), String::npos);
  // It says why.
  EXPECT_NE(errors[0].find("cropped.crw\": "), String::npos) << errors[0];
}

// What a label or a tip shows of Text in Format, as plain text: Qt renders
// markup unless told the text is plain, and guesses from the text itself
// when left to decide (as tips always are).
static QString Rendered(const QString& Text, Qt::TextFormat Format) {
  const bool rich = Format == Qt::RichText || (Format == Qt::AutoText && Qt::mightBeRichText(Text));
  return rich ? QTextDocumentFragment::fromHtml(Text).toPlainText() : Text;
}

// Files with a RAW extension that are damaged, not camera files, empty, a
// JPEG under a camera name, or gone by the time they are clicked: the view
// is left empty (never the previous file's picture under the new name), the
// bar is at 0, nothing crashes. A missing file is reported, and choosing it
// again tries again. A name that is not UTF-8 develops like any other.
TEST_F(MainWindowTest, BadFilesLeaveTheViewEmpty) {
  const auto nucore = ReadFile(dir.str() + "/nucore_scene.raw");
  const auto nikon = ReadFile(dir.str() + "/nikon_d1.nef");
  WriteFile(dir.str() + "/a_truncated.nef", std::vector<uint8_t>(nikon.begin(), nikon.begin() + 600));
  WriteFile(dir.str() + "/b_text.crw", std::vector<uint8_t>{'n', 'o', 't', ' ', 'r', 'a', 'w', '\n'});
  WriteFile(dir.str() + "/c_empty.raw", {});
  WriteFile(dir.str() + "/c_jpeg.cr2", rawfiles::Jpeg(64, 48));
  std::vector<uint8_t> noise(20000);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t((i * 2654435761u) >> 13);
  WriteFile(dir.str() + "/c_noise.nef", noise);
  const auto canon = ReadFile(dir.str() + "/canon_powershot.crw");
  WriteFile(dir.str() + "/a_truncated.crw", std::vector<uint8_t>(canon.begin(), canon.begin() + 2000));
  WriteFile(dir.str() + "/a_truncated.raw", std::vector<uint8_t>(nucore.begin(), nucore.begin() + nucore.size() / 3));
  std::vector<uint8_t> fuji(600, 0);
  std::copy_n("FUJIFILMCCD-RAW 0201FF383501", 28, fuji.begin());
  WriteFile(dir.str() + "/c_short.raf", fuji);
  std::vector<uint8_t> sigma(noise);
  std::copy_n("FOVb", 4, sigma.begin());
  WriteFile(dir.str() + "/c_overwritten.x3f", sigma);
  // The vanishing file is a link to a file in another folder: deleting that
  // one makes the listed name fail to open without a change the folder
  // watcher could see, so the listing stays as it was when the user clicks.
  TempDir elsewhere;
  WriteFile(elsewhere.str() + "/target.raw", nucore);
  std::filesystem::create_symlink(elsewhere.path / "target.raw", dir.path / "d_vanishing.raw");
  WriteFile(dir.str() + "/e_latin1_\xe9.raw", nucore);
  // A damaged file whose name is markup.
  WriteFile(dir.str() + "/<h1>Disk failing - send it back.nef", std::vector<uint8_t>(nikon.begin(), nikon.begin() + 600));
  ChooseFolder(dir.str());

  // The window says which file failed and why, under the view and on the
  // error output, with no box to close; a file that develops clears it.
  const char* const bad[] = {"a_truncated.nef", "a_truncated.crw", "a_truncated.raw",
                             "b_text.crw",      "c_empty.raw",     "c_jpeg.cr2",
                             "c_noise.nef",     "c_short.raf",     "c_overwritten.x3f",
                             "<h1>Disk failing - send it back.nef"};
  // The window made smaller while no message shows: a message still goes
  // right above the bar, which stays at the bottom.
  form->GetPeer()->resize(QSize(700, 500));
  QApplication::processEvents();
  testing::internal::CaptureStderr();
  for (const char* name : bad) {
    SCOPED_TRACE(name);
    ClickFile("canon_powershot.crw");
    ASSERT_GT(Shown()->GetWidth(), 0);
    EXPECT_FALSE(form->LabelDevelop->GetVisible());
    ClickFile(name);
    EXPECT_EQ(CurrentFile, dir.str() + "/" + name);
    EXPECT_TRUE(form->LumerakView1->GetIsEmpty());
    EXPECT_EQ(form->ProgressBar1->GetPosition(), 0);
    EXPECT_TRUE(form->LabelDevelop->GetVisible());
    const String said = form->LabelDevelop->GetCaption();
    const String prefix = "Could not develop \"" + std::string(name) + "\": ";
    EXPECT_EQ(said.substr(0, prefix.size()), prefix) << said;
    // The decoder's own word on why, not the host's "no picture came back".
    EXPECT_EQ(said.substr(prefix.size(), 12), "camera RAW: ") << said;
    // Shown as it stands, on the line and in its tip: names and reasons are
    // text, never markup that Qt would render.
    const QLabel* line = form->LabelDevelop->GetPeer()->findChild<QLabel*>();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(Rendered(line->text(), line->textFormat()).toStdString(), said);
    EXPECT_EQ(Rendered(form->LabelDevelop->GetPeer()->toolTip(), Qt::AutoText).toStdString(), said);
    // Above the bar, inside the panel.
    EXPECT_EQ(form->LabelDevelop->GetTop() + form->LabelDevelop->GetHeight(), form->ProgressBar1->GetTop());
    EXPECT_GT(form->LabelDevelop->GetWidth(), 100);
  }
  const std::string printed = testing::internal::GetCapturedStderr();
  for (const char* name : bad) EXPECT_NE(printed.find(dir.str() + "/" + name + ": "), std::string::npos) << name << printed;
  EXPECT_TRUE(errors.empty());
  ClickFile("canon_powershot.crw");
  EXPECT_FALSE(form->LabelDevelop->GetVisible()) << form->LabelDevelop->GetCaption();

  ClickFile("canon_powershot.crw");
  const String before = CurrentFile;
  std::filesystem::remove(elsewhere.path / "target.raw");
  ClickFile("d_vanishing.raw");
  // Said on the line like every other file that does not develop, with no
  // box to close.
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(form->LabelDevelop->GetVisible());
  EXPECT_NE(form->LabelDevelop->GetCaption().find("\"d_vanishing.raw\": "), String::npos)
      << form->LabelDevelop->GetCaption();
  EXPECT_EQ(CurrentFile, before);
  EXPECT_TRUE(form->LumerakView1->GetIsEmpty());
  EXPECT_EQ(form->ProgressBar1->GetPosition(), 0);

  // The list shows the name with a replacement character; the path keeps
  // its bytes.
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 15u);
  const auto latin = std::find_if(rows.begin(), rows.end(), [](const std::string& r) { return r.rfind("e_latin1_", 0) == 0; });
  ASSERT_NE(latin, rows.end());
  ClickRow(Integer(latin - rows.begin()));
  EXPECT_EQ(CurrentFile, dir.str() + "/e_latin1_\xe9.raw");
  TLKBitmap expected;
  BuiltIn(CurrentFile, expected);
  EXPECT_TRUE(SamePixels(*Shown(), expected));
}

// Changing folders develops nothing the user did not click, also when the
// new folder has a file at the selected row; a folder that cannot be read
// shows an empty list.
TEST_F(MainWindowTest, ChangingFoldersDevelopsNothing) {
  std::filesystem::create_directory(dir.path / "other");
  samples::Write((dir.path / "other").string(), 48, 64);
  std::filesystem::create_directory(dir.path / "locked");
  WriteFile((dir.path / "locked" / "x.raw").string(), ReadFile(dir.str() + "/nucore_scene.raw"));
  ChooseFolder(dir.str());
  ClickFile("nikon_d1.nef");
  const String loaded = CurrentFile;
  progress.clear();
  ChooseFolder((dir.path / "other").string());
  EXPECT_EQ(Rows().size(), 3u);
  EXPECT_TRUE(progress.empty());
  EXPECT_EQ(CurrentFile, loaded);
  EXPECT_EQ(form->FileListView1->GetSelCount(), 0);
  // Nothing selected: nothing is developed, and the user is told what
  // Refresh wants.
  std::vector<String> messages;
  TestHooks::SetMessageBoxSink([&](const String& Text, const String&, Integer) {
    messages.push_back(Text);
    return IDOK;
  });
  form->BitBtnRefresh->Click();
  EXPECT_TRUE(progress.empty());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Choose a camera file"), String::npos) << messages[0];

  chmod((dir.path / "locked").c_str(), 0);
  ChooseFolder((dir.path / "locked").string());
  if (geteuid() != 0) {
    EXPECT_TRUE(Rows().empty());
  }
  EXPECT_TRUE(progress.empty());
  EXPECT_EQ(CurrentFile, loaded);
  chmod((dir.path / "locked").c_str(), 0755);
}

// Each of the five boxes reaches the develop as its keyword, checked or
// not (the settings are copied before the file is read, so a file that is
// gone shows it as well).
TEST_F(MainWindowTest, EveryBoxReachesTheDevelop) {
  TIOParamsVals* p = form->LumerakIO1->GetIOParams();
  struct Row {
    TCheckBox* Box;
    bool TIOParamsVals::*Param;
  };
  const Row rows[] = {{form->CheckBoxAutoAdjustColors, &TIOParamsVals::RAW_AUTOADJUSTCOLORS},
                      {form->CheckBoxUseAutoWB, &TIOParamsVals::RAW_USEAUTOWB},
                      {form->CheckBoxUseCameraWB, &TIOParamsVals::RAW_USECAMERAWB},
                      {form->CheckBoxFourColorRGB, &TIOParamsVals::RAW_FOURCOLORRGB},
                      {form->CheckBoxQuickInterpolate, &TIOParamsVals::RAW_QUICKINTERPOLATE}};
  for (const Row& r : rows)
    for (const bool on : {true, false}) {
      r.Box->SetChecked(on);
      p->*r.Param = !on;
      form->SetAndLoad(dir.str() + "/gone.nef");
      EXPECT_EQ(p->*r.Param, on) << r.Box->GetCaption();
    }
}

// Every spin holds to its range, also for a value typed and not yet left:
// a brightness of -1 (a black picture) develops as the least brightness.
TEST_F(MainWindowTest, SpinsHoldToTheirRanges) {
  ChooseFolder(dir.str());
  ClickFile("nucore_scene.raw");
  struct Row {
    TRxSpinEdit* Spin;
    const char* Param;
    const char* Typed;
    double Developed;
  };
  const Row rows[] = {{form->SpinEditBright, "RAW_BRIGHT", "-1", 0.1},
                      {form->SpinEditGamma, "RAW_GAMMA", "0", 0.1},
                      {form->SpinEditRedScale, "RAW_REDSCALE", "1e9", 10},
                      {form->SpinEditBlueScale, "RAW_BLUESCALE", "-0.5", 0.1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Param);
    EXPECT_LT(r.Spin->GetMinValue(), r.Spin->GetMaxValue());
    const String before = r.Spin->GetText();
    r.Spin->SetText(r.Typed);
    form->BitBtnRefresh->Click();
    EXPECT_DOUBLE_EQ(StrToFloat(form->LumerakIO1->GetIOParams()->GetProperty(r.Param)), r.Developed);
    EXPECT_FALSE(Shown()->IsAllBlack());
    r.Spin->SetText(before);
  }
  EXPECT_TRUE(errors.empty());
}

// A picture shown fitted is fitted again when the view grows or shrinks; a
// zoom the user chose stays.
TEST_F(MainWindowTest, AFittedPictureIsFittedAgainWhenTheViewChangesSize) {
  ChooseFolder(dir.str());
  ClickFile("nikon_d1.nef");
  const double small = form->LumerakView1->GetZoom();
  EXPECT_DOUBLE_EQ(small, form->LumerakView1->GetFitValue());
  form->GetPeer()->resize(1192, 804);
  QApplication::processEvents();
  EXPECT_GT(form->LumerakView1->GetZoom(), small);
  EXPECT_DOUBLE_EQ(form->LumerakView1->GetZoom(), form->LumerakView1->GetFitValue());
  form->LumerakView1->SetZoom(37);
  form->GetPeer()->resize(900, 640);
  QApplication::processEvents();
  EXPECT_DOUBLE_EQ(form->LumerakView1->GetZoom(), 37);
}

// The file shown is deleted: the view empties and the file now at its row
// is not developed, as the user did not choose it.
TEST_F(MainWindowTest, DeletingTheShownFileEmptiesTheView) {
  ChooseFolder(dir.str());
  ClickFile("canon_powershot.crw");
  ASSERT_FALSE(form->LumerakView1->GetIsEmpty());
  progress.clear();
  std::filesystem::remove(dir.path / "canon_powershot.crw");
  form->FileListView1->RefreshView();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"nikon_d1.nef", "nucore_scene.raw"}));
  EXPECT_TRUE(progress.empty()) << "a file was developed";
  EXPECT_TRUE(form->LumerakView1->GetIsEmpty());
  EXPECT_EQ(CurrentFile, "");
  EXPECT_EQ(form->FileListView1->GetSelCount(), 0);
  // Another file deleted while the shown one stays: the picture stays.
  ClickFile("nucore_scene.raw");
  std::filesystem::remove(dir.path / "nikon_d1.nef");
  form->FileListView1->RefreshView();
  EXPECT_FALSE(form->LumerakView1->GetIsEmpty());
  EXPECT_EQ(CurrentFile, dir.str() + "/nucore_scene.raw");
  // A row going unselected changes nothing, even once the shown file is
  // gone and before a rescan has told the list: only the list losing its
  // selected file (no row) empties the view.
  std::filesystem::remove(dir.path / "nucore_scene.raw");
  form->FileListView1SelectItem(form->FileListView1, form->FileListView1->GetItems()->GetItem(0), false);
  EXPECT_FALSE(form->LumerakView1->GetIsEmpty());
  EXPECT_EQ(CurrentFile, dir.str() + "/nucore_scene.raw");
}

// "Save As" before any picture was developed says there is nothing to save
// (no dialog, no save that fails with a format's complaint).
TEST_F(MainWindowTest, SaveAsWithoutAPictureSaysSo) {
  std::vector<String> messages;
  TestHooks::SetMessageBoxSink([&](const String& Text, const String&, Integer) {
    messages.push_back(Text);
    return IDOK;
  });
  TestHooks::SetModalScripted(true);  // a dialog opened would close at once
  form->SaveAs1->Click();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("no picture to save"), String::npos) << messages[0];
  EXPECT_TRUE(errors.empty());
}

// A selection belongs to its picture: a new picture (another file, the same
// one developed again) comes without it.
TEST_F(MainWindowTest, ASelectionNeverOutlivesItsPicture) {
  ChooseFolder(dir.str());
  QWidget* view = form->LumerakView1->GetPeer();
  auto select = [&] {
    form->Crop1->Click();
    Mouse(view, QEvent::MouseButtonPress, QPoint(60, 50), Qt::LeftButton);
    Mouse(view, QEvent::MouseMove, QPoint(150, 120), Qt::LeftButton);
    Mouse(view, QEvent::MouseButtonRelease, QPoint(150, 120), Qt::NoButton);
    ASSERT_TRUE(form->LumerakView1->GetSelected());
  };
  ClickFile("nikon_d1.nef");
  select();
  form->BitBtnRefresh->Click();
  EXPECT_FALSE(form->LumerakView1->GetSelected());
  EXPECT_TRUE(form->LumerakView1->GetSelectionOutline()->Points.empty());
  select();
  ClickFile("nucore_scene.raw");
  EXPECT_FALSE(form->LumerakView1->GetSelected());
  EXPECT_TRUE(form->LumerakView1->GetSelectionOutline()->Points.empty());
}

// The pointer passing over the view leaves the keyboard with the file list;
// a press on the view gives the view the keyboard.
TEST_F(MainWindowTest, TheViewTakesTheKeyboardOnAPressOnly) {
  ChooseFolder(dir.str());
  form->GetPeer()->activateWindow();
  QWidget* list = form->FileListView1->GetWidget();
  list->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(list->hasFocus() || list->isAncestorOf(QApplication::focusWidget()));
  QWidget* view = form->LumerakView1->GetPeer();
  QEnterEvent enter(QPointF(30, 30), QPointF(30, 30), view->mapToGlobal(QPointF(30, 30)));
  QApplication::sendEvent(view, &enter);
  Mouse(view, QEvent::MouseMove, QPoint(40, 40), Qt::NoButton);
  QApplication::processEvents();
  EXPECT_FALSE(view->hasFocus());
  EXPECT_TRUE(list->hasFocus() || list->isAncestorOf(QApplication::focusWidget()));
  Mouse(view, QEvent::MouseButtonPress, QPoint(40, 40), Qt::LeftButton);
  Mouse(view, QEvent::MouseButtonRelease, QPoint(40, 40), Qt::NoButton);
  QApplication::processEvents();
  EXPECT_TRUE(view->hasFocus());
}

// The window resized from outside: the controls follow (the tree keeps a
// third of the height, the settings stay at the bottom, the view takes the
// rest and "Refresh" keeps to the right edge). Below its minimum the window
// stays at the minimum, where every control is still usable.
TEST_F(MainWindowTest, TheWindowFollowsItsSize) {
  const Integer minClientWidth = TFormMain::kMinWidth - (form->GetWidth() - form->GetClientWidth());
  for (const QSize size : {QSize(1192, 804), QSize(700, 500), QSize(500, 330), QSize(300, 200)}) {
    SCOPED_TRACE(size.width());
    form->GetPeer()->resize(size);
    QApplication::processEvents();
    const Integer cw = form->GetClientWidth(), ch = form->GetClientHeight();
    EXPECT_EQ(cw, std::max<Integer>(size.width(), minClientWidth));
    EXPECT_GE(form->GetWidth(), TFormMain::kMinWidth);
    EXPECT_GE(form->GetHeight(), TFormMain::kMinHeight);
    // Usable: "Refresh" right of every other setting, every setting inside
    // the box, a few rows of the file list and a view to see.
    for (Integer i = 0; i < form->GroupBox1->GetControlCount(); ++i) {
      TControl* c = form->GroupBox1->GetControl(i);
      EXPECT_LE(c->GetLeft() + c->GetWidth(), form->GroupBox1->GetWidth());
      if (c != form->BitBtnRefresh && c->GetTop() + c->GetHeight() > form->BitBtnRefresh->GetTop())
        EXPECT_LT(c->GetLeft() + c->GetWidth(), form->BitBtnRefresh->GetLeft()) << c->GetName();
    }
    EXPECT_GE(form->FileListView1->GetHeight(), 80);
    EXPECT_GE(form->LumerakView1->GetWidth(), 200);
    EXPECT_EQ(form->DirectoryTreeView1->GetHeight(), form->GetHeight() / 3);
    EXPECT_EQ(form->GroupBox1->GetWidth(), cw);
    EXPECT_EQ(form->GroupBox1->GetTop() + form->GroupBox1->GetHeight(), ch);
    EXPECT_EQ(form->Panel3->GetLeft() + form->Panel3->GetWidth(), cw);
    EXPECT_EQ(form->BitBtnRefresh->GetLeft() + form->BitBtnRefresh->GetWidth(), form->GroupBox1->GetWidth() - 7);
    EXPECT_EQ(form->LumerakView1->GetPeer()->width(), form->Panel3->GetWidth() - 8);
  }
}

// "Save As" opens where the user saved last: the camera file's folder the
// first time, then the folder of the last save, also for the next file; a
// folder gone since gives the camera file's folder again.
TEST_F(MainWindowTest, SaveAsOpensWhereTheUserSavedLast) {
  ChooseFolder(dir.str());
  ClickFile("nikon_d1.nef");
  TempDir other;
  FakeSave dialogs;
  LKSetIODialogs(&dialogs);
  dialogs.answer = other.str() + "/first.jpg";
  form->SaveAs1->Click();
  EXPECT_EQ(dialogs.folder, "") << "the dialog starts in the camera file's folder";
  EXPECT_EQ(dialogs.offered, dir.str() + "/nikon_d1.nef");
  ASSERT_TRUE(std::filesystem::exists(dialogs.answer));
  ClickFile("canon_powershot.crw");
  dialogs.answer = other.str() + "/second.jpg";
  form->SaveAs1->Click();
  EXPECT_EQ(dialogs.folder, other.str());
  EXPECT_EQ(dialogs.offered, dir.str() + "/canon_powershot.crw");
  // Cancelled: the folder stays.
  dialogs.answer = "";
  form->SaveAs1->Click();
  EXPECT_EQ(dialogs.folder, other.str());
  dialogs.answer = other.str() + "/sub/third.jpg";
  std::filesystem::create_directory(other.path / "sub");
  form->SaveAs1->Click();
  EXPECT_TRUE(std::filesystem::exists(dialogs.answer));
  std::filesystem::remove_all(other.path / "sub");
  dialogs.answer = "";
  form->SaveAs1->Click();
  EXPECT_EQ(dialogs.folder, "");
  LKSetIODialogs(nullptr);
  EXPECT_TRUE(errors.empty());
}

// The items of the Image menu work on the picture: disabled while none is
// shown (at start, after a file that does not develop, after the shown
// file went), enabled while one is.
TEST_F(MainWindowTest, ImageItemsNeedAPicture) {
  const auto enabled = [this] {
    return std::vector<bool>{form->ColorAdjust1->GetEnabled(), form->Effects1->GetEnabled(), form->Crop1->GetEnabled()};
  };
  const std::vector<bool> none(3, false), all(3, true);
  EXPECT_EQ(enabled(), none);
  EXPECT_TRUE(form->SaveAs1->GetEnabled()) << "Save As says what it wants";
  WriteFile(dir.str() + "/broken.nef", {1, 2, 3});
  ChooseFolder(dir.str());
  ClickFile("nikon_d1.nef");
  EXPECT_EQ(enabled(), all);
  ClickFile("broken.nef");
  EXPECT_EQ(enabled(), none);
  ClickFile("canon_powershot.crw");
  EXPECT_EQ(enabled(), all);
  std::filesystem::remove(dir.path / "canon_powershot.crw");
  form->FileListView1->RefreshView();
  ASSERT_TRUE(form->LumerakView1->GetIsEmpty());
  EXPECT_EQ(enabled(), none);
}

// Tab into the list with nothing selected makes the first row current
// without choosing it: the first key chooses (and develops) that row
// instead of moving past it. Home and End choose the first and last rows.
TEST_F(MainWindowTest, TheFirstKeyInTheListChoosesTheFirstFile) {
  std::filesystem::create_directory(dir.path / "other");
  auto* view = qobject_cast<QTreeView*>(form->FileListView1->GetWidget());
  ASSERT_NE(view, nullptr);
  struct Row {
    Qt::Key key;
    bool last;
  } rows[] = {{Qt::Key_Down, false}, {Qt::Key_Home, false}, {Qt::Key_Up, false}, {Qt::Key_End, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.key);
    ChooseFolder((dir.path / "other").string());
    ChooseFolder(dir.str());
    ASSERT_EQ(form->FileListView1->GetSelCount(), 0);
    CurrentFile.clear();
    form->DirectoryTreeView1->SetFocus();
    QApplication::processEvents();
    view->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(view->hasFocus());
    QKeyEvent press(QEvent::KeyPress, r.key, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    QKeyEvent release(QEvent::KeyRelease, r.key, Qt::NoModifier);
    QApplication::sendEvent(view, &release);
    QApplication::processEvents();
    const Integer expected = r.last ? Integer(Rows().size()) - 1 : 0;
    EXPECT_EQ(form->FileListView1->GetSelectedIndexes(), std::vector<Integer>{expected});
    EXPECT_EQ(CurrentFile, dir.str() + "/" + Rows()[size_t(expected)]);
    EXPECT_FALSE(form->LumerakView1->GetIsEmpty());
  }
  // Once a row is chosen the keys move on as ever (from the last row, up).
  QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
  QApplication::sendEvent(view, &up);
  QApplication::processEvents();
  EXPECT_EQ(CurrentFile, dir.str() + "/" + Rows()[Rows().size() - 2]);
}

namespace {

// A processing dialog that remembers the pages it was asked to show and
// closes with Cancel.
struct PagesSeen : TLKPreviewDialog {
  std::vector<TPreviewEffects>* seen;
  TLKBitmap bitmap;
  void SetLockPreview(bool) override {}
  bool GetLockPreview() override { return false; }
  void SetLanguage(TMsgLanguage) override {}
  void SetPreviewFont(TFont*) override {}
  void SetProcessing(const TLKProgressEvent&, TLumerakProc*) override {}
  void SetBackground(TColor) override {}
  void SetFilterFolder(const String&) override {}
  TLKBitmap* GetBitmap() override { return &bitmap; }
  void SetPages(TPreviewEffects Effects, TIPDialogParams*) override { seen->push_back(Effects); }
  Integer ShowModal() override { return 2; }
  String GetUndoCaption() override { return String(); }
};

}  // namespace

// Every handler of the window called by name, as its control calls it.
TEST_F(MainWindowTest, HandlersByName) {
  form->SetBounds(0, 0, 900, 660);
  form->FormResize(form);
  EXPECT_EQ(form->DirectoryTreeView1->GetHeight(), 220);
  form->FilterComboBox1->SetWidth(40);
  form->Panel2Resize(form->Panel2);
  EXPECT_EQ(form->FilterComboBox1->GetWidth(), form->Panel2->GetWidth());
  EXPECT_GT(form->Panel2->GetWidth(), 40);
  form->SpinEditRedScale->SetIncrement(1);
  form->FileListView1->SetMask("*.txt");
  form->FormShow(form);
  EXPECT_DOUBLE_EQ(form->SpinEditRedScale->GetIncrement(), 0.1);
  EXPECT_EQ(form->FileListView1->GetMask(), form->FilterComboBox1->GetMask());
  form->FileListView1->SetMask("*.txt");
  form->FilterComboBox1Change(form->FilterComboBox1);
  EXPECT_EQ(form->FileListView1->GetMask(), form->FilterComboBox1->GetMask());

  // The bar shows the step each progress report gives.
  for (const Integer step : {37, 100, 0}) {
    form->LumerakIO1Progress(form->LumerakIO1, step);
    EXPECT_EQ(form->ProgressBar1->GetPosition(), step);
  }

  // Exclusive boxes: the handler unchecks the others, "Bright" follows.
  form->CheckBoxUseAutoWB->SetChecked(true);
  form->CheckBoxAutoAdjustColors->SetChecked(true);
  form->CheckBoxAutoAdjustColorsClick(form->CheckBoxAutoAdjustColors);
  EXPECT_FALSE(form->CheckBoxUseAutoWB->GetChecked());
  EXPECT_FALSE(form->SpinEditBright->GetEnabled());
  form->CheckBoxAutoAdjustColors->SetChecked(false);

  // SetAndLoad copies the settings into the parameters and develops.
  const std::string file = dir.str() + "/nikon_d1.nef";
  form->SpinEditGamma->SetValue(0.8);
  form->SetAndLoad(file);
  EXPECT_EQ(form->LumerakIO1->GetIOParams()->GetProperty("RAW_GAMMA"), "0.8");
  TLKBitmap expected;
  BuiltIn(file, expected);
  EXPECT_TRUE(SamePixels(*Shown(), expected));

  // Selection: an item going unselected does nothing; a selected one loads
  // and fits; the same file selected again does not load again.
  ChooseFolder(dir.str());
  TListItem* nef = form->FileListView1->GetItems()->GetItem(1);
  ASSERT_EQ(nef->GetCaption(), "nikon_d1.nef");
  const TLVSelectItemEvent wired = form->FileListView1->OnSelectItem;
  form->FileListView1->OnSelectItem = nullptr;
  form->FileListView1->SetSelected(nef);
  form->FileListView1->OnSelectItem = wired;
  CurrentFile.clear();
  progress.clear();
  form->LumerakIO1->GetIOParams()->JPEG_ENABLEADJUSTORIENTATION = false;
  form->LumerakIO1->GetIOParams()->TIFF_ENABLEADJUSTORIENTATION = false;
  form->FileListView1SelectItem(form->FileListView1, nef, false);
  EXPECT_TRUE(CurrentFile.empty());
  form->FileListView1SelectItem(form->FileListView1, nef, true);
  EXPECT_EQ(CurrentFile, file);
  // A chosen file is turned as its camera held it.
  EXPECT_TRUE(form->LumerakIO1->GetIOParams()->JPEG_ENABLEADJUSTORIENTATION);
  EXPECT_TRUE(form->LumerakIO1->GetIOParams()->TIFF_ENABLEADJUSTORIENTATION);
  EXPECT_FALSE(progress.empty());
  progress.clear();
  form->FileListView1SelectItem(form->FileListView1, nef, true);
  EXPECT_TRUE(progress.empty());
  // Refresh develops it again.
  form->BitBtnRefreshClick(form->BitBtnRefresh);
  EXPECT_FALSE(progress.empty());
  EXPECT_EQ(form->ProgressBar1->GetPosition(), 0);

  // The two adjustment items open the processing dialog with their pages.
  std::vector<TPreviewEffects> seen;
  form->LumerakProc1->SetPreviewDialogFactory([&](TLumerakProc*) {
    auto d = std::make_unique<PagesSeen>();
    d->seen = &seen;
    return d;
  });
  // Each leaves the bar at rest.
  form->ColorAdjust1Click(form->ColorAdjust1);
  EXPECT_EQ(form->ProgressBar1->GetPosition(), 0);
  form->Effects1Click(form->Effects1);
  EXPECT_EQ(form->ProgressBar1->GetPosition(), 0);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (TPreviewEffects{peContrast, peHSV, peHSL, peRGB, peEqualize, peFFT, peGamma, peSharpen}));
  EXPECT_EQ(seen[1], (TPreviewEffects{peUserFilt, peBumpMap, peLens, peWave, peMorph, peRotate}));

  // Crop: selection mode, then a double click with a selection crops.
  form->Crop1Click(form->Crop1);
  EXPECT_EQ(form->LumerakView1->GetMouseInteract(), TLKMouseInteract{miSelect});
  form->LumerakView1DblClick(form->LumerakView1);
  EXPECT_EQ(Shown()->GetWidth(), expected.GetWidth()) << "no selection, no crop";
  QWidget* view = form->LumerakView1->GetPeer();
  Mouse(view, QEvent::MouseButtonPress, QPoint(60, 50), Qt::LeftButton);
  Mouse(view, QEvent::MouseMove, QPoint(120, 100), Qt::LeftButton);
  Mouse(view, QEvent::MouseButtonRelease, QPoint(120, 100), Qt::NoButton);
  ASSERT_TRUE(form->LumerakView1->GetSelected());
  const Integer cropped = form->LumerakView1->GetSelectionMask()->GetX2() - form->LumerakView1->GetSelectionMask()->GetX1() + 1;
  form->LumerakView1DblClick(form->LumerakView1);
  EXPECT_EQ(Shown()->GetWidth(), cropped);
  EXPECT_EQ(form->ProgressBar1->GetPosition(), 0);
  EXPECT_LT(cropped, expected.GetWidth());
  EXPECT_EQ(form->LumerakView1->GetMouseInteract(), TLKMouseInteract{miScroll});

  // Save As offers the current file and saves under the chosen name.
  FakeSave dialogs;
  dialogs.answer = dir.str() + "/out.png";
  LKSetIODialogs(&dialogs);
  form->SaveAs1Click(form->SaveAs1);
  LKSetIODialogs(nullptr);
  EXPECT_EQ(dialogs.offered, file);
  EXPECT_TRUE(std::filesystem::exists(dialogs.answer));

  TCloseAction action = caHide;
  form->FormClose(form, action);
  EXPECT_EQ(action, caHide);
  EXPECT_TRUE(errors.empty());
}
