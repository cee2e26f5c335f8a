// The thumbnail view: a scrollable control that shows a list of images as a
// grid of equal cells (or one cell at a time while frames are played).
//
// Design
// - Entries (TLKImageInfo) are kept in display order. Their pixels live in
//   a file-backed image list ("ILIST"), their ready-to-draw copies in a
//   second one, the display cache ("ICACHE"): memory stays bounded by the
//   lists' mapped limits, not by the number of entries.
// - An entry is filled from a bitmap handed in, or read later, when its
//   cell is first painted, from a file name, an ID (through an event) or a
//   frame of a multi-frame file ("name::3"). Plain file names are read by
//   the loader's worker threads (views/lkmloader.h); the rest at once.
// - The arithmetic (layout, hit tests, fit, caption truncation) is in
//   views/lkmviewgrid.h; painting in lumerakmview_paint.cpp; selection,
//   mouse and keys in lumerakmview_select.cpp.
// - List operations record the last operation (GetLastOp...) while the
//   bitmap-change callbacks run, so an attached multi-image I/O component
//   (io/lkmio.h) keeps one parameter record per entry in step.
//
// Threads
// - Everything here runs on the main thread. Workers reach the view only
//   through the loader's result queue and the view link's post door: the
//   posted call takes the results on the main thread and stores them.
// - A worker of an attached component that uses the selected entry's lent
//   picture holds that entry and the entry list until its job ends
//   (core/lkhold.h): the list's changes and the public calls on the entry
//   wait there; the paint never waits (it leaves the entry's cell, and any
//   change of the list, for the paint after the job).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/hylkdefs.h"
#include "core/lkhold.h"
#include "core/lkmviewlink.h"
#include "core/lkvirtualimagelist.h"
#include "io/lkfilepages.h"
#include "io/lkparams.h"
#include "platform/dragdrop.h"
#include "platform/graphics.h"
#include "views/lkbackground.h"
#include "views/lkmviewgrid.h"
#include "views/lkview.h"
#include "views/lumerakview.h"

class TLumerakIO;
class TLumerakMIO;
class TLumerakMView;
class TLumerakProc;
class TLKMLoader;
struct TLKMLoadResult;
class TLKTransitionEffects;
class TLumerakVect;
class TPicture;
class TTimer;

/// Where stored images are kept: at full size or reduced to the cell.
enum TLKStoreType : Byte { lktNormal, lktThumb };
enum TLKMTextPos : Byte { lkmtpTop, lkmtpBottom, lkmtpInfo };
enum TLKMMouseInteractItem : Byte { mmiScroll, mmiSelect };
using TLKMMouseInteract = TLKSet<TLKMMouseInteractItem>;
enum TLKMKeyInteractItem : Byte { mkiMoveSelected };
using TLKMKeyInteract = TLKSet<TLKMKeyInteractItem>;
enum TLKMDisplayMode : Byte { mdGrid, mdSingle };
enum TLKSeek : Byte { iskLeft, iskRight, iskUp, iskDown, iskFirst, iskLast, iskPagDown, iskPagUp };
/// Cells flat or with three-dimensional frames.
enum TLKMStyle : Byte { lkmsFlat, lkmsACD };
/// The selected cell framed, or in highlight colours.
enum TLKSStyle : Byte { lkssAround, lkssACD };
enum TLKMultiSelectionOption : Byte { lkmoRegion, lkmoSelectOnMouseUp };
using TLKMultiSelectionOptions = TLKSet<TLKMultiSelectionOption>;

using TLKImageSelectEvent = std::function<void(TObject* Sender, Integer Idx)>;
using TLKImageIDRequestEvent = std::function<void(TObject* Sender, Integer ID, TBitmap*& Bitmap)>;
using TLKImageIDRequestExEvent = std::function<void(TObject* Sender, Integer ID, TLKBitmap*& Bitmap)>;
using TLKMProgressEvent = std::function<void(TObject* Sender, Integer Per, Integer Idx)>;
using TLKWrongImageEvent = std::function<void(TObject* Sender, TLKBitmap* OutBitmap, Integer Idx, bool& Handled)>;
using TLKImageDrawEvent = std::function<void(TObject* Sender, Integer Idx, Integer Left, Integer Top, TCanvas* Canvas)>;
/// Called before a cell's image is drawn with ThumbRect = (0, 0, cell width,
/// cell height); the image, captions and frames then go into the part of
/// the cell the handler leaves in ThumbRect (no selection frame is drawn).
using TLKImageDrawEventEx =
    std::function<void(TObject* Sender, Integer Idx, Integer Left, Integer Top, TBitmap* Dest, TRect& ThumbRect)>;
using TLKViewChangeEvent = std::function<void(TObject* Sender, Integer Change)>;
using TLKLumerakMViewSortCompare = std::function<Integer(Integer Idx1, Integer Idx2)>;

