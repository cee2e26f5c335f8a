// Text objects edited in place through the view's single-line editor: where
// and how it opens, typing (what Windows-1252 holds is kept, the rest
// refused), Enter, Escape, leaving it, the box that follows the text, and
// the mouse roads into it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <vector>

#include "platform/forms.h"
#include "views/vect_fixture.h"

namespace {

using Vt = TLKMouseInteractVt;

class VectTextEdit : public VectTest {
 protected:
  /// A text object "Hi" in Arial of height -16, black on solid yellow.
  Integer Text(TRect R = {20, 30, 120, 60}) {
    QApplication::setActiveWindow(&form_);  // so that the editor can take the focus
    Load(300, 200);
    const Integer h = Add(lkkTEXT, R);
    v_->SetObjText(h, "Hi");
    TFont f;
    f.SetName("Arial");
    f.SetHeight(-16);
    v_->SetObjFont(h, &f);
    v_->SetObjPenColor(h, clRed);
    v_->SetObjBrushColor(h, clYellow);
    v_->SetObjBrushStyle(h, bsSolid);
    return h;
  }
  /// F2 on the object, selected alone.
  TLKEdit* Open(Integer h) {
    v_->UnSelAllObjects();
    v_->AddSelObject(h);
    Word key = VK_F1 + 1;
    v_->KeyDown(key, {});
    return v_->GetTextEditor();
  }
  /// F2 on the memo object m, selected alone, with a font of height -14.
  TLKTextControl* OpenMemo(Integer m) {
    v_->SetObjFontHeight(m, -14);
    v_->UnSelAllObjects();
    v_->AddSelObject(m);
    Word f2 = VK_F1 + 1;
    v_->KeyDown(f2, {});
    return v_->GetMemoEditor();
  }
  /// A key as the keyboard gives it to the editor's widget.
  static void Key(TLKEdit* E, int QtKey, const QString& Text = QString()) {
    QKeyEvent down(QEvent::KeyPress, QtKey, Qt::NoModifier, Text);
    QApplication::sendEvent(E->GetWidget(), &down);
    QKeyEvent up(QEvent::KeyRelease, QtKey, Qt::NoModifier, Text);
    QApplication::sendEvent(E->GetWidget(), &up);
  }
  static void Type(TLKEdit* E, const QString& Text) {
    for (QChar c : Text) Key(E, c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : Qt::Key_unknown, c);
  }
  /// Width of Text in the editor's font.
  static Integer Width(TLKEdit* E, const String& Text) {
    TBitmap b(1, 1, pf24bit);
    b.GetCanvas()->SetFont(E->GetFont());
    return b.GetCanvas()->TextWidth(Text);
  }
};

TEST_F(VectTextEdit, OpensOverTheTextInItsFontAtTheZoom) {
  const Integer h = Text();
  TLKEdit* e = v_->GetTextEditor();
  ASSERT_NE(e, nullptr);  // made by the constructor, hidden
  EXPECT_FALSE(e->GetVisible());
  Integer opened = 0;
  v_->OnActivateTextEdit = [&](TObject*) { ++opened; };
  v_->SetZoom(200);
  v_->SetViewXY(0, 0);
  Open(h);
  ASSERT_EQ(v_->GetObjTextEditMode(), h);
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(e->GetVisible());
  EXPECT_EQ(e->GetParent(), v_);
  EXPECT_EQ(e->GetBoundsRect(), (TRect{40, 60, 240, 120}));
  EXPECT_EQ(e->GetText(), "Hi");
  EXPECT_EQ(e->GetFont()->GetHeight(), -32);
  EXPECT_EQ(e->GetFont()->GetName(), "Arial");
  EXPECT_EQ(e->GetFont()->GetColor(), clRed);
  EXPECT_EQ(e->GetColor(), clYellow);
  EXPECT_EQ(e->GetBorderStyle(), bsNone);
  EXPECT_TRUE(e->Focused());
  // Without a fill the editor takes the view's colour.
  v_->SetObjBrushStyle(h, bsClear);
  EXPECT_EQ(e->GetColor(), v_->GetColor());
  // A text that may not be edited opens nothing.
  Key(e, Qt::Key_Escape);
  v_->SetObjTextEditable(h, false);
  Open(h);
  EXPECT_EQ(v_->GetObjTextEditMode(), -1);
  EXPECT_FALSE(e->GetVisible());
}

TEST_F(VectTextEdit, EditorsFollowTheViewWhenItScrollsOrZooms) {
  const Integer h = Text();
  const Integer m = Add(lkkMEMO, {20, 100, 200, 180});
  // Where the object's box lies on the screen now.
  auto box = [&](Integer o) {
    const TRect r = v_->GetObjRect(o);
    return TRect{v_->XBmp2Scr(r.Left), v_->YBmp2Scr(r.Top), v_->XBmp2Scr(r.Right), v_->YBmp2Scr(r.Bottom)};
  };
  // Zoomed in first, so that the scroll bars are there before the editor
  // opens (a change of the client size closes it).
  v_->SetZoom(200);
  v_->SetViewXY(0, 0);
  TLKEdit* e = Open(h);
  ASSERT_EQ(e->GetBoundsRect(), (TRect{40, 60, 240, 120}));
  std::vector<Integer> changes;
  v_->OnViewChange = [&](TObject*, Integer c) { changes.push_back(c); };
  v_->SetZoom(300);
  ASSERT_EQ(v_->GetObjTextEditMode(), h);
  EXPECT_EQ(e->GetBoundsRect(), box(h));
  EXPECT_EQ(e->GetFont()->GetHeight(), -48);
  const TRect zoomed = e->GetBoundsRect();
  v_->SetViewXY(30, 20);
  EXPECT_NE(box(h), zoomed);
  EXPECT_EQ(e->GetBoundsRect(), box(h));
  EXPECT_EQ(e->GetBoundsRect().Left, 60 - 30);
  EXPECT_EQ(changes, (std::vector<Integer>{1, 0}));  // the view's own event still fires
  Key(e, Qt::Key_Return);
  // The memo's editor likewise, one pixel wider and taller than the box.
  TLKTextControl* me = OpenMemo(m);
  v_->SetViewXY(45, 90);
  const TRect b = box(m);
  EXPECT_EQ(b.Left, 60 - 45);
  EXPECT_EQ(me->GetBoundsRect(), (TRect{b.Left, b.Top, b.Right + 1, b.Bottom + 1}));
  v_->CancelInteracts();
  // Without an edited object a scroll moves no editor.
  const TRect closed = me->GetBoundsRect();
  v_->SetViewXY(0, 0);
  EXPECT_EQ(me->GetBoundsRect(), closed);
}

TEST_F(VectTextEdit, EnterKeepsTypedTextEscapeTakesItBack) {
  const Integer h = Text();
  Integer changed = 0, closed = 0;
  v_->OnVectorialChanged = [&](TObject*) { ++changed; };
  v_->OnDeactivateTextEdit = [&](TObject*) { ++closed; };
  TLKEdit* e = Open(h);
  Type(e, "abc");
  EXPECT_EQ(v_->GetObjText(h), "Hi");  // the object changes only when the edit ends
  // While the editor is open the view draws only a frame; once it closes
  // the object shows its text (red) again.
  const auto redInBox = [&] {
    v_->PaintNow();
    TLKBitmap* back = v_->GetBackBufferLK();
    Integer n = 0;
    for (Integer y = 32; y < 58; ++y)
      for (Integer x = 22; x < 118; ++x) {
        const Byte* p = static_cast<const Byte*>(back->GetScanLine(y)) + x * 3;
        n += p[2] > 200 && p[1] < 80 && p[0] < 80;
      }
    return n;
  };
  EXPECT_EQ(redInBox(), 0);
  Key(e, Qt::Key_Return);
  EXPECT_GT(redInBox(), 0);
  EXPECT_EQ(v_->GetObjText(h), "Hiabc");
  EXPECT_EQ(v_->GetObjTextEditMode(), -1);
  EXPECT_FALSE(e->GetVisible());
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(changed, 2);  // once from closing, once from Enter
  // Escape after typing: the object keeps the text it had, and its box.
  v_->SetObjTextAutoSize(h, true);
  const TRect box = v_->GetObjRect(h);
  e = Open(h);
  Type(e, "xyz");
  Key(e, Qt::Key_Escape);
  EXPECT_EQ(v_->GetObjTextEditMode(), -1);
  EXPECT_EQ(v_->GetObjText(h), "Hiabc");
  EXPECT_EQ(v_->GetObjRect(h), box);
}

TEST_F(VectTextEdit, KeepsWhatTheCodePageHolds) {
  const Integer h = Text();
  TLKEdit* e = Open(h);
  const Integer beeps = GetBeepCount();
  // Accented Latin and the euro sign have Windows-1252 bytes.
  Key(e, Qt::Key_unknown, QString::fromUtf8("\xC3\xA9"));       // é
  Key(e, Qt::Key_unknown, QString::fromUtf8("\xE2\x82\xAC"));   // €
  EXPECT_EQ(GetBeepCount(), beeps);
  // Chinese and Greek do not: refused with a beep, nothing typed.
  Key(e, Qt::Key_unknown, QString::fromUtf8("\xE4\xB8\xAD"));   // 中
  Key(e, Qt::Key_unknown, QString::fromUtf8("\xCE\xA9"));       // Ω
  EXPECT_EQ(GetBeepCount(), beeps + 2);
  // A paste that brings such a character is refused whole.
  static_cast<QLineEdit*>(e->GetWidget())->insert(QString::fromUtf8("z\xE4\xB8\xAD"));
  EXPECT_EQ(GetBeepCount(), beeps + 3);
  // Tab stays in the editor and types nothing.
  Key(e, Qt::Key_Tab, "\t");
  EXPECT_TRUE(e->GetVisible());
  EXPECT_EQ(e->GetText(), "Hi\xC3\xA9\xE2\x82\xAC");
  Key(e, Qt::Key_Return);
  EXPECT_EQ(v_->GetObjText(h), "Hi\xE9\x80");
}

TEST_F(VectTextEdit, LeavingTheEditorKeepsTheText) {
  const Integer h = Text();
  TEdit other;
  other.SetParentWindow(&form_);
  other.SetBounds(500, 10, 100, 20);
  other.Show();
  TLKEdit* e = Open(h);
  ASSERT_TRUE(e->Focused());
  Type(e, "ok");
  other.SetFocus();
  Application->ProcessMessages();
  EXPECT_EQ(v_->GetObjTextEditMode(), -1);
  EXPECT_EQ(v_->GetObjText(h), "Hiok");
  EXPECT_TRUE(other.Focused());  // the view does not take the focus back
  // A press on the view ends an edit too.
  e = Open(h);
  Type(e, "k");
  Click(250, 180);
  EXPECT_EQ(v_->GetObjTextEditMode(), -1);
  EXPECT_EQ(v_->GetObjText(h), "Hiokk");
}

TEST_F(VectTextEdit, BoxFollowsTheTextWhenItSizesItself) {
  const Integer h = Text({20, 30, 200, 60});
  v_->SetObjText(h, "");
  v_->SetObjTextAutoSize(h, true);
  v_->SetZoom(200);
  TLKEdit* e = Open(h);
  Type(e, "abc");
  // While typing: room for one "M" more, in picture pixels.
  const Integer abc = Width(e, "abc"), m = Width(e, "M");
  EXPECT_EQ(v_->GetObjRect(h).Right, 20 + (abc + m) / 2);
  Key(e, Qt::Key_Return);
  EXPECT_EQ(v_->GetObjRect(h).Right, 20 + abc / 2);
  EXPECT_EQ(v_->GetObjText(h), "abc");
}

TEST_F(VectTextEdit, DoubleClickAndNewTextOpenTheEditor) {
  const Integer h = Text();
  v_->SetMouseInteractVt(Vt{miObjectSelect});
  Integer dbl = -1;
  v_->OnObjectDblClick = [&](TObject*, Integer o) { dbl = o; };
  // A double click inside the box: the second press comes with ssDouble.
  Click(50, 45);
  v_->MouseDown(mbLeft, TShiftState{ssLeft, ssDouble}, 50, 45);
  v_->MouseUp(mbLeft, TShiftState{ssDouble}, 50, 45);
  EXPECT_EQ(dbl, h);
  EXPECT_EQ(v_->GetObjTextEditMode(), h);
  EXPECT_TRUE(v_->GetTextEditor()->GetVisible());
  EXPECT_EQ(v_->GetSelObjectCount(), 1);
  // A text object drawn out with the mouse is edited at once.
  v_->SetMouseInteractVt(Vt{miPutText});
  EXPECT_EQ(v_->GetObjTextEditMode(), -1);
  Drag({{100, 100}, {150, 120}, {200, 130}});
  const Integer added = v_->GetObjectAt(v_->GetObjectCount() - 1);
  ASSERT_NE(added, h);
  EXPECT_EQ(v_->GetObjKind(added), lkkTEXT);
  EXPECT_EQ(v_->GetObjTextEditMode(), added);
  Type(v_->GetTextEditor(), "new");
  Key(v_->GetTextEditor(), Qt::Key_Return);
  EXPECT_EQ(v_->GetObjText(added), "new");
  // Unless the view is told not to.
  v_->EditNewText = false;
  Drag({{100, 150}, {200, 180}});
  EXPECT_EQ(v_->GetObjTextEditMode(), -1);
}

TEST_F(VectTextEdit, KeysWithoutKeyCodeTypeIntoBothEditors) {
  // A national layout's accented letter and shifted punctuation come with
  // no key code of their own; their characters are typed all the same.
  const Integer h = Text();
  TLKEdit* e = Open(h);
  Key(e, Qt::Key_Eacute, QString::fromUtf8("\xC3\xA9"));
  Key(e, Qt::Key_Exclam, "!");
  Key(e, Qt::Key_Return);
  EXPECT_EQ(v_->GetObjText(h), "Hi\xE9!");
  const Integer m = Add(lkkMEMO, {20, 100, 200, 180});
  v_->SetObjText(m, "");
  ASSERT_TRUE(OpenMemo(m)->Focused());
  for (const auto& [key, text] : {std::pair{Qt::Key_Eacute, QString::fromUtf8("\xC3\xA9")},
                                  std::pair{Qt::Key_Exclam, QString("!")},
                                  std::pair{Qt::Key_unknown, QString::fromUtf8("\xE4\xB8\xAD")}}) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(QApplication::focusWidget(), &down);
  }
  v_->CancelInteracts();
  EXPECT_EQ(v_->GetObjText(m), "\xE9!");
}

