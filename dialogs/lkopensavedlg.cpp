#include "dialogs/lkopensavedlg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>

#include "core/lkscreen.h"
#include "dialogs/lkiopreviewslogic.h"
#include "dialogs/lkopensavelogic.h"
#include "io/lkdetect.h"
#include "io/lkformatrow.h"
#include "io/lumerakio.h"
#include "platform/comctrls.h"
#include "platform/forms.h"
#include "platform/glyphs.h"
#include "platform/sysutils.h"
#include "io/lkmio.h"
#include "io/lkmultipage.h"
#include "views/lumerakmview.h"
#include "views/lumerakview.h"

namespace {

/// Size of the dialog window and of the area the chooser takes.
constexpr Integer kFormWidth = 860, kFormHeight = 520;
constexpr Integer kChooserWidth = 600, kChooserHeight = 440;

/// Zoom list items: "Fit" (0), then percentages.
constexpr Integer kZoomItems[] = {0, 25, 50, 75, 100, 125, 150, 175, 200, 300, 400};

String FolderOf(const String& Path) {
  const size_t slash = Path.find_last_of('/');
  if (slash == String::npos) return String();
  return slash == 0 ? String("/") : Path.substr(0, slash);
}

String NameOf(const String& Path) {
  const size_t slash = Path.find_last_of('/');
  return slash == String::npos ? Path : Path.substr(slash + 1);
}

/// The dialog's window: Esc that no control took (the keyboard on one of
/// the dialog's own buttons, say) cancels, as it does in the chooser.
class TChooserForm : public TForm {
 public:
  using TForm::TForm;
  std::function<void()> OnEscape;

 protected:
  bool DialogKey(Word Key, TShiftState Shift) override {
    if (TForm::DialogKey(Key, Shift)) return true;
    if (Key != VK_ESCAPE || !Shift.Empty() || !OnEscape) return false;
    OnEscape();
    return true;
  }
};

/// Restores the screen cursor when it leaves, also on an exception.
struct TOpenSaveCursorGuard {
  TCursor Old;
  explicit TOpenSaveCursorGuard(TCursor C) : Old(Screen->GetCursor()) { Screen->SetCursor(C); }
  ~TOpenSaveCursorGuard() { Screen->SetCursor(Old); }
};

}  // namespace

// ---------------------------------------------------------------------------
// TOpenLumerakDialog

TOpenLumerakDialog::TOpenLumerakDialog(TComponent* AOwner) : TLKCommonDialog(AOwner) {
  Filter = BuildStrFilter();
}

TOpenLumerakDialog::~TOpenLumerakDialog() = default;

void TOpenLumerakDialog::SetInitialDir(const String& Value) {
  FInitialDir = Value;
  if (FInitialDir.size() > 1 && FInitialDir.back() == '/') FInitialDir.pop_back();
}

TLKBackgroundStyle lkgPreviewImageBackgroundStyle = lkbsChessboard;
TColor lkgPreviewImageBackgroundColor = clWhite;

void TOpenLumerakDialog::SetAlwaysAnimate(bool Value) {
  FAlwaysAnimate = Value;
  if (Value) ShowAllFrames = true;
}

String TOpenLumerakDialog::BuildStrFilter() const {
  return LKBuildDialogFilter(dynamic_cast<const TSaveLumerakDialog*>(this) != nullptr, ExtraFilters, MsgLanguage);
}

Integer TOpenLumerakDialog::FileName2FilterIndex(const String& Name) const {
  return LKFileName2FilterIndex(Filter, Name);
}

bool TOpenLumerakDialog::Execute() {
  if (AutoSetFilter) Filter = BuildStrFilter();
  return DoExecute(false);
}

String TOpenLumerakDialog::GetFileName() const {
  if (Chooser != nullptr && GetWindow() != nullptr) return Chooser->GetFilePath();
  return FileName;
}

String TOpenLumerakDialog::GetFileName2() const {
  if (Chooser != nullptr && GetWindow() != nullptr) return Chooser->GetFileNameText();
  return FileName;
}

Integer TOpenLumerakDialog::GetFilterIndex() const {
  return Chooser != nullptr && GetWindow() != nullptr ? FLiveFilterIndex : FilterIndex;
}

String TOpenLumerakDialog::LivePatterns() const {
  const std::vector<TLKFilterEntry> entries = LKSplitFilter(Filter);
  const Integer i = GetFilterIndex();
  return i >= 1 && i <= Integer(entries.size()) ? entries[size_t(i - 1)].Patterns : String();
}

void TOpenLumerakDialog::SetLang() {
  if (PreviewButton) PreviewButton->SetHint(Msg(LKMSG_PREVIEW));
  if (PreviewButton) PreviewButton->SetCaption(Msg(LKMSG_PREVIEW));
  if (PreviewCheck) PreviewCheck->SetCaption(Msg(LKMSG_PREVIEW));
  if (AdvancedButton) AdvancedButton->SetCaption(Msg(LKMSG_ADVANCED) + "...");
  if (PlayButton) PlayButton->SetHint(Msg(LKMSG_ANIMATE));
}

