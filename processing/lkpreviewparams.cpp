/*
 * Holds the preview dialog's parameters and converts them to and from a fixed little-endian byte
 * block, to streams and files, and to and from string values addressed by key. One field table,
 * walked by ForEachField, drives the block, the validation and the key lookups alike. Bytes
 * between fields are kept from the last load, so a loaded block saves back unchanged. The file
 * also keeps a process-wide dialog factory and TLumerakProc::DoPreviews. DoPreviews copies the
 * selected box into a dialog, shows it, and writes an accepted result back to the picture, either
 * whole or through the selection mask.
 */
#include "processing/lkpreviewparams.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "core/lkbitmap.h"
#include "core/lkmask.h"
#include "core/lkstreams.h"
#include "core/lkutils.h"
#include "platform/atomicfile.h"
#include "platform/sysutils.h"
#include "processing/lumerakproc.h"
#include "core/lkviewlink.h"

namespace {

// The kind fixes the stored width: Int is 4 bytes, Rgb is 3 bytes in blue, green, red order, Bool
// is 1 byte and Real is an 8-byte double.
enum class Kind { Int, Rgb, Bool, Real };

// One value of the block: its key, its offset in the stored form, its kind
// and where it lives.
struct Field {
  const char* key;
  Integer offset;
  Kind kind;
  // Points at the member in the object the table was built for.
  void* value;
};

// Every value of the block in key order (the kernel is one entry of nine
// integers at offset 44).
template <typename P, typename F>
void ForEachField(P& p, F&& f) {
  // The const_cast lets one table serve both the const readers (Save, GetProperty) and the writers
  // (Load, SetProperty); the const callers only read through value.
  auto* q = const_cast<TIPDialogParams*>(&p);
  const Field fields[] = {
      {"CONTRAST_CONTRAST", 0, Kind::Int, &q->ContrastContrast},
      {"CONTRAST_BRIGHTNESS", 4, Kind::Int, &q->ContrastBrightness},
      {"HSV_H", 8, Kind::Int, &q->HSV_H},
      {"HSV_S", 12, Kind::Int, &q->HSV_S},
      {"HSV_V", 16, Kind::Int, &q->HSV_V},
      {"HSL_H", 20, Kind::Int, &q->HSL_H},
      {"HSL_S", 24, Kind::Int, &q->HSL_S},
      {"HSL_L", 28, Kind::Int, &q->HSL_L},
      {"RGB_R", 32, Kind::Int, &q->RGB_R},
      {"RGB_G", 36, Kind::Int, &q->RGB_G},
      {"RGB_B", 40, Kind::Int, &q->RGB_B},
      {"USERFILTER_VALUES", 44, Kind::Int, q->UserFilterValues},
      {"USERFILTER_DIVISOR", 80, Kind::Int, &q->UserFilterDivisor},
      {"EQUALIZATION_THRESHOLDDOWN", 84, Kind::Rgb, &q->EqThresholdDown},
      {"EQUALIZATION_THRESHOLDUP", 87, Kind::Rgb, &q->EqThresholdUp},
      {"EQUALIZATION_EQDOWN", 90, Kind::Rgb, &q->EqDown},
      {"EQUALIZATION_EQUP", 93, Kind::Rgb, &q->EqUp},
      {"BUMPMAP_LEFT", 96, Kind::Int, &q->BumpLeft},
      {"BUMPMAP_TOP", 100, Kind::Int, &q->BumpTop},
      {"BUMPMAP_WIDTH", 104, Kind::Int, &q->BumpWidth},
      {"BUMPMAP_HEIGHT", 108, Kind::Int, &q->BumpHeight},
      {"BUMPMAP_COL", 112, Kind::Rgb, &q->BumpCol},
      {"BUMPMAP_SRC", 116, Kind::Int, &q->BumpSrc},
      {"BUMPMAP_AUTO", 120, Kind::Bool, &q->BumpAuto},
      {"LENS_LEFT", 124, Kind::Int, &q->LensLeft},
      {"LENS_TOP", 128, Kind::Int, &q->LensTop},
      {"LENS_WIDTH", 132, Kind::Int, &q->LensWidth},
      {"LENS_HEIGHT", 136, Kind::Int, &q->LensHeight},
      {"LENS_REF", 140, Kind::Real, &q->LensRef},
      {"LENS_AUTO", 148, Kind::Bool, &q->LensAuto},
      {"WAVE_AMPLITUDE", 152, Kind::Int, &q->WaveAmplitude},
      {"WAVE_WAVELENGTH", 156, Kind::Int, &q->WaveLength},
      {"WAVE_PHASE", 160, Kind::Int, &q->WavePhase},
      {"WAVE_REFLECT", 164, Kind::Bool, &q->WaveReflect},
      {"MORPH_FILTER", 168, Kind::Int, &q->MorphFilter},
      {"MORPH_WINSIZE", 172, Kind::Int, &q->MorphWinSize},
      {"ROTATE_ANGLE", 180, Kind::Real, &q->RotateAngle},
      {"GAMMACORRECTION_VALUE", 188, Kind::Real, &q->GammaValue},
      {"SHARPEN_SHARPEN", 196, Kind::Int, &q->SharpenSharpen},
      {"SHARPEN_SIZE", 200, Kind::Int, &q->SharpenSize},
      {"FFT_LEFT", 204, Kind::Int, &q->FFTLeft},
      {"FFT_TOP", 208, Kind::Int, &q->FFTTop},
      {"FFT_RIGHT", 212, Kind::Int, &q->FFTRight},
      {"FFT_BOTTOM", 216, Kind::Int, &q->FFTBottom},
      {"FFT_GRAYSCALE", 220, Kind::Bool, &q->FFTGrayScale},
  };
  // Fields are visited in table order, which is also the order in which Load reports the first
  // fault.
  for (const Field& field : fields) f(field);
}

// The kernel entry is recognised by this offset and spans 9*4 bytes, 44..79, ending where
// USERFILTER_DIVISOR begins at 80.
constexpr Integer kKernelOffset = 44;
constexpr const char* kKernelKey = "USERFILTER_VALUES";

// The gap bytes of the stored form: held as read so a block loaded and
// saved again comes back byte for byte.
constexpr Integer kGaps[][2] = {{115, 1}, {121, 3}, {149, 3}, {165, 3}, {176, 4}};

// Little-endian whatever the host order is; -1 is stored as FF FF FF FF.
void PutInt(Byte* b, Integer v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<Byte>(u >> (8 * i));
}
Integer GetInt(const Byte* b) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= uint32_t{b[i]} << (8 * i);
  return static_cast<Integer>(u);
}
// Copies the double's bit pattern and writes it low byte first, so GetReal returns exactly the
// value written.
void PutReal(Byte* b, double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  for (int i = 0; i < 8; ++i) b[i] = static_cast<Byte>(u >> (8 * i));
}
double GetReal(const Byte* b) {
  uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u |= uint64_t{b[i]} << (8 * i);
  double v;
  std::memcpy(&v, &u, 8);
  return v;
}