/// One caption of a cell.
class TLKMText : public TObject {
 public:
  /// A caption of a thumbnail view takes a copy of the view's font and its
  /// background as they are now.
  TLKMText(TComponent* Owner, TLKMTextPos Position);
  /// A caption with the given background whose font is a copy of Font (the
  /// view's as it was when the entry was made).
  TLKMText(TComponent* Owner, TLKMTextPos Position, TColor Background, std::shared_ptr<const TFont> Font);
  ~TLKMText() override;
  const String& GetCaption() const { return FCaption; }
  /// Stores the text; in a thumbnail view a top or bottom caption first
  /// raises the view's gap to hold it (never lowers it).
  void SetCaption(const String& Text);
  /// The caption's own font to change, made when first asked for from the
  /// font it was created with; until then it draws with that one.
  TFont* GetFont() const;
  /// The font the caption is measured and drawn with.
  const TFont* GetDrawFont() const;
  // The look setters repaint the owning view when the value changed.
  TColor GetBackground() const { return FBackground; }
  void SetBackground(TColor Value);
  TBrushStyle GetBackgroundStyle() const { return FBackgroundStyle; }
  void SetBackgroundStyle(TBrushStyle Value);
  TLKMTextPos GetPosition() const { return FPosition; }
  TLKMTruncSide GetTruncSide() const { return FTruncSide; }
  void SetTruncSide(TLKMTruncSide Value);

 private:
  template <class T>
  void SetLook(T& Field, T Value);
  String FCaption;
  mutable std::unique_ptr<TFont> FFont;
  /// The font it was created with (shared with the entries made under the
  /// same view font); nil outside a thumbnail view.
  std::shared_ptr<const TFont> FBaseFont;
  TColor FBackground = clBtnFace;
  TBrushStyle FBackgroundStyle = bsSolid;
  TComponent* FOwner;
  TLKMTextPos FPosition;
  TLKMTruncSide FTruncSide = lkmtsRight;
};

/// One entry of the view.
struct TLKImageInfo {
  TLumerakMView* Owner = nullptr;
  TLKVirtualImageInfo* Stored = nullptr;
  TLKVirtualImageInfo* DisplayCopy = nullptr;
  Integer X = 0, Y = 0, Row = 0, Column = 0;
  TColor BackColor = clBtnFace;
  bool HasFileName = false;
  String FileName;
  Integer ID = -1;
  Integer Delay = 0;
  /// Made when first asked for (GetImageTopText...): nil means empty.
  std::unique_ptr<TLKMText> TopText, BottomText, InfoText;
  /// The view's font and background when the entry was inserted: its
  /// captions are made with them, whenever they are first asked for.
  std::shared_ptr<const TFont> CaptionFont;
  TColor CaptionBackground = clBtnFace;
  TRect ImageRect{};
  /// Stable identity for the loader (indexes move with list operations).
  Int64 Key = 0;
  /// Held by a worker of an attached component that reads into or writes
  /// from the entry's lent picture (core/lkhold.h): the view's calls that
  /// read or write the entry from another thread wait here until its job
  /// ends; a paint never waits, it leaves the entry's picture for later.
  TLKHeld Held;
};

/// The view's entries in display order. A worker holding an entry holds
/// the list too (core/lkhold.h): its changes (insert, delete, move, swap,
/// clear) wait, from another thread, until the job ends, so that no entry a
/// worker uses goes and no index the program read before the job's end is
/// taken for another entry. Reading the list waits for nothing: a paint
/// walks it while one entry loads, and reads of a held entry wait at the
/// entry.
class TLKMEntryList {
 public:
  using Item = std::unique_ptr<TLKImageInfo>;
  std::size_t size() const { return FItems.size(); }
  bool empty() const { return FItems.empty(); }
  const Item& operator[](std::size_t i) const { return FItems[i]; }
  const Item& at(std::size_t i) const { return FItems.at(i); }
  const Item& back() const { return FItems.back(); }
  std::vector<Item>::const_iterator begin() const { return FItems.begin(); }
  std::vector<Item>::const_iterator end() const { return FItems.end(); }
  /// Waits, from another thread than a holder's, until no worker holds the
  /// list: a change reads its indexes after this.
  void Enter() const { FHeld.Enter(); }
  void Insert(std::size_t At, Item E) { FHeld.Enter(), FItems.insert(FItems.begin() + static_cast<std::ptrdiff_t>(At), std::move(E)); }
  void PushBack(Item E) { FHeld.Enter(), FItems.push_back(std::move(E)); }
  /// Takes entry At out of the list.
  Item Take(std::size_t At) {
    FHeld.Enter();
    Item e = std::move(FItems.at(At));
    FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(At));
    return e;
  }
  void Swap(std::size_t A, std::size_t B) { FHeld.Enter(), std::swap(FItems.at(A), FItems.at(B)); }
  void clear() { FHeld.Enter(), FItems.clear(); }
  const TLKHeld& Held() const { return FHeld; }

 private:
  std::vector<Item> FItems;
  TLKHeld FHeld;
};

/// The thumbnail view (see the top of the file).
class TLumerakMView : public TLKView, public TLKMViewLink {
 public:
  TLKViewLink& GetViewLink() override { return *this; }
  explicit TLumerakMView(TComponent* AOwner = nullptr);
  ~TLumerakMView() override;

