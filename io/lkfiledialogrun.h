// Running the installed open and save dialogs and the format-options form
// for an I/O component: both the single-picture and the multi-picture
// components fill and show them alike. The dialogs sit above io/; these
// reach them through the factory they install (io/lkiodialogs.h).
#pragma once

#include <memory>

#include "core/hylkdefs.h"
#include "core/lkmsg.h"
#include "io/lkfileformats.h"
#include "platform/classes.h"
#include "platform/system.h"

// The dialog itself is declared with the factory (io/lkiodialogs.h).
class TLKFileDialog;
class TFont;
class TIOParamsVals;
class TLKBitmap;

/// What an I/O component's settings give its open or save dialog.
struct TLKFileDialogSetup {
  bool AutoAdjustDPI = false;
  bool FilteredAdjustDPI = false;
  TMsgLanguage Language = msSystem;
  /// The dialog may be resized.
  bool EnableSizing = false;
  /// Save dialog: the component whose picture and parameters it uses.
  TObject* AttachedIO = nullptr;
};

/// Makes the installed dialogs' open dialog (Save false) or save dialog for
/// Owner, fills it from Setup and the call's values (FilterIndex counted
/// from 1) and shows it. Returns the dialog after the user confirmed a file
/// (its FileName and SelectedImage hold the choice); null when no dialogs
/// are installed, none was made, or the user cancelled.
std::unique_ptr<TLKFileDialog> LKRunFileDialog(TComponent* Owner, bool Save, const TLKFileDialogSetup& Setup,
                                               const String& InitialDir, const String& InitialFileName,
                                               bool AlwaysAnimate, Integer FilterIndex,
                                               const String& ExtendedFilters);

/// As LKRunFileDialog, for a caller that needs only the chosen file name
/// ("" when nothing was chosen).
String LKRunFileDialogName(TComponent* Owner, bool Save, const TLKFileDialogSetup& Setup, const String& InitialDir,
                           const String& InitialFileName, bool AlwaysAnimate, Integer FilterIndex,
                           const String& ExtendedFilters);

/// What both I/O components give the format-options form.
struct TLKPreviewsSetup {
  bool LockPreview = false;
  bool ApplyButton = false;
  bool Simplified = false;
  /// Height of the simplified form, in inches.
  double SimplifiedHeight = 3.75;
  TLKDitherMethod DitherMethod = lkThreshold;
  TIOParamsVals* Params = nullptr;
  TMsgLanguage Language = msSystem;
  TFont* Font = nullptr;
};

/// Shows the installed dialogs' format-options form for Owner on Picture
/// (not owned) for Pages. True when it closed with OK; false without
/// installed dialogs, a form, parameters or pages.
bool LKRunPreviewsDialog(TComponent* Owner, const TLKPreviewsSetup& Setup, TLKBitmap* Picture, TPreviewParams Pages);
