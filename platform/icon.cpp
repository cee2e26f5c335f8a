/*
 * Decodes the first image of an icon or cursor file into straight ARGB and wraps it as a TIcon
 * graphic. DecodeIconImage checks the file header and the first directory entry, then hands a PNG
 * image to Qt or a bitmap image to DecodeDib. LoadFromStream keeps the file's bytes and flattens
 * the decoded image to opaque colour, with a key colour in place of transparent pixels; Draw,
 * AssignTo and the clipboard methods use that image and key. Copies of a TIcon share one state
 * object that nothing changes after a load. Icon resources live in a process-wide table, guarded
 * by a mutex and keyed by the upper-cased name.
 */
#include "platform/icon.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QStyle>

#include <cctype>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/clipboard.h"
#include "platform/byteorder.h"

namespace {


// The largest side accepted, in pixels, for both bitmap and PNG images; it bounds the image a
// decode allocates.
constexpr Int64 kMaxSide = 256;

// The image of a directory entry: a bitmap header with the colour rows
// (bottom-up), then the 1-bit mask rows of the same height.
QImage DecodeDib(const Byte* D, size_t N) {
  // The header's own size, at offset 0, must be at least 40 and lie within the data, since the
  // palette or pixels start right after it; this also keeps N - at from wrapping below.
  if (N < 40 || LKGetLE32(D) < 40 || LKGetLE32(D) > N) return {};
  const Int64 w = Integer(LKGetLE32(D + 4)), h2 = Integer(LKGetLE32(D + 8));
  // Bit depth is at offset 14, compression at 16 and the count of colours used at 32; only
  // uncompressed (0) images are read.
  const Cardinal bits = LKGetLE16(D + 14), compression = LKGetLE32(D + 16), used = LKGetLE32(D + 32);
  if (compression != 0 || w <= 0 || h2 <= 0 || w > kMaxSide) return {};
  const Int64 h = h2 / 2;  // the colour rows and the mask rows
  if (h <= 0 || h > kMaxSide) return {};
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return {};
  size_t at = LKGetLE32(D);
  std::vector<QRgb> table;
  if (bits <= 8) {
    // The palette has the colours-used count when it is nonzero and below 2^bits, else 2^bits
    // entries: 8 bits with 16 used reads 64 bytes. The table still gets all 2^bits entries, black
    // past n, so any index stays in range.
    const size_t n = used && used < (1u << bits) ? used : size_t(1) << bits;
    if (n * 4 > N - at) return {};
    table.assign(size_t(1) << bits, qRgb(0, 0, 0));
    for (size_t i = 0; i < n; ++i) table[i] = qRgb(D[at + 4 * i + 2], D[at + 4 * i + 1], D[at + 4 * i]);
    at += n * 4;
  }
  // Rows are padded to four bytes: w = 20 at 4 bits gives (80 + 31) / 32 * 4 = 12 bytes per row,
  // and a mask row of (20 + 31) / 32 * 4 = 4.
  const Int64 stride = (w * bits + 31) / 32 * 4, maskStride = (w + 31) / 32 * 4;
  if (Int64(N - at) < stride * h) return {};
  const Byte* colour = D + at;
  // All colour rows must fit, but the mask is optional: it counts only when every mask row follows
  // too; without it no pixel is cleared.
  const bool hasMask = Int64(N - at) - stride * h >= maskStride * h;
  const Byte* mask = colour + stride * h;
  bool anyAlpha = false;
  // A 32-bit image with any nonzero alpha byte keeps its own alpha and ignores the mask; with all
  // alpha bytes zero it takes its transparency from the mask instead.
  if (bits == 32)
    for (Int64 y = 0; y < h && !anyAlpha; ++y)
      for (Int64 x = 0; x < w; ++x)
        if (colour[y * stride + 4 * x + 3]) anyAlpha = true;
  QImage img(int(w), int(h), QImage::Format_ARGB32);
  if (img.isNull()) return {};
  for (Int64 y = 0; y < h; ++y) {
    // Rows are stored bottom-up, so output row y reads stored row h - 1 - y.
    const Byte* row = colour + (h - 1 - y) * stride;
    const Byte* mrow = mask + (h - 1 - y) * maskStride;
    QRgb* out = reinterpret_cast<QRgb*>(img.scanLine(int(y)));
    for (Int64 x = 0; x < w; ++x) {
      QRgb c;
      switch (bits) {
        // At 1 bit, bit 7 of each byte is the leftmost pixel (x = 5 reads byte 0 shifted by 2); at
        // 4 bits, the high nibble is.
        case 1: c = table[row[x >> 3] >> (7 - (x & 7)) & 1]; break;
        case 4: c = table[row[x >> 1] >> (x & 1 ? 0 : 4) & 15]; break;
        case 8: c = table[row[x]]; break;
        case 24: c = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]); break;
        default: c = qRgba(row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]);
      }
      if (!anyAlpha) {
        // A mask bit of 1 makes the pixel fully transparent, keeping its colour; every other pixel
        // gets alpha 255.
        const bool clear = hasMask && (mrow[x >> 3] >> (7 - (x & 7)) & 1);
        c = clear ? qRgba(qRed(c), qGreen(c), qBlue(c), 0) : (c | 0xFF000000u);
      }
      out[x] = c;
    }
  }
  return img;
}

}  // namespace

