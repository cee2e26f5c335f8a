/*
 * Runs a drag out of a control: Begin arms it at an origin, Move runs it once the pointer leaves
 * the threshold square, and Run hands the payload to the test sink when one is set, else to Qt's
 * drag loop; one sink serves every operation.
 */
#include "platform/dragdrop.h"

#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <cstdlib>

#include "platform/controls.h"
#include "platform/graphics.h"

namespace {
TDragOperation::TDragSink& Sink() {
  static TDragOperation::TDragSink sink;
  return sink;
}
}  // namespace

void TDragOperation::SetDragSink(TDragSink S) { Sink() = std::move(S); }

bool TDragOperation::Begin(bool Immediate, Integer Threshold, TPoint Origin) {
  // Disarms any earlier drag first, so a refused empty payload leaves nothing armed.
  End();
  if (Payload.FileNames.empty() && Payload.Image == nullptr) return false;
  FOrigin = Origin;
  FThreshold = Threshold >= 0 ? Threshold : QApplication::startDragDistance();
  FArmed = true;
  if (Immediate) Run();
  return true;
}

bool TDragOperation::Move(TPoint P) {
  if (!FArmed) return false;
  // Runs once either axis reaches Threshold; with threshold 10 from (0,0), (9,9) stays armed and
  // (10,0) runs.
  if (std::abs(P.X - FOrigin.X) < FThreshold && std::abs(P.Y - FOrigin.Y) < FThreshold) return false;
  Run();
  return true;
}

void TDragOperation::End() { FArmed = false; }

void TDragOperation::Run() {
  // Disarmed before running, so a later Move does not start the drag again.
  FArmed = false;
  FDropped = false;
  if (Sink()) {
    FDropped = Sink()(Payload);
    return;
  }
  QWidget* w = FSource != nullptr ? FSource->GetPeer() : nullptr;
  if (w == nullptr) return;
  auto* data = new QMimeData;
  QList<QUrl> urls;
  QString text;
  for (const String& name : Payload.FileNames) {
    // Other programs do not share our working folder.
    const QString path = QFileInfo(QString::fromStdString(name)).absoluteFilePath();
    urls.push_back(QUrl::fromLocalFile(path));
    if (!text.isEmpty()) text += '\n';
    text += path;
  }
  if (!urls.isEmpty()) {
    data->setUrls(urls);
    data->setText(text);
  }
  if (Payload.Image != nullptr) data->setImageData(Payload.Image->ToQImage());
  auto* drag = new QDrag(w);
  drag->setMimeData(data);
  // Blocks in Qt's drag loop; any result but IgnoreAction counts as dropped.
  FDropped = drag->exec(Qt::CopyAction) != Qt::IgnoreAction;
}
