/*
 * Adapts a TLKBitmap and a TLumerakIO to the class library's TGraphic, covering drawing, sizing,
 * stream loading and saving in the graphic's file type, form-file data and clipboard exchange
 * through DIB data. The I/O object must stay attached to whichever bitmap the graphic currently
 * holds. LoadFromStream replaces the bitmap only when reading succeeds. LKRegisterFormats
 * registers a graphic class per built-in row type for each qualifying extension, leaving the
 * bitmap class's own extensions alone.
 */
#include "io/lkgraphicbase.h"

#include <algorithm>
#include <cstring>
#include <typeindex>

#include "io/lkformatrow.h"
#include "io/lumerakio.h"
#include "platform/clipboard.h"
#include "platform/sysutils.h"
#include "core/lkdibcopy.h"

TLKGraphicBase::TLKGraphicBase() : TLKGraphicBase(0) {}

// Loading attaches a fresh bitmap and saving relies on this attachment, so every replacement of
// FBitmap must reattach it.
TLKGraphicBase::TLKGraphicBase(Integer FileType)
    : FBitmap(std::make_unique<TLKBitmap>()), FIO(std::make_unique<TLumerakIO>()), FFileType(FileType) {
  FIO->SetAttachedLKBitmap(FBitmap.get());
}

// The I/O object goes first, while the bitmap it is attached to still exists.
TLKGraphicBase::~TLKGraphicBase() {
  FIO.reset();
  FBitmap.reset();
}

// Self-assignment skips the copy but still signals Changed; a TBitmap of another pixel format is
// switched to 24-bit on the source object itself before copying.
void TLKGraphicBase::Assign(TPersistent* Source) {
  if (auto* g = dynamic_cast<TLKGraphicBase*>(Source)) {
    if (g != this) FBitmap->Assign(g->FBitmap.get());
    Changed();
    return;
  }
  if (auto* b = dynamic_cast<TBitmap*>(Source)) {
    if (b->GetPixelFormat() != pf24bit && b->GetPixelFormat() != pf1bit) b->SetPixelFormat(pf24bit);
    FBitmap->Assign(b);
    Changed();
    return;
  }
  TGraphic::Assign(Source);
}

void TLKGraphicBase::Draw(TCanvas* ACanvas, const TRect& Rect) {
  FBitmap->RenderToCanvas(ACanvas, Rect.Left, Rect.Top, Rect.Right - Rect.Left, Rect.Bottom - Rect.Top,
                          FDrawFilter, 1);
}

Integer TLKGraphicBase::GetWidth() const { return FBitmap->GetWidth(); }
Integer TLKGraphicBase::GetHeight() const { return FBitmap->GetHeight(); }

void TLKGraphicBase::SetWidth(Integer Value) {
  FBitmap->SetWidth(Value);
  Changed();
}

void TLKGraphicBase::SetHeight(Integer Value) {
  FBitmap->SetHeight(Value);
  Changed();
}

std::unique_ptr<TGraphic> TLKGraphicBase::Clone() const {
  // The copy is built with the default constructor, so it has file type 0 whatever this graphic's
  // type is.
  auto g = std::make_unique<TLKGraphicBase>();
  g->FBitmap->Assign(FBitmap.get());
  return g;
}

void TLKGraphicBase::LoadFromStream(TStream* Stream) {
  if (!FIO) return;
  // The reader works on a fresh bitmap, so that a refused file leaves the
  // picture as it was and the caller learns that nothing was read.
  auto fresh = std::make_unique<TLKBitmap>();
  FIO->SetAttachedLKBitmap(fresh.get());
  FIO->LoadFromStreamFormat(Stream, FFileType);
  // On abort the old bitmap is reattached and the fresh one is dropped when it leaves scope, so
  // the picture stays as it was.
  if (FIO->GetAborted()) {
    const String reason = FIO->GetAbortReason();
    FIO->SetAttachedLKBitmap(FBitmap.get());
    throw EInvalidGraphic(reason.empty() ? String("The picture could not be read") : reason);
  }
  FBitmap = std::move(fresh);
  FIO->SetAttachedLKBitmap(FBitmap.get());
  Changed();
}

void TLKGraphicBase::SaveToStream(TStream* Stream) {
  if (!FIO) return;
  FIO->SaveToStream(Stream, FFileType);
  if (FIO->GetAborted()) {
    const String reason = FIO->GetAbortReason();
    throw EInvalidGraphic(reason.empty() ? String("The picture could not be written") : reason);
  }
}

void TLKGraphicBase::WriteData(TStream* Stream) {
  TMemoryStream m;
  SaveToStream(&m);
  const Int64 size = m.GetSize();
  // This limit keeps the size positive when ReadData reads it back as a signed 32-bit number; for
  // example, 300 bytes are written as 2C 01 00 00.
  if (size > 0x7FFFFFFF) throw EInvalidGraphic("The picture is too large for a form file");
  const uint32_t n = static_cast<uint32_t>(size);
  const Byte le[4] = {Byte(n), Byte(n >> 8), Byte(n >> 16), Byte(n >> 24)};
  Stream->WriteBuffer(le, 4);
  if (n > 0) Stream->WriteBuffer(m.GetMemory(), n);
}