TLKPreviewDialogFactory& GlobalFactory() {
  // Built on first use and shared by every caller in the process.
  static TLKPreviewDialogFactory factory;
  return factory;
}

}  // namespace

TIPDialogParams::TIPDialogParams() { SetDefaultParams(); }

void TIPDialogParams::SetDefaultParams() {
  ContrastContrast = ContrastBrightness = 0;
  HSV_H = HSV_S = HSV_V = 0;
  HSL_H = HSL_S = HSL_L = 0;
  RGB_R = RGB_G = RGB_B = 0;
  for (Integer& v : UserFilterValues) v = 0;
  // Index 4 is the centre of the 3×3 kernel, so the default kernel is the identity.
  UserFilterValues[4] = 1;
  UserFilterDivisor = 0;
  EqThresholdDown = TRGB{0, 0, 0};
  EqThresholdUp = TRGB{255, 255, 255};
  EqDown = TRGB{0, 0, 0};
  EqUp = TRGB{255, 255, 255};
  BumpLeft = BumpTop = 0;
  BumpWidth = BumpHeight = 150;
  BumpCol = TRGB{255, 255, 255};
  BumpSrc = 0;
  BumpAuto = true;
  LensLeft = LensTop = 0;
  LensWidth = LensHeight = 150;
  LensRef = 1.7;
  LensAuto = true;
  WaveAmplitude = 10;
  WaveLength = 10;
  WavePhase = 0;
  WaveReflect = false;
  MorphFilter = 0;
  MorphWinSize = 1;
  RotateAngle = 0;
  GammaValue = 1.0;
  SharpenSharpen = 1;
  SharpenSize = 4;
  FFTLeft = FFTTop = FFTRight = FFTBottom = -1;
  FFTGrayScale = true;
}