void TOpenLumerakDialog::BuildWindow(bool Save) {
  auto form = std::make_unique<TChooserForm>(nullptr);
  form->OnEscape = [this] {
    if (Chooser) Chooser->Reject();
  };
  FForm = std::move(form);
  TForm* f = FForm.get();
  f->SetCaption(!Title.empty() ? Title : Msg(Save ? LKMSG_SAVE : LKMSG_OPEN));
  f->SetBorderStyle(Options.Contains(ofEnableSizing) ? bsSizeable : bsDialog);
  f->SetBounds(0, 0, kFormWidth, kFormHeight);

  Chooser = new TFileChooser(f);
  Chooser->SetParent(f);
  Chooser->SetBounds(4, 4, kChooserWidth, kChooserHeight);
  Chooser->SetMode(Save ? fcmSave : fcmOpen);
  Chooser->SetMultiSelect(Options.Contains(ofAllowMultiSelect));
  Chooser->SetShowHidden(Options.Contains(ofForceShowHidden));
  Chooser->SetConfirmOverwrite(Options.Contains(ofOverwritePrompt));

  const Integer clientW = f->GetClientWidth(), clientH = f->GetClientHeight();
  const TRect s{4, 4, 4 + kChooserWidth, 4 + kChooserHeight};
  if (FPreviewPresent) {
    PicturePanel = new TPanel(f);
    PicturePanel->SetParent(f);
    PicturePanel->SetBevelOuter(bvNone);
    PicturePanel->SetBorderWidth(6);
    PicturePanel->SetBounds(s.Right, s.Top, clientW - s.Right, s.Bottom - s.Top);
    const Integer pw = PicturePanel->GetClientWidth(), ph = PicturePanel->GetClientHeight();
    ZoomCombo = new TComboBox(f);
    ZoomCombo->SetParent(PicturePanel);
    ZoomCombo->SetStyle(csDropDownList);
    ZoomCombo->SetBounds(6, 5, 60, 21);
    ZoomCombo->SetHint("Zoom");
    ZoomCombo->SetShowHint(true);
    ZoomCombo->OnChange = [this](TObject*) { SetZoom(); };
    PreviewButton = new TButton(f);
    PreviewButton->SetParent(PicturePanel);
    PreviewButton->SetBounds(70, 5, 80, 22);
    PreviewButton->SetEnabled(false);
    PreviewButton->SetShowHint(true);
    PreviewButton->OnClick = [this](TObject*) { PreviewClick(); };
    LumerakView = new TLumerakView(f);
    LumerakView->SetParent(PicturePanel);
    LumerakView->SetBounds(6, 36, pw - 12, ph - 36 - 75);
    LumerakView->SetMouseInteract(TLKMouseInteract{miScroll});
    LumerakView->SetZoomFilter(FZoomFilter);
    LumerakView->SetChessboardStyle(12, bsSolid);
    LumerakView->SetBackgroundStyle(lkgPreviewImageBackgroundStyle);
    LumerakView->SetBackGround(lkgPreviewImageBackgroundColor);
    LumerakView->SetEnableAlphaChannel(true);
    if (PreviewBorderStyle != lkpsDefault) LumerakView->SetBackgroundStyle(
        PreviewBorderStyle == lkpsCropped ? lkbsCropped : lkbsCropShadow);
    LumerakView->OnDblClick = [this](TObject*) { PreviewClick(); };
    PlayButton = new TButton(f);
    PlayButton->SetParent(PicturePanel);
    PlayButton->SetBounds(154, 5, 23, 22);
    LKSetButtonGlyph(PlayButton, lkgPlay);
    PlayButton->SetEnabled(false);
    PlayButton->SetShowHint(true);
    // Animations play at once with AlwaysAnimate: there is nothing to press.
    PlayButton->SetVisible(!FAlwaysAnimate);
    PlayButton->OnClick = [this](TObject*) {
      SetPlayDown(!FPlayDown);
      PlayClick();
    };
    // The strip of all frames of a multi-frame file, in the picture's place.
    LumerakMView = new TLumerakMView(f);
    LumerakMView->SetParent(PicturePanel);
    LumerakMView->SetBounds(6, 36, pw - 12, ph - 36 - 75);
    LumerakMView->MouseInteract = TLKMMouseInteract{mmiScroll, mmiSelect};
    LumerakMView->SetScrollBars(ssHorizontal);
    LumerakMView->KeyInteract = TLKMKeyInteract{mkiMoveSelected};
    LumerakMView->SetThumbWidth(100);
    LumerakMView->SetThumbHeight(109);
    LumerakMView->BackgroundStyle = lkgPreviewImageBackgroundStyle;
    LumerakMView->SetBackGround(lkgPreviewImageBackgroundColor);
    LumerakMView->EnableResamplingOnMinor = false;
    LumerakMView->Style = lkmsFlat;
    LumerakMView->ChessboardSize = 12;
    LumerakMView->SetVisible(false);
    LumerakMView->OnImageSelect = [this](TObject*, Integer Idx) { OnMViewSelect(Idx); };
    LumerakMView->OnAllDisplayed = [this](TObject*) { DoAllDisplayed(); };
    PicLabel1 = new TLabel(f);
    PicLabel2 = new TLabel(f);
    PicLabel3 = new TLabel(f);
    TLabel* pics[] = {PicLabel1, PicLabel2, PicLabel3};
    for (Integer i = 0; i < 3; ++i) {
      pics[i]->SetParent(PicturePanel);
      pics[i]->SetBounds(6, ph - 72 + i * 23, pw - 12, 23);
    }
    ProgressBar = new TProgressBar(f);
    ProgressBar->SetParent(PicturePanel);
    ProgressBar->SetBounds(6, 36 + 55, pw - 12, 19);
    ProgressBar->SetVisible(false);
    // Both previews report their reads on the bar; the strip's reads of
    // frames go through its own readers.
    const TLKProgressEvent toBar = [this](TObject*, Integer per) {
      if (ProgressBar) ProgressBar->SetPosition(per);
    };
    LumerakView->SetOnProgress(toBar);
    LumerakMView->SetOnProgress(toBar);
    LumerakMView->OnIOProgress = toBar;
  }
  InfoPanel = new TPanel(f);
  InfoPanel->SetParent(f);
  InfoPanel->SetBevelOuter(bvNone);
  InfoPanel->SetBorderWidth(6);
  InfoPanel->SetBounds(s.Left, s.Bottom, clientW - s.Left, clientH - s.Bottom);
  InfoLabel1 = new TLabel(f);
  InfoLabel1->SetParent(InfoPanel);
  // The file's kind, or why it cannot be read: a reason longer than the
  // line ends in "…", the whole of it in the line's hint.
  InfoLabel1->SetAutoSize(false);
  InfoLabel1->SetEllipsis(true);
  InfoLabel1->SetBounds(6, 6, 420, 23);
  InfoLabel2 = new TLabel(f);
  InfoLabel2->SetParent(InfoPanel);
  InfoLabel2->SetBounds(6, 29, 420, 23);
  PreviewCheck = new TCheckBox(f);
  PreviewCheck->SetParent(InfoPanel);
  PreviewCheck->SetBounds(440, 24, 130, 23);
  PreviewCheck->SetChecked(true);
  PreviewCheck->SetVisible(FPreviewPresent);
  PreviewCheck->OnClick = [this](TObject*) { DoCheckPreview(); };
  AdvancedButton = new TButton(f);
  AdvancedButton->SetParent(InfoPanel);
  AdvancedButton->SetBounds(clientW - 120, 20, 100, 25);
  AdvancedButton->SetVisible(false);
  if (!ExtendedDialog) InfoPanel->SetVisible(false);
  SetLang();

  Chooser->OnSelectionChange = [this](const String& Path) {
    FSelectedPath = Path;
    Perform(dmSelChange);
  };
  Chooser->OnFolderChange = [this](TObject*) { Perform(dmFolderChange); };
  Chooser->OnTypeChange = [this](TObject*) { Perform(dmTypeChange); };
  Chooser->OnCanClose = [this](TObject*, bool& CanClose) { CanClose = Perform(dmFileOk) == 0; };
  Chooser->OnAccept = [this](TObject*) { FForm->SetModalResult(mrOk); };
  Chooser->OnReject = [this](TObject*) { FForm->SetModalResult(mrCancel); };
  WindowBuilt();
}

