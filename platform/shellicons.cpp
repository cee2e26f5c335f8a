#include "platform/shellicons.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <map>
#include <vector>

#include "platform/shellicons_qt.h"

namespace {

struct TShellIcons {
  QFileIconProvider Provider;
  QMimeDatabase Mime;
  std::vector<QIcon> Icons;
  std::map<String, Integer> ByKey;  // "dir", "dir-open", or the MIME type

  Integer Index(const String& Key, const QIcon& Icon) {
    auto it = ByKey.find(Key);
    if (it != ByKey.end()) return it->second;
    const Integer i = Icon.isNull() ? -1 : static_cast<Integer>(Icons.size());
    if (i >= 0) Icons.push_back(Icon);
    ByKey.emplace(Key, i);
    return i;
  }
};

TShellIcons& Shell() {
  static TShellIcons s;
  return s;
}

// The shortcut overlay: a small white square with a black frame and an
// arrow bent up to the right, in the icon's lower left corner.
QIcon WithLinkOverlay(const QIcon& Base) {
  QIcon Out;
  for (int Side : {16, 24, 32, 48}) {
    QPixmap P = Base.pixmap(Side, Side);
    if (P.isNull()) continue;
    P = P.scaled(Side, Side);
    QPainter G(&P);
    const int Box = std::max(7, Side * 7 / 16);
    const QRect R(0, Side - Box, Box, Box);
    G.fillRect(R, Qt::white);
    G.setPen(QPen(Qt::black, 1));
    G.drawRect(R.adjusted(0, 0, -1, -1));
    const int M = std::max(2, Box / 4);
    const QPoint From(R.left() + M, R.bottom() - M), To(R.right() - M, R.top() + M);
    G.setPen(QPen(Qt::black, Side >= 32 ? 2 : 1));
    G.drawLine(From, QPoint(From.x(), To.y() + M));
    G.drawLine(QPoint(From.x(), To.y() + M), To);
    G.drawLine(To, QPoint(To.x() - M, To.y()));
    G.drawLine(To, QPoint(To.x(), To.y() + M));
    G.end();
    Out.addPixmap(P);
  }
  return Out;
}

Integer PlainIconIndex(const String& Path, bool Open);

}  // namespace

Integer LKShellIconIndex(const String& Path, bool Open) {
  const QFileInfo info(QString::fromStdString(Path));
  if (!info.isSymLink()) return PlainIconIndex(Path, Open);
  // A link shows its target's icon with the shortcut overlay.
  TShellIcons& s = Shell();
  const Integer Plain = PlainIconIndex(Path, Open);
  if (Plain < 0) return -1;
  const String Key = "link:" + std::to_string(Plain);
  auto it = s.ByKey.find(Key);
  if (it != s.ByKey.end()) return it->second;
  return s.Index(Key, WithLinkOverlay(s.Icons[std::size_t(Plain)]));
}

namespace {

Integer PlainIconIndex(const String& Path, bool Open) {
  TShellIcons& s = Shell();
  const QFileInfo info(QString::fromStdString(Path));
  if (info.isDir()) {
    if (Open) {
      const QIcon open = QIcon::fromTheme("folder-open");
      if (!open.isNull()) return s.Index("dir-open", open);
    }
    return s.Index("dir", s.Provider.icon(QFileIconProvider::Folder));
  }
  // One icon per file type: the provider's icon of a file stands for every
  // file of its type, so thousands of files cost one lookup each.
  const QMimeType type = s.Mime.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
  const String key = type.name().toStdString();
  auto it = s.ByKey.find(key);
  if (it != s.ByKey.end()) return it->second;
  QIcon icon = QIcon::fromTheme(type.iconName());
  if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
  if (icon.isNull()) icon = s.Provider.icon(QFileIconProvider::File);
  return s.Index(key, icon);
}

}  // namespace

Integer LKShellIconCount() { return static_cast<Integer>(Shell().Icons.size()); }

QIcon LKShellIcon(Integer Index) {
  const auto& icons = Shell().Icons;
  return Index >= 0 && Index < static_cast<Integer>(icons.size()) ? icons[std::size_t(Index)] : QIcon();
}
