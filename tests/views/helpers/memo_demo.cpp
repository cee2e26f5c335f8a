// A vector view over a picture with one memo object whose editor is open
// and focused, for looking at typing into a memo under a virtual X server
// driven by real X input. Every change of the text is logged to stderr
// ("text: ..."), and so is every refusing beep ("beeps: n"), so that a
// driven session can be followed. The memo's font is not locked, so the
// style and alignment shortcuts show. An argument names the memo's font
// face (UTF-8); the face and styles typed text takes are logged with the
// text.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "core/lkbitmap.h"
#include "views/lkrichedit.h"
#include "views/lkvectgeom.h"
#include "views/lumerakvect.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("memo");
  window.resize(720, 520);
  TLumerakVect v;
  v.SetParentWindow(&window);
  v.SetCenter(false);
  v.SetBounds(0, 0, 700, 500);
  // Diagonal stripes behind the memo.
  TLKBitmap* picture = v.GetLKBitmap();
  picture->Allocate(680, 480, lk24RGB);
  for (Integer row = 0; row < 480; ++row)
    for (Integer col = 0; col < 680; ++col) {
      const Byte tone = ((row + col) / 24) % 2 ? 170 : 110;
      picture->SetPixels_lk24RGB(col, row, TRGB{tone, Byte(tone / 2 + 60), Byte(200 - tone / 2)});
    }
  v.Update();
  v.SetObjKind(LKVTemplate, lkkMEMO);
  if (argc > 1) {
    TFont face;
    face.SetName(argv[1]);
    v.SetObjFont(LKVTemplate, &face);
  }
  v.SetObjRect(LKVTemplate, TRect{60, 60, 420, 200});
  v.SetObjPenColor(LKVTemplate, clBlack);
  v.SetObjFontHeight(LKVTemplate, -18);
  v.SetObjBrushStyle(LKVTemplate, bsSolid);
  v.SetObjBrushColor(LKVTemplate, clWhite);
  v.SetObjFontLocked(LKVTemplate, false);
  const Integer memo = v.AddNewObject();
  v.SetObjText(memo, "A memo: ");
  window.show();
  v.SetObjTextEditMode(memo);
  TLKTextControl* editor = v.GetMemoEditor();
  if (editor == nullptr) {
    std::fprintf(stderr, "no editor\n");
    return 1;
  }
  editor->Rich.Caret = editor->Rich.Length();
  editor->SetFocus();
  QTimer watch;
  std::string last;
  Integer beeps = GetBeepCount();
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (GetBeepCount() != beeps) {
      beeps = GetBeepCount();
      std::fprintf(stderr, "beeps: %d\n", int(beeps));
    }
    if (editor->Rich.Text == last) return;
    last = editor->Rich.Text;
    const auto info = v.MemoEditingGetCharInfo();
    const TFont& typed = info->Font;
    std::fprintf(stderr, "text: %s (face %s%s%s, height %d)\n", LKAnsiToUtf8(last).c_str(), typed.GetName().c_str(),
                 typed.GetStyle().Contains(fsBold) ? " bold" : "", typed.GetStyle().Contains(fsItalic) ? " italic" : "",
                 typed.GetHeight());
  });
  watch.start(100);
  return app.exec();
}