bool TOpenLumerakDialog::DoExecute(bool Save) {
  ChosenFrameIndex = 0;
  FFiles.clear();
  BuildWindow(Save);
  std::vector<TFileChooserFilter> filters;
  for (const TLKFilterEntry& e : LKSplitFilter(Filter)) filters.push_back({e.Description, e.Patterns});
  Chooser->SetFilters(filters);
  if (FilterIndex == 0) FilterIndex = FileName2FilterIndex(FileName);
  FLiveFilterIndex = FilterIndex;
  Chooser->SetFilterIndex(FilterIndex);
  // The extension a typed name without one gets: DefaultExt, else (in the
  // old-style dialog) the suggested name's, else the chosen type's first.
  String defaultExt = DefaultExt;
  if (!defaultExt.empty() && defaultExt.front() == '.') defaultExt.erase(0, 1);
  if (defaultExt.empty() && Options.Contains(ofOldStyleDialog)) {
    defaultExt = LKFileNameExt(FileName);
    if (!defaultExt.empty()) defaultExt.erase(0, 1);
  }
  if (defaultExt.empty()) SetChooserDefaultExt(LivePatterns());
  else Chooser->SetDefaultExt(defaultExt);
  String folder = FInitialDir;
  if (folder.empty()) folder = FolderOf(FileName);
  if (folder.empty()) folder = std::filesystem::current_path().string();
  Chooser->SetDirectory(folder);
  // The name goes into the box as offered: a name put there is looked up in
  // the folder, and the file found stays listed whatever the type.
  Chooser->SetFileNameText(OfferedName(NameOf(FileName)));

  HookDialogWindow(FForm.get(), true);
  bool ok = false;
  try {
    ok = TaskModalDialog([&] { return FForm->ShowModal() == mrOk; });
  } catch (...) {
    Chooser = nullptr;
    FForm.reset();
    throw;
  }
  if (ok) {
    FFiles = Chooser->GetSelectedFiles();
    if (FFiles.empty()) FFiles.push_back(Chooser->GetFilePath());
    FileName = FFiles.front();
    FilterIndex = FLiveFilterIndex;
    // Whether the chosen name's extension is another than the default one
    // the chooser had (no default: never).
    const String chosenExt = LKFileNameExt(FileName), defExt = Chooser->GetDefaultExt();
    if (!defExt.empty() && !chosenExt.empty() && !SameText(chosenExt.substr(1), defExt))
      Options.Include(ofExtensionDifferent);
    else
      Options.Exclude(ofExtensionDifferent);
  }
  Chooser = nullptr;
  InfoPanel = PicturePanel = nullptr;
  InfoLabel1 = InfoLabel2 = PicLabel1 = PicLabel2 = PicLabel3 = nullptr;
  AdvancedButton = PreviewButton = nullptr;
  PreviewCheck = nullptr;
  ZoomCombo = nullptr;
  LumerakView = nullptr;
  LumerakMView = nullptr;
  PlayButton = nullptr;
  FPlayDown = false;
  ProgressBar = nullptr;
  FForm.reset();
  return ok;
}

void TOpenLumerakDialog::WndProc(TLKDialogMessage& Message) {
  switch (Message.Msg) {
    case dmInitDialog:
      // The window shows the chooser's frame: OnShow waits until it is done.
      return;
    case dmInitDone:
      DoShow();
      return;
    case dmSelChange:
      DoSelectionChange();
      return;
    case dmFolderChange:
      DoFolderChange();
      return;
    case dmTypeChange: {
      const Integer index = Chooser ? Chooser->GetFilterIndex() : FLiveFilterIndex;
      if (Chooser) {
        const std::vector<TLKFilterEntry> entries = LKSplitFilter(Filter);
        if (index >= 1 && index <= Integer(entries.size())) SetChooserDefaultExt(entries[size_t(index - 1)].Patterns);
      }
      if (index != FLiveFilterIndex) {
        FLiveFilterIndex = index;
        DoTypeChange();
      }
      return;
    }
    case dmFileOk:
      Message.Result = DoCanClose() ? 0 : 1;
      return;
    default:
      TLKCommonDialog::WndProc(Message);
  }
}

void TOpenLumerakDialog::DoShow() {
  if (FPreviewPresent && ZoomCombo) {
    // Filled at every showing, emptied first so that it never grows.
    ZoomCombo->GetItems()->Clear();
    for (Integer z : kZoomItems) ZoomCombo->GetItems()->Add(z == 0 ? String("Fit") : IntToStr(z) + "%");
    ZoomCombo->SetItemIndex(0);
    LumerakView->SetBackGround(clWhite);
    LumerakView->SetCenter(true);
  }
  if (!ExtendedDialog && PicLabel1) {
    PicLabel1->SetVisible(false);
    PicLabel2->SetVisible(false);
    PicLabel3->SetVisible(false);
    ZoomCombo->SetVisible(false);
  }
  // The keyboard goes to the name, ready to be typed over.
  if (Chooser) Chooser->FocusName();
  TLKCommonDialog::DoShow();
}