TEST_F(VectTextEdit, MemoCtrlShortcutsFromTheKeyboard) {
  // Ctrl+B, Ctrl+E and Ctrl+I reach the memo as a keyboard gives them to the
  // focused widget: Ctrl goes down first, the letter comes with its control
  // character as text.
  Text();
  const Integer m = Add(lkkMEMO, {20, 100, 200, 180});
  v_->SetObjText(m, "ab");
  v_->SetObjFontLocked(m, false);
  TLKTextControl* memo = OpenMemo(m);
  ASSERT_TRUE(memo->Focused());
  memo->Rich.Caret = memo->Rich.Length();
  const auto send = [](int QtKey, Qt::KeyboardModifiers Mods, const QString& Text) {
    for (QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QKeyEvent e(t, QtKey, Mods, Text);
      QApplication::sendEvent(QApplication::focusWidget(), &e);
    }
  };
  const auto ctrl = [&](int QtKey) {
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    QApplication::sendEvent(QApplication::focusWidget(), &down);
    send(QtKey, Qt::ControlModifier, QString(QChar(QtKey - Qt::Key_A + 1)));
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    QApplication::sendEvent(QApplication::focusWidget(), &up);
  };
  ctrl(Qt::Key_B);
  send(Qt::Key_X, Qt::NoModifier, "x");
  ctrl(Qt::Key_I);
  send(Qt::Key_Y, Qt::NoModifier, "y");
  ctrl(Qt::Key_E);
  ASSERT_EQ(memo->Rich.Text, "abxy");
  EXPECT_EQ(lkcharinfo::Styles(memo->Rich.CharInfo(1)), TFontStyles{});
  EXPECT_EQ(lkcharinfo::Styles(memo->Rich.CharInfo(2)), TFontStyles{fsBold});
  EXPECT_EQ(lkcharinfo::Styles(memo->Rich.CharInfo(3)), (TFontStyles{fsBold, fsItalic}));
  for (Integer i = 0; i < 4; ++i) EXPECT_EQ(lkcharinfo::Align(memo->Rich.CharInfo(i)), lkjCenter) << i;
}