QImage DecodeIconImage(const Byte* Data, size_t Size) {
  // The header must hold reserved 0, type 1 (icon) or 2 (cursor) and a nonzero count; 6 + 16
  // covers the header and the first 16-byte directory entry.
  if (!Data || Size < 6 + 16 || LKGetLE16(Data) != 0 || (LKGetLE16(Data + 2) != 1 && LKGetLE16(Data + 2) != 2) || LKGetLE16(Data + 4) == 0)
    return {};
  const Cardinal bytes = LKGetLE32(Data + 6 + 8), offset = LKGetLE32(Data + 6 + 12);
  // Offset is tested against Size before bytes is compared with Size - offset, so the sum never
  // wraps; at least 8 bytes are needed for the signature compare.
  if (offset > Size || bytes > Size - offset || bytes < 8) return {};
  const Byte* img = Data + offset;
  static const Byte kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (std::memcmp(img, kPng, 8) == 0) {
    // Compressed images state their size before any pixels are made.
    if (bytes < 24 || LKGetLE32(img + 16) == 0 || LKGetLE32(img + 20) == 0) return {};
    // The PNG header chunk follows the signature, its length and its type, putting the width and
    // height big-endian at bytes 16 and 20.
    const Cardinal w = LKGetBE32(img + 16);
    const Cardinal h = LKGetBE32(img + 20);
    if (w > kMaxSide || h > kMaxSide) return {};
    QImage q = QImage::fromData(img, int(bytes), "PNG");
    // Converted so that both the PNG and the bitmap path return Format_ARGB32.
    return q.isNull() ? q : q.convertToFormat(QImage::Format_ARGB32);
  }
  return DecodeDib(img, bytes);
}

TIcon::TIcon() = default;
TIcon::~TIcon() = default;

const std::vector<Byte>& TIcon::GetData() const {
  static const std::vector<Byte> none;
  // A static empty vector lets an empty icon still return a reference.
  return FState ? FState->Data : none;
}

Integer TIcon::GetWidth() const { return FState ? FState->Image.GetWidth() : 0; }
Integer TIcon::GetHeight() const { return FState ? FState->Image.GetHeight() : 0; }
void TIcon::SetWidth(Integer) { throw EInvalidGraphic("Cannot change the size of an icon"); }
void TIcon::SetHeight(Integer) { throw EInvalidGraphic("Cannot change the size of an icon"); }

void TIcon::Draw(TCanvas* ACanvas, const TRect& Rect) {
  if (!ACanvas || !FState) return;
  TBitmap& b = FState->Image;
  ACanvas->CopyFromSurface(Rect, &b, TRect{0, 0, b.GetWidth(), b.GetHeight()}, FState->Key);
}