void TIPDialogParams::Save(Byte (&Block)[BlockSize]) const {
  // Starts from the kept gap bytes; each field then overwrites its own bytes, so only bytes
  // outside every field come from gaps_.
  std::memcpy(Block, gaps_, BlockSize);
  ForEachField(*this, [&](const Field& f) {
    Byte* b = Block + f.offset;
    switch (f.kind) {
      case Kind::Int:
        if (f.offset == kKernelOffset) {
          // Writes the nine kernel elements in index order, 4 bytes each.
          for (int i = 0; i < 9; ++i) PutInt(b + 4 * i, UserFilterValues[i]);
        } else {
          PutInt(b, *static_cast<const Integer*>(f.value));
        }
        break;
      case Kind::Rgb: {
        const TRGB& c = *static_cast<const TRGB*>(f.value);
        // Stored as blue, green, red.
        b[0] = c.b, b[1] = c.g, b[2] = c.r;
        break;
      }
      case Kind::Bool:
        b[0] = *static_cast<const bool*>(f.value) ? 1 : 0;
        break;
      case Kind::Real:
        PutReal(b, *static_cast<const double*>(f.value));
        break;
    }
  });
}

// Checks every field before any is set, so a refused block changes nothing. Bool bytes must be 0
// or 1 and Reals must be finite; Int and Rgb bytes are accepted as they are.
void TIPDialogParams::Load(const Byte (&Block)[BlockSize]) {
  // Check the whole block before taking any value of it.
  String fault;
  ForEachField(*this, [&](const Field& f) {
    // Only the first fault in table order is reported.
    if (!fault.empty()) return;
    if (f.kind == Kind::Bool && Block[f.offset] > 1)
      fault = String("Preview parameters: ") + f.key + " holds " + std::to_string(Block[f.offset]) +
              ", not a Boolean (offset " + std::to_string(f.offset) + ")";
    if (f.kind == Kind::Real && !std::isfinite(GetReal(Block + f.offset)))
      fault = String("Preview parameters: ") + f.key + " is not a finite number (offset " +
              std::to_string(f.offset) + ")";
  });
  if (!fault.empty()) throw EReadError(fault);
  ForEachField(*this, [&](const Field& f) {
    const Byte* b = Block + f.offset;
    switch (f.kind) {
      case Kind::Int:
        if (f.offset == kKernelOffset) {
          for (int i = 0; i < 9; ++i) UserFilterValues[i] = GetInt(b + 4 * i);
        } else {
          *static_cast<Integer*>(f.value) = GetInt(b);
        }
        break;
      case Kind::Rgb:
        *static_cast<TRGB*>(f.value) = TRGB{b[0], b[1], b[2]};
        break;
      case Kind::Bool:
        *static_cast<bool*>(f.value) = b[0] == 1;
        break;
      case Kind::Real:
        *static_cast<double*>(f.value) = GetReal(b);
        break;
    }
  });
  // Cleared first, so gaps_ holds bytes only in the gap ranges.
  std::memset(gaps_, 0, BlockSize);
  for (const auto& g : kGaps) std::memcpy(gaps_ + g[0], Block + g[0], static_cast<size_t>(g[1]));
}

void TIPDialogParams::SaveToStream(TStream* Stream) const {
  Byte block[BlockSize];
  Save(block);
  Stream->WriteBuffer(block, BlockSize);
}

void TIPDialogParams::LoadFromStream(TStream* Stream) {
  const Int64 start = Stream->GetPosition();
  Byte block[BlockSize] = {};
  Integer got = 0;
  while (got < BlockSize) {
    // Reads in a loop because one call may return fewer bytes than asked for; a result of 0 or
    // less ends the loop.
    const Integer n = static_cast<Integer>(Stream->Read(block + got, BlockSize - got));
    if (n <= 0) break;
    got += n;
  }
  // A short block or a block Load refuses moves the stream back to where reading began; other
  // exceptions propagate without seeking.
  try {
    if (got < BlockSize)
      throw EReadError("Preview parameters: " + std::to_string(BlockSize) + " bytes expected, " +
                       std::to_string(got) + " read");
    Load(block);
  } catch (const EReadError&) {
    Stream->Seek(start, soBeginning);  // a refused block is left where it was
    throw;
  }
}

void TIPDialogParams::SaveToFile(const String& FileName) const {
  WriteFileAtomically(FileName, [this](TStream* Stream) { SaveToStream(Stream); });
}

void TIPDialogParams::LoadFromFile(const String& FileName) {
  // Opened for reading while other writers are denied, so the block cannot change during the read.
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&stream);
}