// The editing operations called by name: the key handlers tell
// OnTextKeyDown first (with the editor as sender), which may take the key
// away; placing the editor follows the object; closing it gives the text
// back but leaves the edited object set until the caller resets it.
TEST_F(VectTextEdit, EditingOperationsByName) {
  const Integer h = Text();
  std::vector<std::pair<TObject*, Word>> told;
  bool swallow = false;
  v_->OnTextKeyDown = [&](TObject* Sender, Word& Key, TShiftState) {
    told.emplace_back(Sender, Key);
    if (swallow) Key = 0;
  };
  TLKEdit* e = Open(h);
  EXPECT_TRUE(v_->IsEditMode());
  Word key = VK_RETURN;
  swallow = true;
  v_->TextEditKeyDown(e, key, {});
  EXPECT_EQ(key, 0);
  EXPECT_EQ(v_->GetObjTextEditMode(), h);  // the handler took the Enter away
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], (std::pair<TObject*, Word>{e, VK_RETURN}));
  swallow = false;

  v_->GetObj(h)->X1 += 10;
  v_->GetObj(h)->X2 += 10;
  v_->UpdateTextEdit();
  EXPECT_EQ(e->GetLeft(), v_->XBmp2Scr(30));

  Type(e, "yo");
  v_->RemoveTextEdit();
  EXPECT_EQ(v_->GetObjText(h), "Hiyo");
  EXPECT_FALSE(e->GetVisible());
  EXPECT_TRUE(v_->IsEditMode());
  EXPECT_EQ(v_->GetObjTextEditMode(), h);
  v_->CancelInteracts();
  EXPECT_FALSE(v_->IsEditMode());

  const Integer m = Add(lkkMEMO, {20, 100, 200, 180});
  TLKTextControl* me = OpenMemo(m);
  ASSERT_EQ(v_->GetObjTextEditMode(), m);
  told.clear();
  key = VK_ESCAPE;
  v_->MemoEditKeyDown(me, key, {});
  EXPECT_EQ(key, 0);
  EXPECT_FALSE(v_->IsEditMode());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], (std::pair<TObject*, Word>{me, VK_ESCAPE}));
}