  // ---- life and updates
  void Clear();
  /// Lays out, sets the scroll bars and repaints, dropping the display copies.
  void Update() override { UpdateEx(true); }
  void UpdateEx(bool ClearCache);
  void UpdateCoords();
  void UpdateImage(Integer Idx);
  void CallBitmapChangeEvents() override;
  /// The multi-image I/O component, created and attached on first request.
  TLumerakMIO* GetLumerakMIO();
  /// The processing component, created and attached on first request; it
  /// works on the selected image.
  TLumerakProc* GetLumerakProc();
  void SetOnProgress(TLKProgressEvent Value) override;
  void SetOnFinishWork(TNotifyEvent Value) override;

  // ---- list operations
  void InsertImage(Integer Idx);
  void InsertImageEx(Integer Idx) override;
  Integer AppendImage();
  Integer AppendImage2(Integer Width, Integer Height, TLKPixelFormat PixelFormat);
  void DeleteImage(Integer Idx);
  bool DeleteImageNU(Integer Idx) override;
  void DeleteSelectedImages();
  void MoveImage(Integer Idx, Integer Destination);
  void SwapImages(Integer Idx1, Integer Idx2);
  void Sort(const TLKLumerakMViewSortCompare& Compare);
  Integer GetImageCount() const override { return static_cast<Integer>(FEntries.size()); }
  /// Last list operation (0 none, 1 insert, 2 delete, 3 move, 4 swap) and
  /// its indexes; meaningful while the bitmap-change callbacks run.
  Integer GetLastOp() const override { return FLastOp; }
  Integer GetLastOpIdx() const override { return FLastOpIdx; }
  Integer GetLastOpP1() const override { return FLastOpP1; }

  // ---- images
  void SetLKBitmap(Integer Idx, TLKBitmap* Bitmap);
  void SetLKBitmapEx(Integer Idx, TLKBitmap* Bitmap) override;
  bool ShareImage(Integer Idx, Integer From) override;
  void SetImage(Integer Idx, TBitmap* Bitmap);
  void SetImageEx(Integer Idx, TBitmap* Bitmap);
  /// Stores the part (X1, Y1)-(X2, Y2) of Bitmap, corners included and
  /// limited to the bitmap, unreduced; nothing for an index out of range.
  void SetImageRect(Integer Idx, TBitmap* Bitmap, Integer X1, Integer Y1, Integer X2, Integer Y2);
  bool SetImageFromFile(Integer Idx, const String& FileName) override;
  bool SetImageFromStream(Integer Idx, TStream* Stream);
  /// The stored image as a lent bitmap (read first when needed); give it
  /// back with ReleaseBitmap (by the entry's index at that time). It stays
  /// valid until then whatever is done meanwhile to other entries or to
  /// the view (scrolling, repainting, releasing far images, reads finishing
  /// on workers, selecting, sorting); only a new picture for its own entry
  /// or the entry's deletion ends it, as nothing could give it back then.
  TLKBitmap* GetTLKBitmap(Integer Idx);
  void ReleaseBitmap(Integer Idx);
  /// The same lent bitmap as a class-library bitmap sharing its pixels
  /// (nil when the entry has no image); changes are kept by ReleaseBitmap.
  /// A format a class-library bitmap cannot hold or keep (CMYK, 48-bit, Lab,
  /// 16-bit grey) raises and leaves nothing lent. An index out of range
  /// raises.
  TBitmap* GetBitmap(Integer Idx);
  void CopyToLKBitmap(Integer Idx, TLKBitmap* Bitmap) override;
  /// The selected image's bitmap, lent by the view (nil without a
  /// selection); changes to it reach the stored image when it is given
  /// back. It stays valid while its entry stays selected, until that
  /// entry's picture changes (a new picture, a reload, the entry's
  /// deletion) or the selection moves to another entry; what happens to
  /// other entries (deleting, moving or swapping them, sorting that leaves
  /// it selected, scrolling, repainting) leaves it alone. After another
  /// entry has come under the selected index (SwapImages), the next call
  /// gives back this one and lends that entry's.
  TLKBitmap* GetLKBitmap() override;
  /// GetLKBitmap's bitmap in its own class-library form (drawing on it
  /// changes the entry as GetLKBitmap's changes do), valid as long as it;
  /// nil when there is none or its pixel format has no class-library form
  /// that keeps it (CMYK, 48-bit, Lab, float, 16-bit grey). Never raises.
  TBitmap* GetFBitmap() override;
  TLKBitmap* GetAlphaChannel() override { return nullptr; }
  bool GetHasAlphaChannel() override { return false; }
  void RemoveAlphaChannel(bool) override {}
  void PrepareSpaceFor(Integer Width, Integer Height, Integer Count, Integer BitCount) override;
  bool GetStoredPictureBox(Integer& Width, Integer& Height) const override;
  Integer GetImageWidth(Integer Idx);
  Integer GetImageHeight(Integer Idx);
  Integer GetImageOriginalWidth(Integer Idx);
  Integer GetImageOriginalHeight(Integer Idx);
  void SetImageOriginalWidth(Integer Idx, Integer Value) override;
  void SetImageOriginalHeight(Integer Idx, Integer Value) override;
  Integer GetImageBitCount(Integer Idx);
  bool HasStoredImage(Integer Idx) const;
  bool HasDisplayCopy(Integer Idx) const;