void TOpenLumerakDialog::DoClose() {
  TLKCommonDialog::DoClose();
  if (LumerakMView) {
    LumerakMView->SetPlaying(false);
    LumerakMView->Clear();
  }
  if (LumerakView) LumerakView->Blank();
}

bool TOpenLumerakDialog::DoCanClose() {
  bool canClose = true;
  if (OnCanClose) OnCanClose(this, canClose);
  return canClose;
}

void TOpenLumerakDialog::DoFolderChange() {
  FSelectedPath.clear();
  if (OnFolderChange) OnFolderChange(this);
}

void TOpenLumerakDialog::DoTypeChange() {
  if (OnTypeChange) OnTypeChange(this);
}

void TOpenLumerakDialog::DoSelectionChange() {
  if (FInSelection) return;
  FInSelection = true;
  struct TLeave {
    bool& Flag;
    ~TLeave() { Flag = false; }
  } leave{FInSelection};
  if (FPreviewPresent && LumerakView) PreviewFile(!FSelectedPath.empty() ? FSelectedPath : GetFileName());
  if (OnSelectionChange) OnSelectionChange(this);
}

void TOpenLumerakDialog::ClearPreview() {
  ShowIOParams(nullptr);
  if (PreviewButton) PreviewButton->SetEnabled(false);
  if (LumerakView) LumerakView->Blank();
  if (LumerakMView) {
    SetPlayDown(false);
    LumerakMView->SetPlaying(false);
    LumerakMView->Clear();
    LumerakMView->SetVisible(false);
    LumerakView->SetVisible(true);
  }
  if (PlayButton) PlayButton->SetEnabled(false);
}

void TOpenLumerakDialog::SetPlayDown(bool Down) {
  FPlayDown = Down;
  if (PlayButton) LKSetButtonGlyph(PlayButton, Down ? lkgStop : lkgPlay);
}

bool TOpenLumerakDialog::PreviewFrames(const String& Path) {
  if (!ShowAllFrames || !LumerakMView) return false;
  // A strip for videos, and for files of pages that hold at least as many
  // pages as their row browses from (icons, whose images are sizes of one
  // picture, never). Files of no such row, and files of pages whose reader
  // is turned off, preview as one picture; only videos reach the video
  // readers.
  const TLKFormatRow* row = LKFormatRowOfFile(Path);
  if (row == nullptr) return false;
  const TLKPictures pictures = LKPicturesOf(*row);
  const TLKFileFormatInfo* record = LKFileFormatGetInfo(row->Type);
  const bool readable = record != nullptr && record->ReadProc != nullptr;
  Integer from = 1;
  if (pictures == lkpPages && readable)
    from = row->Pages->BrowseFrom;
  else if (pictures != lkpFrames)
    return false;
  if (from <= 0) return false;
  // One that yields no frame previews as a picture (and fails there when it
  // is damaged).
  const Integer frames = LKMGetFileFramesCount(Path);
  if (frames < from) return false;
  SetPlayDown(false);
  LumerakMView->SetPlaying(false);
  LumerakMView->SetThumbWidth(100);
  LumerakMView->SetThumbHeight(109);
  LumerakMView->SetHorizBorder(4);
  LumerakMView->SetVertBorder(4);
  LumerakView->Blank();
  LumerakView->SetVisible(false);
  LumerakMView->SetVisible(true);
  ProgressBar->SetPosition(0);
  ProgressBar->SetVisible(true);
  TLumerakMIO* mio = LumerakMView->GetLumerakMIO();
  mio->AutoAdjustDPI = AutoAdjustDPI;
  mio->FilteredAdjustDPI = FilteredAdjustDPI;
  LumerakMView->LoadFromFileOnDemand(Path);
  FFrameCount = mio->GetParamsCount();
  FFrameReads.clear();
  LumerakMView->SelectSeek(iskFirst);
  ReadFrame(0);
  ProgressBar->SetVisible(false);
  ShowFrameParams(0);
  PlayButton->SetEnabled(true);
  PreviewButton->SetEnabled(true);
  // Videos and animations play at once when asked to.
  if (FAlwaysAnimate && (pictures == lkpFrames || row->Pages->MakeAnimated != nullptr)) {
    SetPlayDown(true);
    PlayClick();
  }
  return true;
}

void TOpenLumerakDialog::PlayClick() {
  if (!LumerakMView) return;
  if (FPlayDown) {
    // Each frame fills the strip while it plays (sized by the view, not by
    // its client area, which the scroll bar shown now makes smaller).
    LumerakMView->SetHorizBorder(0);
    LumerakMView->SetVertBorder(0);
    LumerakMView->SetThumbWidth(LumerakMView->GetWidth() - 2 * gEdgeX);
    LumerakMView->SetThumbHeight(LumerakMView->GetHeight() - 2 * gEdgeY);
  } else {
    LumerakMView->SetThumbWidth(100);
    LumerakMView->SetThumbHeight(109);
    LumerakMView->SetHorizBorder(4);
    LumerakMView->SetVertBorder(4);
  }
  LumerakMView->SetPlaying(FPlayDown);
  if (PreviewButton) PreviewButton->SetEnabled(!FPlayDown);
}

void TOpenLumerakDialog::OnMViewSelect(Integer Idx) {
  ChosenFrameIndex = std::max<Integer>(Idx, 0);
  ShowFrameParams(ChosenFrameIndex);
}

void TOpenLumerakDialog::DoAllDisplayed() {
  if (!LumerakMView) return;
  const Integer s = LumerakMView->GetSelectedImage();
  if (s >= 0) ShowFrameParams(s);
}

void TOpenLumerakDialog::ReadFrame(Integer Idx) {
  const bool read = LumerakMView->ObtainImageNow(Idx);
  const TIOParamsVals* p = LumerakMView->GetLumerakMIO()->GetParams(Idx);
  if (read && p != nullptr && p->WIDTH <= 0 && p->HEIGHT <= 0) return;  // not read now
  TFrameRead& r = FFrameReads[Idx];
  r.Refused = !read;
  if (read) return;
  // The reader that failed tells why.
  Integer frame = 0;
  TLumerakIO* reader = LumerakMView->GetOnDemandIO(LumerakMView->GetImageFileName(Idx), frame);
  r.Reason = reader != nullptr ? reader->GetAbortReason() : String();
}