// A memo that sizes itself grows its editor by whole lines while the typed
// text needs more room, and keeps the grown height when the editor closes.
TEST_F(VectTextEdit, SelfSizingMemoGrowsByLinesAndKeepsTheHeight) {
  QApplication::setActiveWindow(&form_);
  Load(300, 200);
  const Integer m = Add(lkkMEMO, {20, 20, 200, 45});
  v_->SetObjText(m, "one");
  v_->SetObjTextAutoSize(m, true);
  TLKTextControl* me = OpenMemo(m);
  ASSERT_EQ(v_->GetObjTextEditMode(), m);
  const auto settle = [] {
    for (int i = 0; i < 30; ++i) QApplication::processEvents();
  };
  settle();
  const Integer before = me->GetHeight();
  const Integer line = me->GetCaretHeight();
  ASSERT_GT(line, 0);
  me->Rich.Caret = me->Rich.Length();
  const std::string typed = " two three four five six seven eight nine ten eleven twelve thirteen fourteen";
  for (char c : typed) me->KeyPress(c);
  settle();
  const Integer after = me->GetHeight();
  EXPECT_GT(after, before + line);
  EXPECT_EQ((after - before) % line, 0) << after << " " << before << " " << line;
  // Every character laid out inside the grown editor.
  const Integer last = me->Rich.Length() - 1;
  EXPECT_LE(me->GetCharPos(last).Y + line, me->GetClientHeight());
  const Integer client = me->GetClientHeight();
  Word key = VK_ESCAPE;
  me->KeyDown(key, {});
  ASSERT_EQ(v_->GetObjTextEditMode(), -1);
  EXPECT_EQ(v_->GetObjRect(m).Bottom, 20 + client);
  EXPECT_EQ(v_->GetObjText(m), "one" + typed);
}