  // ---- entry fields
  String GetImageFileName(Integer Idx) const;
  void SetImageFileName(Integer Idx, const String& Name);
  Integer GetImageID(Integer Idx) const;
  void SetImageID(Integer Idx, Integer ID);
  TColor GetImageBackground(Integer Idx) const;
  void SetImageBackground(Integer Idx, TColor Value) override;
  Integer GetImageDelayTime(Integer Idx) const override;
  void SetImageDelayTime(Integer Idx, Integer Value) override;
  void SetWrongImage(Integer Idx, const String& Why) override;
  Integer GetImageX(Integer Idx) const;
  Integer GetImageY(Integer Idx) const;
  Integer GetImageRow(Integer Idx) const;
  Integer GetImageCol(Integer Idx) const;
  TLKMText* GetImageTopText(Integer Idx) const;
  TLKMText* GetImageBottomText(Integer Idx) const;
  TLKMText* GetImageInfoText(Integer Idx) const;
  TRect GetImageRect(Integer Idx) const;

  // ---- layout and scrolling
  TLKMGridParams GetGridParams();
  TSize GetExtent() const { return FExtent; }
  Integer ImageAtPos(Integer X, Integer Y);
  Integer ImageAtGridPos(Integer Row, Integer Col);
  Integer InsertingPoint(Integer X, Integer Y);
  /// 0 not visible, 1 partly, 2 wholly visible in the client area.
  Integer GetImageVisibility(Integer Idx);
  bool IsVisible(Integer Idx);
  Integer GetViewX() const { return FViewX; }
  Integer GetViewY() const { return FViewY; }
  void SetViewX(Integer V);
  void SetViewY(Integer V);
  void SetViewXY(Integer X, Integer Y);
  void GetMaxViewXY(Integer& X, Integer& Y);
  Integer GetMaximumViewX();
  Integer GetMaximumViewY();
  virtual void ViewChange(Integer Change);

  // ---- filling
  /// Appends an entry per picture file of Directory (sorted by name), at
  /// most Limit (negative: no limit); pictures are read when shown.
  void FillFromDirectory(const String& Directory, Integer Limit = -1);
  /// Replaces the entries by the frames of FileName ("name::i"), read when
  /// shown. A file that yields no frame gets one entry, whose read fails and
  /// shows the placeholder; a name of no file gets none.
  void LoadFromFileOnDemand(const String& FileName);
  /// Appends Source's picture, the in-between pictures of a morph from
  /// Source to Target and Target's picture. The objects of the two vector
  /// views mark corresponding features, pairwise in object order (each
  /// object's rectangle read as a line from its top-left to its
  /// bottom-right corner). Steps - 1 pictures lie between the two. Nothing
  /// unless both views hold objects, the same number, and both pictures are
  /// lk24RGB.
  void CreateMorphingSequence(TLumerakVect* Source, TLumerakVect* Target, Integer Steps);

  // ---- loading (see lumerakmview_load.cpp)
  /// Reads entry Idx's picture now, on the caller's thread, through the
  /// view's own reader or the reader of its file's frames; false when the
  /// read failed (the placeholder is stored). Called on the main thread
  /// while such a read of that thread is under way (its progress repainted
  /// the view), it reads nothing and the view paints again once that read
  /// has ended: the readers and the file's pages serve one read at a time.
  bool ObtainImageNow(Integer Idx);
  bool ObtainImageThreaded(Integer Idx);
  virtual void DoWrongImage(TLKBitmap* Bitmap, Integer Idx);
  virtual void ClearThreadsAndRequests();
  /// The finish event of every loader read; runs on the reader's thread.
  /// It only asks the view's thread to store the finished reads (a worker
  /// never touches the view's lists or widgets; the stored cells repaint
  /// there). The loader stops calling it once the view is being destroyed.
  void ThreadFinish(TObject* Sender);
  Integer GetJobsRunning() const;
  Integer GetJobsWaiting() const;
  bool IsLookAhead(Integer Idx) const;
  bool IsOnDemand(const TLKImageInfo& Info) const;
  /// The reader of the file part of an on-demand name ("file::frame"),
  /// created and kept by the view on first use; Frame gets the number after
  /// the last "::" (0 when it is none).
  TLumerakIO* GetOnDemandIO(const String& Name, Integer& Frame);
  /// Reads frame Frame of the reader's file (its FILENAME) into the
  /// reader's bitmap: a page of a file of pages by its image index (through
  /// the file's pages kept open by the view, TLKFilePages, where its format
  /// has a page source, so frames read one after another cost what each
  /// holds), a frame
  /// of a video (or of a file no format reads, which may play as one)
  /// through the video file the reader keeps open. Delay gets the frame's
  /// display time in milliseconds (0 for pages of formats without one).
  /// The reader's abort flag tells a failure.
  void LoadMultiOnDemand(TLumerakIO* Reader, Integer Frame, Integer& Delay);
  /// Frees every on-demand reader and lets go of the files they kept open.
  void ClearOnDemandIOList();
  Integer GetOnDemandIOCount() const { return static_cast<Integer>(FOnDemandReaders.size()); }
  void ReloadImage(Integer Idx);
  void ClearImageCache(Integer Idx);
  void ClearCache();
  /// Stores the loader's finished reads (main thread). Returns how many.
  Integer TakeLoadedImages();
  /// Stores the finished reads of visible cells, and of the others as many
  /// as fit in BudgetMs; the rest wait for the next call, which is posted.
  /// Returns how many were stored.
  Integer TakeDueImages(Integer BudgetMs = 4);
  /// Finished reads not stored yet.
  Integer GetResultsWaiting() const;
  /// Waits until the loader is idle and stores its results (tests, tools).
  bool WaitLoaded(Integer TimeoutMs);
  TLKMLoader* GetLoader() const { return FLoader.get(); }
  /// Finished reads that may wait to be stored before the loader starts no
  /// more (so a slow store holds a bounded number of pictures): 4 per
  /// reader, and for cells stored as thumbnails as many as 16 MiB hold.
  Integer LoadResultsLimit() const;
  /// Drops stored images of on-demand entries far from First..Last.
  void ReleaseFarImages(Integer First, Integer Last);