void TOpenLumerakDialog::ShowFrameParams(Integer Idx) {
  if (!LumerakMView || Idx < 0 || Idx >= LumerakMView->GetLumerakMIO()->GetParamsCount()) return;
  if (FFrameReads.find(Idx) == FFrameReads.end()) ReadFrame(Idx);
  const TIOParamsVals* p = LumerakMView->GetLumerakMIO()->GetParams(Idx);
  const auto known = FFrameReads.find(Idx);
  if (known != FFrameReads.end() && !known->second.Refused) {
    ShowIOParams(p);
    return;
  }
  // A frame the strip could not read shows its placeholder: the labels say
  // why instead of a picture of no pixels. One not read yet says only what
  // the file is.
  const String type = p != nullptr && p->FILETYPE != 0 ? p->GetFileTypeStr() : String();
  ShowTexts(LKDialogRefusedTexts(type, known != FFrameReads.end() ? LKNotReadableText(known->second.Reason) : String(),
                                 FFrameCount));
}

void TOpenLumerakDialog::GetStaticRect(TRect& Rect) const {
  Rect = Chooser != nullptr ? Chooser->GetBoundsRect() : TRect{};
}

void TOpenLumerakDialog::PreviewFile(const String& Path) {
  struct stat st{};
  const bool valid = !Path.empty() && ::stat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  if (!valid) {
    ClearPreview();
    return;
  }
  FFileSize = st.st_size;
  FFrameCount = 1;
  FPreviewedPath.clear();
  if (LumerakMView && LumerakMView->GetVisible()) {
    SetPlayDown(false);
    LumerakMView->SetPlaying(false);
    LumerakMView->Clear();
    LumerakMView->SetVisible(false);
    LumerakView->SetVisible(true);
  }
  if (PlayButton) PlayButton->SetEnabled(false);
  // Any failure while previewing makes the file count as unreadable: the
  // picture and the labels are cleared, and the dialog goes on.
  try {
    TLumerakIO* io = LumerakView->GetLumerakIO();
    if (!PreviewCheck->GetChecked()) {
      io->ParamsFromFile(Path);
      if (io->GetIOParams()->FILETYPE != 0)
        ShowIOParams(io->GetIOParams());
      else
        ShowIOParams(nullptr);
      return;
    }
    TOpenSaveCursorGuard cursor(crHourGlass);
    if (PreviewFrames(Path)) return;
    LumerakView->SetBackGround(clWhite);
    LumerakView->Blank();
    TIOParamsVals* p = io->GetIOParams();
    // Pages (GIF frames, TIFF and DCX pages, icon sizes) are counted in the
    // file; a video says its count in the parameters.
    const TLKFormatRow* row = LKFormatRowOfFile(Path);
    const TLKPictures pictures = row != nullptr ? LKPicturesOf(*row) : lkpOne;
    const auto countFrames = [&] {
      if (pictures == lkpPages)
        FFrameCount = std::max<Integer>(1, LKCountFilePages(Path, row->Type));
      else if (pictures == lkpFrames)
        FFrameCount = std::max<Integer>(1, p->IMAGECOUNT);
    };
    // A picture larger than a preview decodes (a few bytes may declare
    // billions of pixels) is described, not decoded: the header alone
    // says its size.
    io->SetAborted(false);
    io->ParamsFromFile(Path);
    if (!io->GetAborted() && p->FILETYPE != 0 && LKPreviewDecodedPixels(*p) > kLKPreviewMaxPixels) {
      countFrames();
      ShowIOParams(p);
      InfoLabel1->SetCaption(p->GetFileTypeStr() + " - " + LKTooLargeToPreviewText());
      InfoLabel1->SetHint(InfoLabel1->GetCaption());
      PreviewButton->SetEnabled(false);
      return;
    }
    ProgressBar->SetPosition(0);
    ProgressBar->SetVisible(true);
    // Large pictures load reduced to the view's size, or as their embedded
    // thumbnail.
    ReducedToPane(*p, true);
    io->SetAutoAdjustDPI(AutoAdjustDPI);
    io->SetFilteredAdjustDPI(FilteredAdjustDPI);
    io->SetAborted(false);
    io->LoadFromFileAuto(Path);
    ProgressBar->SetVisible(false);
    if (io->GetAborted() || p->FILETYPE == 0) {
      ShowRefused(p->FILETYPE != 0 ? p->GetFileTypeStr() : String(), io->GetAbortReason(), 1);
      return;
    }
    countFrames();
    ShowIOParams(p);
    SetZoom();
    // A JPEG shown as its EXIF thumbnail: the thumbnail sits near the
    // file's start and stays whole in a file cut further on, so the picture
    // itself is read too (reduced to the pane, as a JPEG without one is).
    // A file whose picture cannot be read says so; the thumbnail stays in
    // the pane, named as what is shown, and Preview is not offered.
    String why;
    if (p->FILETYPE == lkftJPEG && p->EXIF_ThumbnailImage && !p->EXIF_ThumbnailImage->IsEmpty() &&
        !PictureReads(Path, why)) {
      TLKDialogInfoTexts t = LKDialogInfoTexts(*p, FFileSize, FFrameCount, MsgLanguage);
      t.Info1 = p->GetFileTypeStr() + " - " + LKThumbnailOnlyText(why);
      ShowTexts(t);
      PreviewButton->SetEnabled(false);
      return;
    }
    FPreviewedPath = Path;
    PreviewButton->SetEnabled(true);
  } catch (const std::exception& e) {
    if (ProgressBar) ProgressBar->SetVisible(false);
    ShowRefused(String(), e.what(), 1);
  } catch (...) {
    if (ProgressBar) ProgressBar->SetVisible(false);
    ShowRefused(String(), String(), 1);
  }
}

void TOpenLumerakDialog::ShowRefused(const String& FileType, const String& Reason, Integer FrameCount) {
  ClearPreview();
  ShowTexts(LKDialogRefusedTexts(FileType, LKNotReadableText(Reason), FrameCount));
}