std::unique_ptr<TGraphic> TIcon::Clone() const {
  auto c = std::make_unique<TIcon>();
  c->FState = FState;
  return c;
}

void TIcon::LoadFromStream(TStream* Stream) {
  const Int64 left = Stream->GetSize() - Stream->GetPosition();
  // Accepts at most 1 << 28 bytes (256 MiB). The new state is assigned only after decoding, so any
  // throw leaves the icon as it was.
  if (left <= 0 || left > (Int64(1) << 28)) throw EInvalidGraphic("Invalid icon");
  auto state = std::make_shared<TState>();
  state->Data.resize(static_cast<size_t>(left));
  Stream->ReadBuffer(state->Data.data(), left);
  const QImage img = DecodeIconImage(state->Data.data(), state->Data.size());
  if (img.isNull()) throw EInvalidGraphic("Invalid icon");
  // Transparent pixels take a colour no opaque pixel has.
  static const TColor keys[] = {clFuchsia, 0x00FE01, 0x01FEFE, 0xFE0001, 0x010101, 0xFEFE01, 0x7F017F, 0x017F7F};
  bool used[8] = {};
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb c = img.pixel(x, y);
      if (qAlpha(c) < 128) continue;
      const TColor t = RGB(Byte(qRed(c)), Byte(qGreen(c)), Byte(qBlue(c)));
      for (size_t k = 0; k < 8; ++k)
        if (keys[k] == t) used[k] = true;
    }
  TColor key = clFuchsia;
  for (size_t k = 0; k < 8; ++k)
    if (!used[k]) {
      key = keys[k];
      break;
    }
  QImage flat(img.size(), QImage::Format_RGB32);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb c = img.pixel(x, y);
      // The key is unpacked with red in its low byte, then green and blue, matching how RGB packed
      // the colours compared above.
      flat.setPixel(x, y, qAlpha(c) < 128 ? qRgb(int(key & 0xFF), int(key >> 8 & 0xFF), int(key >> 16 & 0xFF)) : c);
    }
  state->Image.FromQImage(flat);
  // The alpha channel is dropped here; from now on the key colour alone marks transparency.
  state->Image.SetPixelFormat(pf24bit);
  state->Key = key;
  FState = std::move(state);
  Changed();
}

void TIcon::SaveToStream(TStream* Stream) {
  // Writes the bytes exactly as loaded; an empty icon writes nothing.
  if (FState && !FState->Data.empty()) Stream->WriteBuffer(FState->Data.data(), Int64(FState->Data.size()));
}

void TIcon::Assign(TPersistent* Source) {
  if (!Source) {
    FState.reset();
    Changed();
    return;
  }
  if (auto* i = dynamic_cast<TIcon*>(Source)) {
    // Assigning an icon to itself returns without calling Changed.
    if (i == this) return;
    FState = i->FState;
    Changed();
    return;
  }
  TGraphic::Assign(Source);
}

void TIcon::AssignTo(TPersistent* Dest) {
  if (auto* b = dynamic_cast<TBitmap*>(Dest)) {
    if (!FState) {
      b->SetSize(0, 0);
      return;
    }
    b->Assign(&FState->Image);
    // The bitmap is made transparent with the key chosen at load.
    b->SetTransparentColor(FState->Key);
    b->SetTransparent(true);
    return;
  }
  TGraphic::AssignTo(Dest);
}

bool TIcon::LoadFromClipboardFormat(const TClipboard& Clip, Word Format) {
  const std::vector<Byte> data = Clip.GetAsData(Format);
  // No data gives false; bad data makes LoadFromStream raise.
  if (data.empty()) return false;
  TMemoryStream m;
  m.WriteBuffer(data.data(), Int64(data.size()));
  m.SetPosition(0);
  LoadFromStream(&m);
  return true;
}