namespace {

// Control characters are removed and the key upper-cased, so "hsv_h" matches "HSV_H".
String CleanKey(const String& Key) { return UpperCase(LKRemoveCtrlChars(Key)); }

// Kernel element of a "USERFILTER_VALUES" key: the two digits after the
// name, a missing (or non-digit) one counting as 0. -1 for another key.
Integer KernelIndex(const String& key) {
  const size_t n = std::strlen(kKernelKey);
  if (key.compare(0, n, kKernelKey) != 0) return -1;
  const String rest = key.substr(n);
  if (rest.size() > 2) return -1;
  auto digit = [&](size_t i) {
    return i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i])) ? rest[i] - '0' : 0;
  };
  // Any character that is not a digit gives -1.
  for (char c : rest)
    if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
  // The first digit is the row and the second the column. "…VALUES12" gives 5 and "…VALUES2" gives
  // 6. The bare name gives 0, and "…VALUES30" gives 9, which is refused.
  const Integer index = 3 * digit(0) + digit(1);
  return index < 9 ? index : -1;
}

}  // namespace

String TIPDialogParams::GetProperty(const String& Key) const {
  const String key = CleanKey(Key);
  const Integer k = KernelIndex(key);
  // Kernel keys are answered before the table is searched, so the bare name reads element 0.
  if (k >= 0) return std::to_string(UserFilterValues[k]);
  // Returned unchanged for any key that matches no field.
  String result = "INVALID PROPERTY";
  ForEachField(*this, [&](const Field& f) {
    // Skips the kernel entry, since KernelIndex already handles every kernel key.
    if (key != f.key || f.offset == kKernelOffset) return;
    switch (f.kind) {
      case Kind::Int: result = std::to_string(*static_cast<const Integer*>(f.value)); break;
      case Kind::Rgb: result = LKrgb2str(*static_cast<const TRGB*>(f.value)); break;
      case Kind::Bool: result = LKbool2str(*static_cast<const bool*>(f.value)); break;
      case Kind::Real: result = LKFloatToStr(*static_cast<const double*>(f.value)); break;
    }
  });
  return result;
}

void TIPDialogParams::SetProperty(const String& Key, const String& Value) {
  const String key = CleanKey(Key);
  const String value = LKRemoveCtrlChars(Value);
  const Integer k = KernelIndex(key);
  if (k >= 0) {
    // Text that is not a number stores 0.
    UserFilterValues[k] = StrToIntDef(Trim(value), 0);
    return;
  }
  // A key that matches no field changes nothing.
  ForEachField(*this, [&](const Field& f) {
    if (key != f.key || f.offset == kKernelOffset) return;
    switch (f.kind) {
      case Kind::Int: *static_cast<Integer*>(f.value) = StrToIntDef(Trim(value), 0); break;
      case Kind::Rgb: *static_cast<TRGB*>(f.value) = LKstr2rgb(value); break;
      case Kind::Bool: *static_cast<bool*>(f.value) = LKstr2bool(value); break;
      case Kind::Real:
        *static_cast<double*>(f.value) = LKStrToFloatDef(value, f.offset == 140 ? 1.7 : 0.0);
        break;
    }
  });
}

// Used by DoPreviews only when the component's own FPreviewFactory is empty.
void LKSetPreviewDialogFactory(TLKPreviewDialogFactory Factory) { GlobalFactory() = std::move(Factory); }
const TLKPreviewDialogFactory& LKGetPreviewDialogFactory() { return GlobalFactory(); }

// --- The dialog through the processing component ---------------------------------

