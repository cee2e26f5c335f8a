// The clipboard over the Qt Gui module (platform/backends/qtgui_module.cpp),
// loaded on first use.
#include "platform/clipboard.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "platform/backends/qtgui_backend.h"

namespace {

// Registered numbers start here; a number minus this base is the index in Names, so the first name
// gets 0xC000 and the second 0xC001.
constexpr Word kFirstRegistered = 0xC000;
// The other name enhanced metafiles travel under.
const char kOtherEmfMime[] = "image/x-emf";

/// Registered names by number, and the numbers by folded name.
struct TFormatTable {
  // Names is indexed by number minus kFirstRegistered and keeps the spelling of the first
  // registration. ByName is keyed by the lower-cased name.
  std::vector<String> Names;
  std::map<String, Word> ByName;
};

TFormatTable& ClipboardFormatTable() {
  static TFormatTable table;
  return table;
}

String Fold(const String& S) {
  String f = S;
  // tolower is given an unsigned char, since passing a negative char is undefined. Only ASCII
  // letters change.
  std::transform(f.begin(), f.end(), f.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return f;
}

ILKQtGuiBackend& System() { return LKQtGuiApplication("The clipboard"); }

}  // namespace

Word RegisterClipboardFormat(const String& Name) {
  if (Name.empty()) return 0;
  TFormatTable& t = ClipboardFormatTable();
  const String key = Fold(Name);
  // Lookup goes by the folded key, so "Rich Text" and "rich text" share one number. The first
  // spelling stays the one GetClipboardFormatName returns.
  auto it = t.ByName.find(key);
  if (it != t.ByName.end()) return it->second;
  // The cap keeps numbers within a Word: the last allowed registration, at size 0x3FFE, gets
  // 0xFFFE.
  if (t.Names.size() >= 0x3FFF) throw EInvalidOperation("Too many clipboard formats");
  // For example, the third registration (size 2) gets 0xC002.
  const Word id = static_cast<Word>(kFirstRegistered + t.Names.size());
  t.Names.push_back(Name);
  t.ByName[key] = id;
  return id;
}

String GetClipboardFormatName(Word Format) {
  const TFormatTable& t = ClipboardFormatTable();
  // Standard numbers below 0xC000, and numbers not yet handed out, give an empty name. The size_t
  // cast only happens after the lower check.
  if (Format < kFirstRegistered || size_t(Format - kFirstRegistered) >= t.Names.size()) return String();
  return t.Names[Format - kFirstRegistered];
}

String ClipboardFormatMimeType(Word Format) {
  switch (Format) {
    case CF_TEXT:
    case CF_UNICODETEXT:
      return "text/plain";
    case CF_BITMAP:
    case CF_DIB:
      return "application/x-qt-image";
    case CF_ENHMETAFILE:
      return "image/emf";
    default:
      break;
  }
  const String name = GetClipboardFormatName(Format);
  // Unknown numbers give "", which HasFormat, GetAsData and SetAsData treat as unsupported.
  if (name.empty()) return String();
  // "GIF Image" travels as "application/x-gif-image".
  String mime = "application/x-";
  // Folding comes first and any non-alphanumeric character becomes '-', so names that differ only
  // in case, spaces or punctuation share a MIME type.
  for (unsigned char c : Fold(name)) mime += std::isalnum(c) ? static_cast<char>(c) : '-';
  return mime;
}

bool ClipboardAvailable() {
  String Why;
  // The backend is asked for without raising; the reason it fills in is dropped here.
  ILKQtGuiBackend* B = LKQtGuiBackend(Why);
  return B != nullptr && B->ClipboardUsable();
}

/// What was set since the clipboard was opened, in the order set.
struct TClipboard::TPending {
  std::vector<TLKClipItem> Items;
};

TClipboard::TClipboard() = default;
TClipboard::~TClipboard() = default;

// Open calls nest; only the Close that brings the count back to zero commits.
void TClipboard::Open() { ++FOpenCount; }

void TClipboard::Close() {
  // A Close without a matching Open is ignored.
  if (FOpenCount == 0) return;
  if (--FOpenCount == 0) Commit();
}

std::vector<TLKClipItem>& TClipboard::Outgoing() {
  // Outside Open/Close a set replaces everything; inside, formats add up.
  if (!FPending) FPending = std::make_unique<TPending>();
  return FPending->Items;
}

void TClipboard::Commit() {
  // If nothing was set since Open, the desktop clipboard is left untouched.
  if (!FPending) return;
  // FPending is moved out before calling the backend, so the pending set is gone even if
  // ClipboardSet throws, and the next set starts fresh.
  const std::unique_ptr<TPending> data = std::move(FPending);
  System().ClipboardSet(data->Items);
}

void TClipboard::Clear() {
  // Inside Open, what was set so far is dropped and an empty pending set is made, so the final
  // Close sends an empty list. Outside Open, the desktop is cleared at once.
  FPending.reset();
  if (FOpenCount > 0) {
    Outgoing();
    return;
  }
  System().ClipboardClear();
}

bool TClipboard::HasFormat(Word Format) const {
  ILKQtGuiBackend& B = System();
  // Bitmap and DIB are both answered by whether an image is present, and both text formats by
  // whether text is present.
  if (Format == CF_BITMAP || Format == CF_DIB) return B.ClipboardHasImage();
  if (Format == CF_TEXT || Format == CF_UNICODETEXT) return B.ClipboardHasText();
  if (Format == CF_ENHMETAFILE && B.ClipboardHasFormat(kOtherEmfMime)) return true;
  const String mime = ClipboardFormatMimeType(Format);
  return !mime.empty() && B.ClipboardHasFormat(mime);
}

std::vector<Word> TClipboard::GetFormats() const {
  std::vector<Word> out;
  // One format of each pair is listed, because its twin (CF_DIB or CF_UNICODETEXT) would answer
  // the same.
  for (Word f : {CF_TEXT, CF_BITMAP})
    if (HasFormat(f)) out.push_back(f);
  // Then every registered number is tried, in registration order.
  for (size_t i = 0; i < ClipboardFormatTable().Names.size(); ++i) {
    const Word f = static_cast<Word>(kFirstRegistered + i);
    if (HasFormat(f)) out.push_back(f);
  }
  return out;
}

String TClipboard::GetAsText() const { return System().ClipboardText(); }

void TClipboard::SetAsText(const String& Value) {
  // Wrapping the push in Open/Close commits at once when called outside Open, replacing the
  // contents, but only adds to an outer Open.
  Open();
  TLKClipItem item;
  item.Kind = TLKClipItem::Text;
  item.Bytes.assign(Value.begin(), Value.end());
  Outgoing().push_back(std::move(item));
  Close();
}

std::vector<Byte> TClipboard::GetAsData(Word Format) const {
  ILKQtGuiBackend& B = System();
  const String mime = ClipboardFormatMimeType(Format);
  if (mime.empty()) return {};
  std::vector<Byte> bytes = B.ClipboardData(mime);
  if (bytes.empty() && Format == CF_ENHMETAFILE) bytes = B.ClipboardData(kOtherEmfMime);
  return bytes;
}

void TClipboard::SetAsData(Word Format, const std::vector<Byte>& Data) {
  const String mime = ClipboardFormatMimeType(Format);
  // Images are refused because they go through SetBitmap as an Image item. The text formats are
  // accepted and go as raw text/plain bytes.
  if (mime.empty() || Format == CF_BITMAP || Format == CF_DIB)
    throw EInvalidOperation("Unknown clipboard format " + std::to_string(Format));
  Open();
  TLKClipItem item;
  item.Mime = mime;
  item.Bytes = Data;
  Outgoing().push_back(std::move(item));
  Close();
}

void TClipboard::SetBitmap(const TBitmap& Bitmap) {
  TBitmap copy;
  copy.Assign(const_cast<TBitmap*>(&Bitmap));
  // Converting to 24 bits makes each row width*3 bytes, so a 10-pixel-wide bitmap packs 30-byte
  // rows, one after another with no gaps.
  copy.SetPixelFormat(pf24bit);
  TLKClipItem item;
  item.Kind = TLKClipItem::Image;
  item.Width = copy.GetWidth();
  item.Height = copy.GetHeight();
  const size_t row = static_cast<size_t>(item.Width) * 3;
  item.Bytes.resize(row * static_cast<size_t>(item.Height));
  for (Integer y = 0; y < item.Height; ++y) std::copy_n(copy.ScanLine(y), row, item.Bytes.data() + y * row);
  Open();
  Outgoing().push_back(std::move(item));
  Close();
}

bool TClipboard::GetBitmap(TBitmap& Bitmap) const {
  Integer w = 0, h = 0;
  std::vector<Byte> pixels;
  // pixels is read as h packed rows of w*3 bytes each.
  if (!System().ClipboardImage(w, h, pixels)) return false;
  Bitmap.SetPixelFormat(pf24bit);
  Bitmap.SetSize(w, h);
  const size_t row = static_cast<size_t>(w) * 3;
  for (Integer y = 0; y < h; ++y) std::copy_n(pixels.data() + y * row, row, Bitmap.ScanLine(y));
  return true;
}

TClipboard* Clipboard() {
  // The object is built on first call and shared afterwards.
  static TClipboard clipboard;
  return &clipboard;
}