void TOpenLumerakDialog::ShowIOParams(const TIOParamsVals* Params) {
  TLKDialogInfoTexts t;
  if (Params) t = LKDialogInfoTexts(*Params, FFileSize, FFrameCount, MsgLanguage);
  ShowTexts(t);
}

void TOpenLumerakDialog::ShowTexts(const TLKDialogInfoTexts& T) {
  if (!InfoLabel1) return;
  InfoLabel1->SetCaption(T.Info1);
  // A reader's reason can be longer than the dialog is wide: the whole
  // text shows under the mouse.
  InfoLabel1->SetHint(T.Info1);
  InfoLabel1->SetShowHint(!T.Info1.empty());
  InfoLabel2->SetCaption(T.Info2);
  if (PicLabel1) {
    PicLabel1->SetCaption(T.Pic1);
    PicLabel2->SetCaption(T.Pic2);
    PicLabel3->SetCaption(T.Pic3);
  }
}

void TOpenLumerakDialog::SetZoom() {
  if (!ZoomCombo || !LumerakView) return;
  const Integer i = ZoomCombo->GetItemIndex();
  const Integer zoom = i >= 0 && i < Integer(std::size(kZoomItems)) ? kZoomItems[i] : 0;
  if (zoom == 0) {
    LumerakView->SetAutoFit(true);
    LumerakView->Update();
  } else {
    LumerakView->SetAutoFit(false);
    LumerakView->SetZoom(zoom);
  }
}

void TOpenLumerakDialog::DoCheckPreview() {
  if (!PreviewCheck || !LumerakView) return;
  if (PreviewCheck->GetChecked()) {
    ZoomCombo->SetEnabled(true);
    DoSelectionChange();
    return;
  }
  ShowIOParams(nullptr);
  LumerakView->SetBackGround(clWhite);
  LumerakView->Blank();
  LumerakView->SetZoom(100);
  if (LumerakMView) {
    // The strip of frames goes too: stopped, emptied, white and hidden,
    // the blank picture view in its place.
    SetPlayDown(false);
    LumerakMView->SetPlaying(false);
    LumerakMView->Clear();
    LumerakMView->SetBackGround(clWhite);
    LumerakMView->SetVisible(false);
    LumerakView->SetVisible(true);
    PlayButton->SetEnabled(false);
  }
  PreviewButton->SetEnabled(false);
  ZoomCombo->SetEnabled(false);
}

void TOpenLumerakDialog::SetChooserDefaultExt(const String& Patterns) {
  // The first pattern without its "*." ("*.jpg;*.jpeg" gives "jpg").
  String ext = LKFirstPatternExt(Patterns);
  if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
  if (Chooser) Chooser->SetDefaultExt(ext);
}

TResampleFilter TOpenLumerakDialog::GetZoomFilter() const {
  return LumerakView != nullptr ? LumerakView->GetZoomFilter() : FZoomFilter;
}

void TOpenLumerakDialog::SetZoomFilter(TResampleFilter Value) {
  FZoomFilter = Value;
  if (LumerakView) LumerakView->SetZoomFilter(Value);
}

void TOpenLumerakDialog::PreviewClick() {
  const bool strip = LumerakMView != nullptr && LumerakMView->GetVisible();
  if (!LumerakView || (!strip && LumerakView->GetIsEmpty())) return;
  if (strip) {
    // The strip's current frame, at its full size.
    const Integer s = LumerakMView->GetSelectedImage() >= 0 ? LumerakMView->GetSelectedImage() : 0;
    if (s >= LumerakMView->GetImageCount()) return;
    LumerakMView->CopyToLKBitmap(s, LumerakView->GetLKBitmap());
    LumerakView->Update();
  }
  TForm form(nullptr);
  form.SetCaption(GetFileName());
  form.SetBorderStyle(bsSizeToolWin);
  form.SetPosition(poScreenCenter);
  form.SetKeyPreview(true);
  auto* view = new TLumerakView(&form);
  view->SetParent(&form);
  view->SetAlign(alClient);
  view->SetMouseInteract(TLKMouseInteract{miScroll, miZoom});
  view->SetEnableAlphaChannel(true);
  view->SetScrollBars(ssBoth);
  view->SetCenter(true);
  // The pane holds large pictures reduced to its size (or as their embedded
  // thumbnail): the window reads the file again at its own size, and shows
  // the pane's picture only where the file cannot be read so.
  if (strip || FPreviewedPath.empty() || !LoadFullSize(*view->GetLumerakIO(), FPreviewedPath))
    view->Assign(LumerakView);
  // The copy takes the picture; the window keeps the previews' background
  // (the pane's own view shows white behind the pictures it lists).
  view->SetBackgroundStyle(lkgPreviewImageBackgroundStyle);
  view->SetBackGround(lkgPreviewImageBackgroundColor);
  TLKBitmap* bmp = view->GetLKBitmap();
  const Integer pw = bmp ? bmp->GetWidth() : 100, ph = bmp ? bmp->GetHeight() : 100;
  const Integer w = pw <= 100 ? 100 : (pw >= Screen->GetWidth() ? Screen->GetWidth() : pw);
  const Integer h = ph <= 100 ? 100 : (ph >= Screen->GetHeight() ? Screen->GetHeight() : ph);
  form.SetBounds(0, 0, w, h);
  // A picture between the two sizes gets a client area of its own size, so
  // it shows whole, within the screen.
  if (pw > 100 && pw < Screen->GetWidth()) form.SetClientWidth(pw);
  if (ph > 100 && ph < Screen->GetHeight()) form.SetClientHeight(ph);
  if (form.GetWidth() > Screen->GetWidth()) form.SetWidth(Screen->GetWidth());
  if (form.GetHeight() > Screen->GetHeight()) form.SetHeight(Screen->GetHeight());
  form.OnKeyDown = [&form](TObject*, Word& Key, TShiftState) {
    if (Key == VK_ESCAPE) form.SetModalResult(mrCancel);
  };
  form.ShowModal();
  NameTakesKeyboard();
}