bool TLumerakProc::DoPreviews(TPreviewEffects Effects) {
  // Stays false on every early return; it becomes true only once the dialog is accepted.
  bool result = false;
  // The canvas lock of an attached view and the finishing events hold on
  // every way out.
  struct Finish {
    TLumerakProc* proc;
    ~Finish() { proc->DoFinishWork(); }
  } finish{this};
  // The view is locked before the Unlock guard exists. Guards are destroyed in reverse order, so
  // the view is unlocked before DoFinishWork runs.
  if (FAttachment.View()) FAttachment.View()->LockPaint();
  struct Unlock {
    TLKViewLink* view;
    ~Unlock() {
      if (view) view->UnLockPaint();
    }
  } unlock{FAttachment.View()};

  if (!MakeConsistentBitmap({})) return false;
  // Refused only when both sides are below 2; a 1×5 picture proceeds.
  if (FBitmap->GetWidth() < 2 && FBitmap->GetHeight() < 2) return false;
  // The component's own factory takes precedence over the process-wide one.
  const TLKPreviewDialogFactory& factory = FPreviewFactory ? FPreviewFactory : LKGetPreviewDialogFactory();
  if (!factory) return false;
  std::unique_ptr<TLKPreviewDialog> dialog = factory(this);
  if (!dialog) return false;

  Integer x1, y1, x2, y2, count = 0;
  TPoint* poly = nullptr;
  TLKMask* mask = nullptr;
  // The view hands over its mask even while it shows no selection; only a
  // selection limits the dialog to the mask.
  if (!GetReSel(x1, y1, x2, y2, poly, count, mask)) mask = nullptr;

  dialog->SetLockPreview(FPreviewsParams.Contains(prppDefaultLockPreview));
  dialog->SetLanguage(FMsgLanguage);
  dialog->SetPreviewFont(FPreviewFont.get());
  dialog->SetProcessing(OnProgress, this);
  dialog->SetBackground(GetReBackground());
  dialog->SetFilterFolder(FFilterFolder);

  TLKBitmap* view = dialog->GetBitmap();
  // The box is x2-x1 by y2-y1 pixels, starting at (x1, y1).
  const Integer bw = x2 - x1, bh = y2 - y1;
  view->Allocate(bw, bh, FBitmap->GetPixelFormat());
  // The palette is copied before the pixels and before the switch to 24-bit, so the dialog's copy
  // uses the picture's palette.
  for (Integer i = 0; i < FBitmap->GetPaletteLen(); ++i) view->SetPalette(i, FBitmap->GetPalette(i));
  FBitmap->CopyRectTo(view, x1, y1, 0, 0, bw, bh);
  view->SetPixelFormat(lk24RGB);
  // The alpha of the same box goes with the pixels, together with its full flag.
  if (FBitmap->GetHasAlphaChannel()) {
    TLKBitmap* alpha = FBitmap->GetAlphaChannel();
    alpha->CopyRectTo(view->GetAlphaChannel(), x1, y1, 0, 0, bw, bh);
    view->GetAlphaChannel()->SetFull(alpha->GetFull());
  }
  dialog->SetPages(Effects, FDialogParams.get());
  // Lets the owner adjust the dialog before it is shown.
  if (OnPreview) OnPreview(this, dialog.get());

  // Any result other than 1 returns false before any undo step or change to the picture.
  if (dialog->ShowModal() != 1) return false;
  result = true;
  // The lock-preview choice is kept for the next dialog.
  if (dialog->GetLockPreview())
    FPreviewsParams.Include(prppDefaultLockPreview);
  else
    FPreviewsParams.Exclude(prppDefaultLockPreview);
  // Saved before the picture changes, so the undo step holds the picture as it was.
  if (FAutoUndo) SaveUndoCaptioned(dialog->GetUndoCaption(), lkuImage);
  TLKBitmap* out = dialog->GetBitmap();
  // The result is 24-bit; a picture that may not be converted takes it in
  // its own format instead, so that only pixels of one format are copied.
  if (!MakeConsistentBitmap({lk24RGB})) out->SetPixelFormat(FBitmap->GetPixelFormat());
  // A result of another size cannot go through a mask fitted to the box.
  const bool sameBox = out->GetWidth() == bw && out->GetHeight() == bh;
  if (!mask || mask->IsEmpty() || !sameBox) {
    // No selection, or a result of another size (a turned page): the
    // result becomes the picture.
    if (sameBox && bw == FBitmap->GetWidth() && bh == FBitmap->GetHeight()) {
      // The result covers the whole picture at the same size, so its pixels are copied into the
      // existing bitmap rather than assigned.
      out->CopyRectTo(FBitmap, 0, 0, 0, 0, bw, bh);
      if (out->GetHasAlphaChannel())
        out->GetAlphaChannel()->CopyRectTo(FBitmap->GetAlphaChannel(), 0, 0, 0, 0, bw, bh);
    } else {
      FBitmap->Assign(out);
    }
  } else {
    // With a selection and an unchanged box, the result is applied only where the mask allows.
    mask->CopyLKBitmap(FBitmap, out, false, true, false);
    if (out->GetHasAlphaChannel()) {
      mask->CopyLKBitmap(FBitmap->GetAlphaChannel(), out->GetAlphaChannel(), false, true, false);
      FBitmap->GetAlphaChannel()->SetFull(false);
    }
  }
  // Update runs here; the guards then unlock the view and finish the work when the function
  // returns.
  Update();
  return result;
}