  // ---- painting and playing (lumerakmview_paint.cpp)
  virtual void PaintTo(TBitmap* Bitmap);
  void DrawImage(TBitmap* Bitmap, TLKImageInfo& Info, Integer Idx, bool Selected);
  void SetPresetThumbnailFrame(Integer PresetIndex, TColor UnselectedColor, TColor SelectedColor);
  bool GetPlaying() const { return FPlaying; }
  void SetPlaying(bool Value);
  void PlayFrame();
  Integer GetVisibleFrame() const { return FCurrentFrame; }
  void SetVisibleFrame(Integer Idx);
  void CenterFrame();
  /// The period the play timer runs with (0 when stopped).
  Cardinal GetPlayInterval() const;
  TTimer* GetPlayTimer() const { return FPlayTimer; }
  bool GetAllDisplayed() const { return FAllDisplayed; }
  /// SetVisibleFrame animates the change with TransitionEffect (lkttNone:
  /// none) over TransitionDuration milliseconds.
  TLKTransitionType TransitionEffect = lkttNone;
  Integer TransitionDuration = 1000;
  bool GetTransitionRunning() const;
  TLKTransitionEffects* GetTransitionEngine() const { return FTransition.get(); }

  // ---- selection, mouse and keys (lumerakmview_select.cpp)
  Integer GetSelectedImage() const override { return FSelected; }
  void SetSelectedItem(Integer Idx) override;
  void SetSelectedItemNU(Integer Idx);
  void Deselect();
  void DeselectNU();
  void UnSelectImage(Integer Idx);
  void SelectAll();
  void BeginSelectImages();
  void EndSelectImages();
  bool IsSelected(Integer Idx) const;
  Integer MultiSelectedImages(Integer I) const;
  // The list counts only with the multiple selection on: a list left from
  // before it was switched off selects nothing.
  Integer MultiSelectedImagesCount() const { return EnableMultiSelect ? static_cast<Integer>(FMultiSel.size()) : 0; }
  void MultiSelectSortList();
  void SelectAtPos(Integer X, Integer Y, TShiftState Shift);
  void SelectSeek(TLKSeek Seek);
  void CenterSelected();
  virtual void DoImageSelect(Integer Idx);
  virtual void DoImageDeselect(Integer Idx);
  /// Starts dragging the selected entries' file names out of the view:
  /// at once (Immediate), or once the held pointer has moved Threshold
  /// pixels from the press (negative: the system's distance). Returns
  /// whether a drag began; nothing begins without named entries selected.
  bool LKBeginDrag(bool Immediate, Integer Threshold = -1);
  /// Ends the drag (or one waiting for the pointer to move).
  void LKEndDrag();
  bool GetDragging() const { return FDragging; }
  /// dmAutomatic: pressing the left button on an image and moving beyond
  /// the system's drag distance drags the selection (LKBeginDrag).
  TDragMode DragMode = dmManual;