bool TOpenLumerakDialog::LoadFullSize(TLumerakIO& Io, const String& Path) {
  TOpenSaveCursorGuard cursor(crHourGlass);
  TIOParamsVals* p = Io.GetIOParams();
  p->JPEG_SCALE = ioJPEG_FULLSIZE;
  p->RAW_HALFSIZE = false;
  p->SetRAW_GetExifThumbnail(false);
  p->SetJPEG_GetExifThumbnail(false);
  Io.SetAutoAdjustDPI(AutoAdjustDPI);
  Io.SetFilteredAdjustDPI(FilteredAdjustDPI);
  Io.SetAborted(false);
  try {
    Io.LoadFromFileAuto(Path);
  } catch (...) {
    return false;
  }
  return !Io.GetAborted() && p->FILETYPE != 0 && Io.GetLKBitmap() != nullptr && !Io.GetLKBitmap()->IsEmpty();
}

void TOpenLumerakDialog::ReducedToPane(TIOParamsVals& Params, bool Thumbnails) const {
  Params.WIDTH = LumerakView->GetWidth();
  Params.HEIGHT = LumerakView->GetHeight();
  Params.JPEG_SCALE = ioJPEG_AUTOCALC;
  Params.RAW_HALFSIZE = true;
  Params.SetRAW_GetExifThumbnail(Thumbnails);
  Params.SetJPEG_GetExifThumbnail(Thumbnails);
}

bool TOpenLumerakDialog::PictureReads(const String& Path, String& Reason) {
  TLumerakIO io;
  TIOParamsVals* p = io.GetIOParams();
  ReducedToPane(*p, false);
  io.SetAborted(false);
  try {
    io.LoadFromFileAuto(Path);
  } catch (const std::exception& e) {
    Reason = e.what();
    return false;
  }
  if (!io.GetAborted() && p->FILETYPE != 0) return true;
  Reason = io.GetAbortReason();
  return false;
}

void TOpenLumerakDialog::NameTakesKeyboard() {
  if (Chooser != nullptr && GetWindow() != nullptr) Chooser->FocusName();
}

// ---------------------------------------------------------------------------
// TSaveLumerakDialog

TSaveLumerakDialog::TSaveLumerakDialog(TComponent* AOwner) : TOpenLumerakDialog(AOwner) {
  // The list a dialog keeps when AutoSetFilter is turned off: the writable
  // formats of the rows as they stand now.
  Filter = BuildStrFilter();
  FTimer = std::make_unique<TTimer>(nullptr);
  FTimer->SetEnabled(false);
  FTimer->SetInterval(100);
  FTimer->SetOnTimer([this](TObject*) { EnableDisableAdvanced(); });
}

TSaveLumerakDialog::~TSaveLumerakDialog() = default;

void TSaveLumerakDialog::SetAttachedLumerakIO(TObject* Value) {
  if (FAttachedComponent != nullptr) FAttachedComponent->RemoveFreeNotification(this);
  FAttached = nullptr;
  FAttachedComponent = nullptr;
  if (auto* io = dynamic_cast<TLumerakIO*>(Value)) {
    FAttached = io;
    MsgLanguage = io->GetMsgLanguage();
  } else if (auto* mio = dynamic_cast<TLumerakMIO*>(Value)) {
    FAttached = mio;
    MsgLanguage = mio->MsgLanguage;
  } else if (dynamic_cast<TLumerakView*>(Value) || dynamic_cast<TLumerakMView*>(Value)) {
    FAttached = Value;
  }
  FAttachedComponent = dynamic_cast<TComponent*>(FAttached);
  if (FAttachedComponent != nullptr) FAttachedComponent->FreeNotification(this);
}

void TSaveLumerakDialog::Notification(TComponent* AComponent, TOperation Operation) {
  TOpenLumerakDialog::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent != nullptr && AComponent == FAttachedComponent) {
    FAttached = nullptr;
    FAttachedComponent = nullptr;
  }
}

TLumerakMIO* TSaveLumerakDialog::AttachedMIO() const {
  if (auto* mio = dynamic_cast<TLumerakMIO*>(FAttached)) return mio;
  if (auto* view = dynamic_cast<TLumerakMView*>(FAttached)) return view->GetLumerakMIO();
  return nullptr;
}

TLumerakIO* TSaveLumerakDialog::AttachedIO() const {
  if (auto* io = dynamic_cast<TLumerakIO*>(FAttached)) return io;
  if (auto* view = dynamic_cast<TLumerakView*>(FAttached)) return view->GetLumerakIO();
  return nullptr;
}

TIOParamsVals* TSaveLumerakDialog::AttachedParams() const {
  // Of several pictures, the first one's parameters stand for all.
  if (TLumerakMIO* mio = AttachedMIO()) return mio->GetParams(0);
  TLumerakIO* io = AttachedIO();
  return io ? io->GetIOParams() : nullptr;
}

bool TSaveLumerakDialog::Execute() {
  FPreviewPresent = ExOptions.Contains(sdShowPreview);
  if (AutoSetFilter) Filter = BuildStrFilter();
  TLumerakMIO* mio = AttachedMIO();
  // Of several pictures, what the dialogs write into every record is kept:
  // the options dialog gives its choices to all of them, while the view's
  // reads go on filling in the pictures' facts.
  TLumerakMIO::TRecordsBackup records;
  if (mio != nullptr) {
    if (mio->GetParamsCount() == 0) return false;  // no pictures to save
    mio->BackupRecords(records);
  } else if (TIOParamsVals* p = AttachedParams()) {
    FBackup.Assign(p);
  }
  const bool ok = DoExecute(true);
  FTimer->SetEnabled(false);
  if (!ok) {
    // Whatever the format-options dialog changed is undone.
    if (mio != nullptr)
      mio->RestoreRecords(records);
    else if (TIOParamsVals* p = AttachedParams())
      p->Assign(&FBackup);
    return false;
  }
  if (LKFileNameExt(FileName).empty()) {
    const std::vector<TLKFilterEntry> entries = LKSplitFilter(Filter);
    if (FilterIndex >= 1 && FilterIndex <= Integer(entries.size()))
      FileName += LKFirstPatternExt(entries[size_t(FilterIndex - 1)].Patterns);
  }
  if (TIOParamsVals* p = AttachedParams()) {
    // A picture saved as PDF is compressed as its kind allows.
    TLumerakIO* io = AttachedIO();
    const bool oneBit = io != nullptr ? io->GetLKBitmap()->GetPixelFormat() == lk1g
                                      : p->BITSPERSAMPLE * p->SAMPLESPERPIXEL == 1;
    LKChoosePDFCompression(FileName, oneBit, *p);
  }
  return true;
}