// The editor on its own: Tab reaches no key handler, Tab and the page and
// cursor keys are its own, a typed character the code page lacks is refused
// with a beep, and a refused paste neither changes the text nor tells of a
// change, while the next edit does.
TEST(TextEditorAlone, KeysCharactersAndRefusedPastes) {
  TLKEdit e;
  std::vector<int> pressed;
  e.OnKeyPress = [&](TObject*, char& K) { pressed.push_back(K); };
  for (char k : {'a', '\t'}) e.KeyPress(k);
  EXPECT_EQ(pressed, (std::vector<int>{'a', 0}));
  e.OnKeyPress = nullptr;
  struct Row {
    WPARAM key;
    LRESULT wanted;
  };
  for (const Row& r : {Row{VK_TAB, 1}, Row{VK_RETURN, 0}, Row{32, 0}, Row{33, 1}, Row{40, 1}, Row{41, 0}})
    EXPECT_EQ(e.Perform(CM_WANTSPECIALKEY, r.key, 0), r.wanted) << r.key;
  const Integer beeps = GetBeepCount();
  EXPECT_EQ(e.Perform(WM_UNICHAR, 0x20AC, 0), 0);  // the euro sign
  EXPECT_EQ(GetBeepCount(), beeps);
  EXPECT_EQ(e.Perform(WM_UNICHAR, 0x4E2D, 0), 1);
  EXPECT_EQ(GetBeepCount(), beeps + 1);
  Integer changes = 0;
  e.OnChange = [&](TObject*) { ++changes; };
  e.SetText("ok");
  ASSERT_EQ(changes, 1);
  e.SetText("z\xE4\xB8\xAD");
  EXPECT_EQ(e.GetText(), "ok");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(GetBeepCount(), beeps + 2);
  e.SetText("ok\xC3\xA9");
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(e.GetAnsiText(), "ok\xE9");
  e.OnChange = nullptr;
}

}  // namespace
