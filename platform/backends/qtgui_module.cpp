// The Qt Gui module: fonts, text on bitmaps and the desktop's clipboard for
// platform/graphics.cpp, fontmetrics.cpp and clipboard.cpp, which load it
// on first use, so that a program reading and writing pictures maps Qt Gui
// only when it measures or draws text or uses the clipboard.
#include "platform/backends/qtgui_backend.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QThread>
#include <algorithm>

#include "platform/backends/qtgui_font.h"

// Metrics is built from Font in the constructor, so both describe the same face and pixel size,
// and every measuring call reuses it instead of building new metrics from the font.
struct TLKQtFont {
  explicit TLKQtFont(const QFont& F) : Font(F), Metrics(F) {}
  QFont Font;
  QFontMetrics Metrics;
};

namespace {

// The length is passed explicitly, so the conversion does not scan for a terminating zero and
// keeps any zero bytes inside the string.
QString FromUtf8(const String& S) { return QString::fromUtf8(S.data(), static_cast<qsizetype>(S.size())); }

std::vector<Byte> BytesOf(const QByteArray& A) { return std::vector<Byte>(A.begin(), A.end()); }

// May be null when the clipboard holds nothing; every reader below checks for that before use.
const QMimeData* Contents() { return QGuiApplication::clipboard()->mimeData(); }

class TQtGuiBackend final : public ILKQtGuiBackend {
 public:
  // qobject_cast yields null for a plain QCoreApplication, so only a GUI application counts.
  bool HasApplication() override { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

  // The caller owns the returned font and must hand it back to CloseFont; FontOf has already
  // clamped the size (for example, Height -5000 opens at 2000 pixels).
  TLKQtFont* OpenFont(const TLKFontSpec& Spec) override { return new TLKQtFont(lkqtgui::FontOf(Spec)); }
  void CloseFont(TLKQtFont* Font) override { delete Font; }

  TLKQtFontMetrics Metrics(const TLKQtFont* Font) override {
    return TLKQtFontMetrics{Font->Metrics.height(), Font->Metrics.ascent(), Font->Font.pixelSize()};
  }

  Integer Advance(const TLKQtFont* Font, const String& Text) override {
    return Font->Metrics.horizontalAdvance(FromUtf8(Text));
  }

  // The image starts fully transparent and the text is drawn in opaque black, so alpha alone tells
  // covered pixels from empty ones.
  void TextMask(const TLKQtFont* Font, const String& Text, Integer Orientation, Integer Left, Integer Top,
                Integer Width, Integer Height, Byte* Bits) override {
    // An empty box writes nothing to Bits.
    if (Width <= 0 || Height <= 0) return;
    QImage image(Width, Height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter p(&image);
      p.setRenderHint(QPainter::TextAntialiasing, false);
      p.setFont(Font->Font);
      p.setPen(Qt::black);
      // Translating by -Left, -Top maps the box's corner to the image's origin; the rotation comes
      // after, so it turns about the cell's corner, not about the box.
      p.translate(-Left, -Top);
      // Qt's positive angles turn clockwise on a y-down surface, hence the negation: Orientation
      // 900 gives rotate(-90), and the text runs upwards.
      if (Orientation != 0) p.rotate(-Orientation / 10.0);
      // The baseline sits at the ascent, so the cell's top edge lies on the origin.
      p.drawText(0, Font->Metrics.ascent(), FromUtf8(Text));
    }
    // Bits must hold Width x Height bytes; any alpha of 128 or more counts as covered.
    for (Integer y = 0; y < Height; ++y) {
      const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      Byte* out = Bits + static_cast<std::size_t>(y) * Width;
      for (Integer x = 0; x < Width; ++x) out[x] = qAlpha(line[x]) >= 128;
    }
  }

  // The clipboard is only used from the thread that owns the application.
  bool ClipboardUsable() override {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return app != nullptr && QThread::currentThread() == app->thread() && QGuiApplication::clipboard() != nullptr;
  }

  void ClipboardSet(const std::vector<TLKClipItem>& Items) override {
    // A fresh QMimeData gathers every item; setText and setData overwrite earlier values of the
    // same kind or type, so the last item wins.
    auto* data = new QMimeData;
    for (const TLKClipItem& item : Items) {
      const auto* bytes = reinterpret_cast<const char*>(item.Bytes.data());
      switch (item.Kind) {
        case TLKClipItem::Text:
          data->setText(QString::fromUtf8(bytes, static_cast<qsizetype>(item.Bytes.size())));
          break;
        case TLKClipItem::Data:
          data->setData(QString::fromStdString(item.Mime), QByteArray(bytes, static_cast<qsizetype>(item.Bytes.size())));
          break;
        case TLKClipItem::Image: {
          // Format_BGR888 has the same byte order as an Image item's pixels.
          QImage image(item.Width, item.Height, QImage::Format_BGR888);
          const std::size_t row = static_cast<std::size_t>(item.Width) * 3;
          if (item.Bytes.size() >= row * static_cast<std::size_t>(item.Height))
            for (Integer y = 0; y < item.Height; ++y) std::copy_n(item.Bytes.data() + y * row, row, image.scanLine(y));
          data->setImageData(image);
          break;
        }
      }
    }
    QGuiApplication::clipboard()->setMimeData(data);  // the clipboard takes ownership
  }

  void ClipboardClear() override { QGuiApplication::clipboard()->clear(); }

  bool ClipboardHasText() override {
    const QMimeData* data = Contents();
    return data != nullptr && data->hasText();
  }

  bool ClipboardHasImage() override {
    const QMimeData* data = Contents();
    return data != nullptr && data->hasImage();
  }

  bool ClipboardHasFormat(const String& Mime) override {
    const QMimeData* data = Contents();
    return data != nullptr && data->hasFormat(QString::fromStdString(Mime));
  }

  // toStdString yields UTF-8.
  String ClipboardText() override {
    const QMimeData* data = Contents();
    return data != nullptr && data->hasText() ? data->text().toStdString() : String();
  }

  std::vector<Byte> ClipboardData(const String& Mime) override {
    const QMimeData* data = Contents();
    // data() gives an empty array for a type the clipboard lacks, so a missing format reads as no
    // bytes.
    return data != nullptr ? BytesOf(data->data(QString::fromStdString(Mime))) : std::vector<Byte>();
  }

  bool ClipboardImage(Integer& Width, Integer& Height, std::vector<Byte>& Pixels) override {
    const QMimeData* data = Contents();
    if (data == nullptr || !data->hasImage()) return false;
    // Whatever format the clipboard's image has, it is converted to the Image item's
    // blue-green-red layout.
    const QImage image = qvariant_cast<QImage>(data->imageData()).convertToFormat(QImage::Format_BGR888);
    // A conversion that yields no image is treated as no image at all.
    if (image.isNull()) return false;
    Width = image.width();
    Height = image.height();
    const std::size_t row = static_cast<std::size_t>(Width) * 3;
    Pixels.resize(row * static_cast<std::size_t>(Height));
    // Rows are copied one at a time so the scan-line padding stays out of Pixels, which ends up
    // exactly Width x 3 x Height bytes.
    for (Integer y = 0; y < Height; ++y) std::copy_n(image.constScanLine(y), row, Pixels.data() + y * row);
    return true;
  }
};

}  // namespace

// LKBackendKind lets the loader check which kind of module it opened.
extern "C" __attribute__((visibility("default"))) const char* LKBackendKind() { return LK_QTGUI_BACKEND_KIND; }

// There is one backend object per process; the entry returns null unless Version equals
// kLKQtGuiBackendVersion.
extern "C" __attribute__((visibility("default"))) void* LKBackendEntry(int Version) {
  static TQtGuiBackend Backend;
  return Version == kLKQtGuiBackendVersion ? static_cast<ILKQtGuiBackend*>(&Backend) : nullptr;
}