// A short prefix or a count of zero or less loads nothing; the count is not passed to the reader,
// which starts at the current position.
void TLKGraphicBase::ReadData(TStream* Stream) {
  Byte le[4];
  if (Stream->Read(le, 4) != 4) return;
  const int32_t n = static_cast<int32_t>(uint32_t(le[0]) | uint32_t(le[1]) << 8 | uint32_t(le[2]) << 16 |
                                         uint32_t(le[3]) << 24);
  if (n > 0) LoadFromStream(Stream);
}

void TLKGraphicBase::LoadFromClipboardFormat(Word Format, const std::vector<Byte>& Data) {
  if (Format != CF_DIB) return;
  // Changed is signalled only when the DIB copy reports a nonzero result.
  if (_CopyDIB2BitmapEx(Data, FBitmap.get()) != 0) Changed();
}

void TLKGraphicBase::SaveToClipboardFormat(Word& Format, std::vector<Byte>& Data) {
  Data = _CopyBitmaptoDIBEx(FBitmap.get(), 0, 0, 0, 0);
  Format = CF_DIB;
}

// The clipboard picture goes through a TLKBitmap into DIB data and then to the overload above;
// true is returned once a bitmap was taken, whatever that copy reports.
bool TLKGraphicBase::LoadFromClipboardFormat(const TClipboard& Clip, Word Format) {
  if (Format != CF_DIB) return false;
  TBitmap picture;
  if (!Clip.GetBitmap(picture)) return false;
  TLKBitmap bitmap;
  bitmap.CopyFromTBitmap(&picture);
  LoadFromClipboardFormat(CF_DIB, _CopyBitmaptoDIBEx(&bitmap, 0, 0, 0, 0));
  return true;
}

void TLKGraphicBase::SaveToClipboardFormat(TClipboard& Clip) {
  // An empty picture puts nothing on the clipboard and raises nothing.
  if (GetWidth() <= 0 || GetHeight() <= 0) return;
  Word format = 0;
  std::vector<Byte> dib;
  SaveToClipboardFormat(format, dib);
  TBitmap picture;
  if (_CopyDIB2Bitmap(dib.data(), dib.size(), &picture) == 0)
    throw EInvalidGraphic("This picture cannot be put on the clipboard");
  Clip.SetBitmap(picture);
}

namespace {

// Which rows get a graphic class: a graphic both loads and saves its
// picture (the picture objects save what they hold, form files store it),
// so the row reads and writes as a listed format, and its writer keeps the
// picture as it is (an icon's writer stores sizes of its own: icons stay
// with the class library's TIcon).
bool TakesGraphic(const TLKFormatRow& Row) {
  return Row.Registered && Row.Type > 0 && Row.Type <= kLKLastBuiltInType && Row.CanRead && Row.CanWrite &&
         Row.Read != nullptr && Row.Write != nullptr && !Row.Load.NoRoad && !Row.Save.NoRoad &&
         !Row.RoundTripResizes;
}

// The extensions the class library's own bitmap class is registered for:
// they stay with it.
std::vector<String> BitmapExtensions() {
  std::vector<String> out;
  for (const TPicture::TFileFormat& f : TPicture::FileFormats())
    if (f.Class == std::type_index(typeid(TBitmap))) out.push_back(f.Extension);
  return out;
}

// The fold compares the runtime type with every type from 0 to kLKLastBuiltInType and registers
// only the matching class; for example, type 3 registers TLKFormatGraphic<3>.
template <Integer... Types>
void RegisterRow(const TLKFormatRow& Row, const String& Extension, std::integer_sequence<Integer, Types...>) {
  ((Row.Type == Types ? TPicture::RegisterFileFormat<TLKFormatGraphic<Types>>(Extension, Row.Name) : void()), ...);
}

template <Integer... Types>
void UnregisterAll(std::integer_sequence<Integer, Types...>) {
  (TPicture::UnregisterGraphicClass<TLKFormatGraphic<Types>>(), ...);
}

constexpr auto kTypes = std::make_integer_sequence<Integer, kLKLastBuiltInType + 1>();

}  // namespace

void LKRegisterFormats() {
  const std::vector<String> kept = BitmapExtensions();
  for (const TLKFormatRow* row : LKBuiltInFormatRows()) {
    if (!TakesGraphic(*row)) continue;
    const String list = LowerCase(row->Extensions);
    // For "jpg;jpeg", the first piece ends at 3, giving "jpg", and the next search finds no
    // separator, so the end becomes the length 8, giving "jpeg". Start then becomes 9 and the loop
    // ends; empty pieces are skipped.
    for (size_t start = 0; start <= list.size();) {
      const size_t sep = std::min(list.find(';', start), list.size());
      const String ext = list.substr(start, sep - start);
      if (!ext.empty() && std::find(kept.begin(), kept.end(), ext) == kept.end()) RegisterRow(*row, ext, kTypes);
      start = sep + 1;
    }
  }
}

// Every type in the range is unregistered, including types that were never registered.
void LKUnregisterFormats() { UnregisterAll(kTypes); }