  // ---- settings
  TLKStoreType StoreType = lktNormal;
  Integer GetThumbWidth() const { return FThumbWidth; }
  Integer GetThumbHeight() const { return FThumbHeight; }
  void SetThumbWidth(Integer V);
  void SetThumbHeight(Integer V);
  Integer GetHorizBorder() const { return FHorizBorder; }
  Integer GetVertBorder() const { return FVertBorder; }
  void SetHorizBorder(Integer V) { FHorizBorder = V; UpdateEx(false); }
  void SetVertBorder(Integer V) { FVertBorder = V; UpdateEx(false); }
  Integer GetUpperGap() const { return FUpperGap; }
  Integer GetBottomGap() const { return FBottomGap; }
  void SetUpperGap(Integer V) { FUpperGap = FUserUpperGap = V; UpdateEx(false); }
  void SetBottomGap(Integer V) { FBottomGap = FUserBottomGap = V; UpdateEx(false); }
  /// Caption gaps raised by captions (written directly, no update).
  void RaiseGaps(Integer Upper, Integer Bottom);
  Integer GetGridWidth() const { return FGridWidth; }
  void SetGridWidth(Integer V) { FGridWidth = V; UpdateEx(false); }
  TLKMDisplayMode GetDisplayMode() const { return FDisplayMode; }
  void SetDisplayMode(TLKMDisplayMode V);
  TScrollStyle GetScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle V);
  bool GetFlatScrollBars() const { return FFlatScrollBars; }
  /// Flat bars: plain thumb and arrows without raised edges. Turning them on
  /// hides both bars until the next Update shows what is needed.
  void SetFlatScrollBars(bool V);
  /// Picture drawn over the view background (copied; empty: none).
  TPicture* GetWallPaper() const { return FWallPaper.get(); }
  void SetWallPaper(TPicture* Value);
  void SetWallPaperStyle(TLKWallPaperStyle Value);
  Integer GetImageCacheSize() const override { return FImageCacheSize; }
  void SetImageCacheSize(Integer V);
  Integer GetThreadPoolSize() const { return FThreadPoolSize; }
  void SetThreadPoolSize(Integer V);
  bool GetEnableImageCaching() const { return FEnableImageCaching; }
  void SetEnableImageCaching(bool V);
  void SetBackGround(TColor Color) override;
  bool VisibleSelection = true;
  TLKMMouseInteract MouseInteract{mmiSelect};
  TLKMKeyInteract KeyInteract{mkiMoveSelected};
  Integer SelectionWidth = 3;
  Integer SelectionWidthNoFocus = 1;
  TColor SelectionColor = clRed;
  bool RemoveCorrupted = false;
  bool DrawImageBackground = false;
  TLKMStyle Style = lkmsACD;
  TLKSStyle SelectionStyle = lkssAround;
  TColor ThumbnailsBackground = clBtnFace;
  bool EnableMultiSelect = false;
  TLKMultiSelectionOptions MultiSelectionOptions;
  Integer ThumbnailsBorderWidth = 0;
  TColor ThumbnailsBorderColor = clBtnFace;
  bool ThumbnailsInternalBorder = false;
  TColor ThumbnailsInternalBorderColor = clBlack;
  TLKWallPaperStyle WallPaperStyle = lkwoNormal;
  bool EnableAlphaChannel = true;
  TLKBackgroundStyle BackgroundStyle = lkbsSolid;
  TLKBackgroundStyle ThumbnailsBackgroundStyle = lkbsSolid;
  bool ScrollBarsAlwaysVisible = false;
  bool EnableResamplingOnMinor = true;
  bool FillThumbnail = true;
  bool ShowText = true;
  Integer ChessboardSize = 16;
  TBrushStyle ChessboardBrushStyle = bsSolid;
  void SetChessboardStyle(Integer Size, TBrushStyle BrushStyle) {
    ChessboardSize = Size;
    ChessboardBrushStyle = BrushStyle;
  }
  TColor GradientEndColor = clBlue;
  TResampleFilter StoreResampleFilter = rfFastLinear;
  TResampleFilter DisplayResampleFilter = rfNone;
  Integer RoundRadiusDivisor = 0;
  bool SoftShadowEnabled = false;
  double SoftShadowRadius = 3.0;
  Integer SoftShadowOffsetX = 3, SoftShadowOffsetY = 3;
  Integer LookAhead = 0;
  Integer OnDemandKeepRange = 15;
  bool PlayLoop = true;
  bool AdjustOrientation = false;
  bool LoadExifThumbnails = true;
  TLKScrollBarParams HScrollBarParams, VScrollBarParams;

  // Setters of the look: each stores and, when the value changed, lays out
  // and repaints with fresh display copies (assigning a field directly
  // shows only after the next Update).
  void SetVisibleSelection(bool V) { SetLook(VisibleSelection, V); }
  void SetSelectionWidth(Integer V) { SetLook(SelectionWidth, V); }
  void SetSelectionWidthNoFocus(Integer V) { SetLook(SelectionWidthNoFocus, V); }
  void SetSelectionColor(TColor V) { SetLook(SelectionColor, V); }
  void SetRemoveCorrupted(bool V) { SetLook(RemoveCorrupted, V); }
  void SetDrawImageBackground(bool V) { SetLook(DrawImageBackground, V); }
  void SetStyle(TLKMStyle V) { SetLook(Style, V); }
  void SetSelectionStyle(TLKSStyle V) { SetLook(SelectionStyle, V); }
  void SetThumbnailsBackground(TColor V) { SetLook(ThumbnailsBackground, V); }
  void SetEnableMultiSelect(bool V) {
    if (!V) FMultiSel.clear();
    SetLook(EnableMultiSelect, V);
  }
  void SetThumbnailsBorderWidth(Integer V) { SetLook(ThumbnailsBorderWidth, V); }
  void SetThumbnailsBorderColor(TColor V) { SetLook(ThumbnailsBorderColor, V); }
  void SetThumbnailsInternalBorder(bool V) { SetLook(ThumbnailsInternalBorder, V); }
  void SetThumbnailsInternalBorderColor(TColor V) { SetLook(ThumbnailsInternalBorderColor, V); }
  void SetEnableAlphaChannel(bool V) { SetLook(EnableAlphaChannel, V); }
  void SetBackgroundStyle(TLKBackgroundStyle V) { SetLook(BackgroundStyle, V); }
  void SetThumbnailsBackgroundStyle(TLKBackgroundStyle V) { SetLook(ThumbnailsBackgroundStyle, V); }
  void SetScrollBarsAlwaysVisible(bool V) { SetLook(ScrollBarsAlwaysVisible, V); }
  void SetEnableResamplingOnMinor(bool V) { SetLook(EnableResamplingOnMinor, V); }
  void SetFillThumbnail(bool V) { SetLook(FillThumbnail, V); }
  void SetShowText(bool V) { SetLook(ShowText, V); }
  void SetGradientEndColor(TColor V) { SetLook(GradientEndColor, V); }
  void SetDisplayResampleFilter(TResampleFilter V) { SetLook(DisplayResampleFilter, V); }
  void SetRoundRadiusDivisor(Integer V) { SetLook(RoundRadiusDivisor, V); }
  void SetSoftShadow(bool Enabled, double Radius, Integer OffsetX, Integer OffsetY);

  /// Font of new captions.
  TFont* GetFont() const { return FFont.get(); }

  // ---- events
  TLKViewChangeEvent OnViewChange;
  /// Asked for the image of an entry with an ID; the handler keeps the
  /// bitmap it returns (nil stores nothing). Asked before OnImageIDRequestEx.
  TLKImageIDRequestEvent OnImageIDRequest;
  TLKImageIDRequestExEvent OnImageIDRequestEx;
  TLKImageDrawEvent OnBeforeImageDraw;
  TLKImageDrawEventEx OnBeforeImageDrawEx;
  TLKImageDrawEvent OnImageDraw;
  TLKImageSelectEvent OnImageSelect;
  TLKImageSelectEvent OnImageDeselect;
  TLKProgressEvent OnIOProgress;
  TLKMProgressEvent OnDrawProgress;
  TLKWrongImageEvent OnWrongImage;
  TNotifyEvent OnAllDisplayed;

  /// The user-action flag: selection and view-change events fire only
  /// while a mouse or key handler runs (tests set it to act as the user).
  bool GetUserAction() const { return FUserAction; }
  void SetUserAction(bool V) { FUserAction = V; }

 protected:
  void Paint() override;
  void WndProc(TMessage& Message) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  /// Draws the cell put off while an attached component's worker used the
  /// selected entry's picture.
  void PartnersIdle() override;

 private:
  friend class TLKMText;
  // The links' holds and waits (core/lkviewlink.h, core/lkmviewlink.h): a
  // component's worker on the selection's lent picture holds its entry and
  // the list; the multi-image component waits at them for its records.
  void TakeEntryHolds(TLKHoldJob& Job, const TLKBitmap* Picture) override;
  void WaitForEntry(Integer Idx) const override { HeldEntry(Idx); }
  void WaitForEntryList() const override { FEntries.Enter(); }
  template <class T>
  void SetLook(T& Field, T Value) {
    if (Field == Value) return;
    Field = Value;
    Update();
  }
  TLKImageInfo* Entry(Integer Idx) const;
  /// Entry Idx once no worker of another thread holds it (nil out of
  /// range): the public reads and writes of an entry go through it; the
  /// paint, which never waits, does not.
  TLKImageInfo* HeldEntry(Integer Idx) const;
  /// Waits, before a change of the list, until no worker holds it.
  void EnterList();
  /// Whether E's cell shows in the control.
  bool CellVisible(const TLKImageInfo& E);
  /// DrawImage without its wait: the paint's.
  void DrawCell(TBitmap* Bitmap, TLKImageInfo& Info, Integer Idx, bool Selected);
  TLKMText* Caption(Integer Idx, TLKMTextPos Position) const;
  void StoreLoaded(Integer Idx, TLKBitmap* Bitmap, const TIOParamsVals* Params, TColor Back, Integer OrigW,
                   Integer OrigH, bool AlreadyReduced);
  void DropDisplayCopy(TLKImageInfo& E);
  void DropStored(TLKImageInfo& E);
  /// Gives E a picture of its own when it shares one (before it is written).
  void OwnStored(TLKImageInfo& E);
  void FreeEntry(TLKImageInfo* E);
  void StopPlaying();
  void SetupScrollBars(Integer MaxX, Integer MaxY);
  bool ReadOwn(Integer Idx, const std::function<void(TLumerakIO&)>& Read);
  class TReadingNow;
  // GetOnDemandIO and LoadMultiOnDemand without their waits: the paint's.
  TLumerakIO* OnDemandIO(const String& Name, Integer& Frame);
  void LoadOnDemand(TLumerakIO* Reader, Integer Frame, Integer& Delay);
  void ReadOnDemandFrame(TLKImageInfo& E, TLKBitmap* Bitmap, TLumerakIO*& Reader, bool& Failed);
  // LoadMultiOnDemand through the file's kept pages; false (nothing read)
  // when its format has no page source.
  bool LoadKeptPage(TLumerakIO* Reader, const String& File, Integer Frame, Integer& Delay);
  Integer IndexOfKey(Int64 Key) const;
  void MakeLoadRequest(TLKImageInfo& E);
  void DoScrollMessage(bool Horz, Word Code, Integer Pos);
  /// Gives back the selected entry's lent bitmap (after the attached
  /// components' workers have finished with it); true when there was one.
  bool ApplyToSelection(Integer Idx);
  // The selected image's lent bitmap (GetLKBitmap) and what it was lent
  // for.
  struct TSelectedLoan {
    TLKBitmap* Bitmap = nullptr;
    TLKVirtualImageInfo* Stored = nullptr;
    TLKImageInfo* Entry = nullptr;
  };
  // Gives the selected image's lent bitmap back through the image it was
  // lent for, with its changes when CopyBack.
  void GiveBackSelected(bool CopyBack);
  // Takes the loan out while a list operation deselects and selects again
  // (nothing when it is E's, which goes), and puts it back when its entry
  // is selected again (else gives it back).
  TSelectedLoan TakeSelectedLoan(const TLKImageInfo* Going = nullptr);
  void KeepSelectedLoan(TSelectedLoan Loan);
  void RebuildDragRange();
  void RequestLookAhead(Integer Last);
  TSize TextSize(const TFont* Font, const String& Text);
  /// A copy of the view's font as it is now, shared until the font changes.
  std::shared_ptr<const TFont> CaptionFontNow() const;
  mutable std::shared_ptr<const TFont> FCaptionFont;
  mutable Cardinal FCaptionFontGeneration = 0;

  TLKMEntryList FEntries;
  std::vector<TLKMCell> FCells;
  std::unique_ptr<TLKVirtualImageList> FImageList;
  /// Stored pictures several entries show: the number of entries beyond the
  /// first.
  std::unordered_map<const TLKVirtualImageInfo*, Integer> FShared;
  std::unique_ptr<TLKVirtualImageList> FDisplayCache;
  std::unique_ptr<TLumerakIO> FOwnIO;
  std::vector<std::unique_ptr<TLumerakIO>> FOnDemandReaders;
  // The files of pages the on-demand frames come from, kept open between
  // reads with what reading their pages found so far.
  std::vector<std::unique_ptr<TLKFilePages>> FOnDemandPages;
  std::unique_ptr<TLKMLoader> FLoader;
  std::shared_ptr<TLKViewPost> FPost;
  // Finished reads taken from the loader and not stored yet (oldest first),
  // and whether a call to store them is already posted.
  std::vector<TLKMLoadResult> FDeferred;
  std::atomic<bool> FTakePosted{false};
  void PostTake();
  Integer StoreResult(TLKMLoadResult& R, Integer Idx);
  std::shared_ptr<bool> FAlive;
  std::unique_ptr<TLumerakMIO> FMIO;
  std::unique_ptr<TLumerakProc> FProc;
  std::unique_ptr<TBitmap> FBackBuffer;
  std::unique_ptr<TBitmap> FMeasure;
  std::unique_ptr<TFont> FFont;
  std::unique_ptr<TLKBitmap> FPresetFrame, FPresetFrameSelected;
  std::unique_ptr<TLKBitmap> FPlaceholder;  // the "?" cell of unreadable files
  std::unique_ptr<TPicture> FWallPaper;
  std::unique_ptr<TLKTransitionEffects> FTransition;
  bool FFlatScrollBars = false;
  TRect FPresetInner{};
  TTimer* FPlayTimer = nullptr;
  TSize FExtent{0, 0};
  Integer FViewX = 0, FViewY = 0;
  double FHScale = 1.0, FVScale = 1.0;
  bool FUpdating = false;
  bool FDestroying = false;
  Integer FLastOp = 0, FLastOpIdx = 0, FLastOpP1 = 0;
  TLKBitmap* FSelectedBitmap = nullptr;
  TLKVirtualImageInfo* FSelectedStored = nullptr;  // what FSelectedBitmap was lent for
  TLKImageInfo* FSelectedEntry = nullptr;
  Int64 FNextKey = 1;
  std::vector<Integer> FLookAheadList;
  Integer FThumbWidth = 100, FThumbHeight = 100;
  Integer FHorizBorder = 4, FVertBorder = 4;
  Integer FUpperGap = 0, FBottomGap = 0, FUserUpperGap = 0, FUserBottomGap = 0;
  Integer FGridWidth = 0;
  TLKMDisplayMode FDisplayMode = mdGrid;
  TScrollStyle FScrollBars = ssBoth;
  Integer FImageCacheSize = 10;
  Integer FThreadPoolSize = 5;
  bool FEnableImageCaching = true;
  bool FAllDisplayed = false;
  // A paint left out the selected entry's picture while a worker used it.
  bool FRepaintOwed = false;
  // ObtainImageNow reads now on the main thread, and a cell was left while
  // it did.
  bool FReadingNow = false;
  bool FReadOwed = false;
  // Playing.
  bool FPlaying = false;
  Integer FCurrentFrame = 0;
  bool FPlayGuard = false;
  // The frame the last play tick showed (-1 before the first one).
  Integer FPlayShown = -1;
  void RunFrameTransition(Integer Idx);
  TLKMDisplayMode FSavedDisplayMode = mdGrid;
  Integer FSavedSelected = -1;
  // Selection.
  Integer FSelected = -1;
  std::vector<Integer> FMultiSel;
  bool FMultiSelecting = false, FExtending = false, FBatch = false, FChanged = false;
  bool FDragSelected = false, FPressed = false, FDblClick = false, FUserAction = false;
  bool FDragging = false;
  std::unique_ptr<TDragOperation> FDrag;
  TPoint FPressPoint{}, FPressView{};
  Integer FPressImage = -1, FLastReached = -1, FAnchor = -1;
};
