// Draws memo objects through a vector drawing in a process that has no
// QApplication, only a QGuiApplication: a widget made on the way ends the
// program (Qt refuses widgets without the widget application). Prints the
// digest of the picture ("digest <hex>") and exits 0.
#include <QGuiApplication>
#include <cstdio>

#include "views/memo_scene.h"

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  std::printf("digest %016llx\n", static_cast<unsigned long long>(memoscene::DrawDigest()));
  return 0;
}