void TIcon::SaveToClipboardFormat(TClipboard& Clip) {
  if (!FState) return;
  // Open and Close bracket both writes; the icon file bytes are added only when a format is
  // registered for icons (nonzero).
  Clip.Open();
  Clip.SetBitmap(FState->Image);
  if (const Word format = TPicture::ClipboardFormatOf(typeid(TIcon)); format != 0)
    Clip.SetAsData(format, FState->Data);
  Clip.Close();
}

namespace {

// Guards the table in both RegisterIconResource and FindIconResource.
std::mutex gIconResourcesLock;

std::map<String, std::vector<Byte>>& IconResources() {
  static std::map<String, std::vector<Byte>> table;
  return table;
}

String ResourceKey(const String& Name) {
  String k = Name;
  // Upper-casing both on registration and on lookup makes "app" and "App" one key.
  for (char& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return k;
}

}  // namespace

void RegisterIconResource(const String& Name, std::vector<Byte> Data) {
  std::lock_guard<std::mutex> g(gIconResourcesLock);
  IconResources()[ResourceKey(Name)] = std::move(Data);
}

const std::vector<Byte>* FindIconResource(const String& Name) {
  std::lock_guard<std::mutex> g(gIconResourcesLock);
  auto it = IconResources().find(ResourceKey(Name));
  // The pointer refers to the table's own entry; nothing is copied.
  return it == IconResources().end() ? nullptr : &it->second;
}

void TIcon::LoadFromResourceName(const String& Name) {
  const std::vector<Byte>* data = FindIconResource(Name);
  if (!data) throw EResNotFound("Resource " + Name + " not found");
  TMemoryStream m;
  m.WriteBuffer(data->data(), Int64(data->size()));
  m.SetPosition(0);
  LoadFromStream(&m);
}

bool LKDrawSystemIcon(Integer Id, TBitmap* Target) {
  struct TStock {
    Integer Id;
    const char* Theme;
    QStyle::StandardPixmap Style;
  };
  // Each stock number maps to a desktop theme icon name and a widget-style icon used when the
  // theme has none.
  static const TStock stock[] = {
      {LKIconApplication, "application-x-executable", QStyle::SP_TitleBarMenuButton},
      {LKIconError, "dialog-error", QStyle::SP_MessageBoxCritical},
      {LKIconQuestion, "dialog-question", QStyle::SP_MessageBoxQuestion},
      {LKIconWarning, "dialog-warning", QStyle::SP_MessageBoxWarning},
      {LKIconInformation, "dialog-information", QStyle::SP_MessageBoxInformation},
      {LKIconLogo, "start-here", QStyle::SP_ComputerIcon},
      {LKIconShield, "security-high", QStyle::SP_VistaShield},
  };
  // Target must have a size, since the icon is drawn at that size.
  if (Target == nullptr || Target->GetEmpty()) return false;
  const TStock* s = nullptr;
  for (const TStock& e : stock)
    if (e.Id == Id) s = &e;
  if (s == nullptr) return false;
  QIcon icon = QIcon::fromTheme(QString::fromLatin1(s->Theme));
  // The style fallback needs a widget application; without one only the theme can give the icon.
  if (icon.isNull() && qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
    icon = QApplication::style()->standardIcon(s->Style);
  if (icon.isNull()) return false;
  const QSize size(Target->GetWidth(), Target->GetHeight());
  // QIcon::pixmap may return a smaller image than asked; drawing it into the full rectangle scales
  // it up.
  const QImage picture = icon.pixmap(size).toImage();
  if (picture.isNull()) return false;
  QImage canvas = Target->ToQImage();
  {
    // The painter is scoped so that it has finished before the canvas is read back.
    QPainter p(&canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(QPoint(0, 0), size), picture);
  }
  const TPixelFormat format = Target->GetPixelFormat();
  Target->FromQImage(canvas);
  // FromQImage may change the bitmap's pixel format, so the earlier format is restored.
  if (Target->GetPixelFormat() != format) Target->SetPixelFormat(format);
  return true;
}