void TSaveLumerakDialog::WindowBuilt() {
  AdvancedButton->OnClick = [this](TObject*) { DoAdvanced(); };
  AdvancedButton->SetVisible(ExOptions.Contains(sdShowAdvanced));
  PreviewCheck->SetVisible(ExOptions.Contains(sdShowPreview));
  SetLang();
  EnableDisableAdvanced();
}

void TSaveLumerakDialog::WndProc(TLKDialogMessage& Message) {
  if (Message.Msg == dmInitDone) {
    // Advanced follows the name shown from the start, not only from the
    // watch's first tick.
    EnableDisableAdvanced();
    FTimer->SetEnabled(true);
  }
  TOpenLumerakDialog::WndProc(Message);
}

void TSaveLumerakDialog::GetAdvancedType(TPreviewParams& Pages, Integer& FileType) const {
  LKAdvancedType(GetFileName2(), DefaultExt, LivePatterns(), Pages, FileType);
  Pages = LKAvailableOptionPages(Pages);
}

void TSaveLumerakDialog::EnableDisableAdvanced() {
  TPreviewParams pages = 0;
  Integer type = 0;
  GetAdvancedType(pages, type);
  if (auto* io = dynamic_cast<TLumerakIO*>(FAttached)) io->GetIOParams()->FILETYPE = type;
  if (AdvancedButton) AdvancedButton->SetEnabled(pages != 0);
}

void TSaveLumerakDialog::DoAdvanced() {
  TPreviewParams pages = 0;
  Integer type = 0;
  GetAdvancedType(pages, type);
  if (pages == 0) return;
  // Closed by OK or Esc, the options dialog gives the keyboard back to the
  // name, not to this button: Enter then saves, Esc cancels.
  struct TBack {
    TSaveLumerakDialog* Dialog;
    ~TBack() { Dialog->NameTakesKeyboard(); }
  } back{this};
  if (TLumerakMIO* mio = AttachedMIO()) {
    // The options dialog opens on the chosen type's page, as for one
    // picture: record 0 stands for all.
    if (TIOParamsVals* first = mio->GetParams(0)) first->FILETYPE = type;
    mio->DoPreviews(-1, pages);
    return;
  }
  TLumerakIO* io = AttachedIO();
  if (!io) return;
  io->GetIOParams()->FILETYPE = type;
  io->DoPreviews(pages);
}

void TSaveLumerakDialog::SetFileNameExt() {
  if (!Chooser) return;
  const String ext = LKFirstPatternExt(LivePatterns());
  const String name = Chooser->GetFileNameText();
  const String path = Chooser->GetFilePath();
  struct stat st{};
  const bool folder = !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  const String typed = LKNameForType(name, ext, folder);
  if (typed != name) Chooser->SetFileNameText(typed);
}

String TSaveLumerakDialog::OfferedName(const String& Name) const {
  // A suggested name with an extension the chosen type does not write (the
  // camera file's own name, say) takes the type's extension, so that Save
  // writes the format the list of types shows instead of nothing.
  const String ext = LKFileNameExt(Name), first = LKFirstPatternExt(LivePatterns());
  if (ext.empty() || first.empty() || LKPatternsHaveExt(LivePatterns(), ext)) return Name;
  return LKReplaceFileNameExt(Name, first);
}

void TSaveLumerakDialog::DoTypeChange() {
  SetFileNameExt();
  EnableDisableAdvanced();
  TOpenLumerakDialog::DoTypeChange();
}

bool TSaveLumerakDialog::DoCanClose() {
  if (Chooser) {
    // A name that ends in "/" names a folder, not a file: an existing one is
    // opened, and one that does not exist is refused with a word (a default
    // extension added to it would make a hidden file of the extension alone).
    // The name of an existing folder without the "/" opens it too: the
    // chooser has already given it the default extension ("sub.jpg") by the
    // time it asks, so the name box decides, not the chosen file.
    const String typed = Trim(Chooser->GetFileNameText());
    const String folder = Chooser->GetFilePath();
    struct stat st{};
    const bool isFolder = !folder.empty() && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (isFolder || (!typed.empty() && typed.back() == '/')) {
      if (isFolder) {
        Chooser->SetDirectory(folder);
        Chooser->SetFileNameText(String());
      } else {
        Application->MessageBox(folder + "\n" + std::strerror(ENOENT), GetForm() ? GetForm()->GetCaption() : String(),
                                MB_OK | MB_ICONWARNING);
      }
      NameTakesKeyboard();
      return false;
    }
  }
  if (!Options.Contains(ofNoTestFileCreate) && Chooser) {
    // As the system dialog does: make sure the file can be created before
    // the dialog closes, so that the user learns of a folder without write
    // permission while still able to choose another one. The test file is
    // removed again; an existing file is never touched.
    String path = Chooser->GetFilePath();
    if (LKFileNameExt(path).empty()) path += LKFirstPatternExt(LivePatterns());
    struct stat st{};
    int error = 0;
    if (::stat(path.c_str(), &st) == 0) {
      if (::access(path.c_str(), W_OK) != 0) error = errno;
    } else {
      const String probe = FolderOf(path) + "/.velmoran-write-test-" + IntToStr(Int64(::getpid()));
      const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
      if (fd < 0) {
        error = errno;
      } else {
        ::close(fd);
        ::unlink(probe.c_str());
      }
    }
    if (error != 0) {
      Application->MessageBox(path + "\n" + std::strerror(error), GetForm() ? GetForm()->GetCaption() : String(),
                              MB_OK | MB_ICONWARNING);
      NameTakesKeyboard();
      return false;
    }
  }
  return TOpenLumerakDialog::DoCanClose();
}
