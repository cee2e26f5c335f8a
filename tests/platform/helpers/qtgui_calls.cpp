// Measures and draws text, reads a font's metrics and goes through the
// clipboard once each, printing what each answered, one line each ("text",
// "metrics", "clipboard"), then "end". With the argument "app" it runs
// inside a QGuiApplication first. The test runs it with and without the
// application, and beside a copy of the platform libraries with no Qt Gui
// module there: a call that cannot be served must raise its error, and the
// program must end normally.
#include <QGuiApplication>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/clipboard.h"
#include "platform/fontmetrics.h"
#include "platform/graphics.h"

int main(int argc, char** argv) {
  std::unique_ptr<QGuiApplication> App;
  if (argc > 1 && std::strcmp(argv[1], "app") == 0) App = std::make_unique<QGuiApplication>(argc, argv);

  try {
    TBitmap Bitmap(60, 30, pf24bit);
    TCanvas* C = Bitmap.GetCanvas();
    const TSize Extent = C->TextExtent("Hello");
    C->GetBrush()->SetStyle(bsClear);
    C->GetFont()->SetColor(clBlack);
    C->TextOut(2, 2, "Hello");
    int Ink = 0;
    for (Integer y = 0; y < Bitmap.GetHeight(); ++y)
      for (Integer x = 0; x < Bitmap.GetWidth(); ++x) Ink += C->GetPixel(x, y) == clBlack;
    std::printf("text width=%d height=%d ink=%d\n", Extent.cx, Extent.cy, Ink);
  } catch (const Exception& E) {
    std::printf("text error=%s\n", E.what());
  }

  try {
    const TLKFontMetrics M = GetFontMetrics(TFont());
    std::printf("metrics height=%d ascent=%d\n", M.Height, M.Ascent);
  } catch (const Exception& E) {
    std::printf("metrics error=%s\n", E.what());
  }

  const bool Available = ClipboardAvailable();
  try {
    Clipboard()->SetAsText("round trip");
    std::printf("clipboard available=%d text=%s\n", Available, Clipboard()->GetAsText().c_str());
  } catch (const Exception& E) {
    std::printf("clipboard available=%d error=%s\n", Available, E.what());
  }
  std::printf("end\n");
  return 0;
}
