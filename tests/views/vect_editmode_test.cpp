// Opening and closing the in-place editors of text and memo objects: which
// object is edited and selected, what the object keeps when the editor
// closes (text, box, memo styles), the caret style once no memo is open,
// the editor's font, the keys that open and close it, self-sizing at the
// view's zoom, and closing when the view is resized or destroyed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "views/vect_fixture.h"

namespace vect_editmode_test {

class VectEditMode : public VectTest {
 protected:
  void SetUp() override {
    VectTest::SetUp();
    QApplication::setActiveWindow(&form_);  // so that the editors can take the focus
    Load(300, 200);
  }
  Integer Text(TRect R, const std::string& S, Integer FontHeight = -16) {
    const Integer h = Add(lkkTEXT, R);
    v_->SetObjKind(h, lkkTEXT);
    v_->SetObjText(h, S);
    TFont f;
    f.SetName("Arial");
    f.SetHeight(FontHeight);
    v_->SetObjFont(h, &f);
    return h;
  }
  Integer Memo(TRect R, const std::string& S) {
    const Integer h = Add(lkkMEMO, R);
    v_->SetObjKind(h, lkkMEMO);
    v_->SetObjText(h, S);
    v_->SetObjFontHeight(h, -14);
    return h;
  }
  static void Key(TLKEdit* E, int QtKey, const QString& Text = QString()) {
    QKeyEvent down(QEvent::KeyPress, QtKey, Qt::NoModifier, Text);
    QApplication::sendEvent(E->GetWidget(), &down);
    QKeyEvent up(QEvent::KeyRelease, QtKey, Qt::NoModifier, Text);
    QApplication::sendEvent(E->GetWidget(), &up);
  }
  static void Type(TLKEdit* E, const std::string& Letters) {
    for (char c : Letters) Key(E, Qt::Key_A + (c - 'a'), QString(QChar(c)));
  }
};

// Opening an object's editor selects that object alone; asking again for
// the object being edited changes nothing; asking for another one closes
// the first editor, which keeps what was typed.
TEST_F(VectEditMode, OpeningSelectsTheObjectAndClosesTheEditorBefore) {
  const Integer a = Text({20, 20, 120, 50}, "A");
  const Integer b = Text({20, 80, 120, 110}, "B");
  const Integer other = Add(lkkBOX, {200, 20, 250, 60});
  Integer opened = 0, closed = 0;
  v_->OnActivateTextEdit = [&](TObject*) { ++opened; };
  v_->OnDeactivateTextEdit = [&](TObject*) { ++closed; };
  v_->AddSelObject(other);
  v_->SetObjTextEditMode(a);
  EXPECT_EQ(v_->GetObjTextEditMode(), a);
  EXPECT_TRUE(v_->IsSelObject(a));
  EXPECT_FALSE(v_->IsSelObject(other));
  EXPECT_EQ(v_->GetSelObjectCount(), 1);
  Type(v_->GetTextEditor(), "xy");
  v_->SetObjTextEditMode(a);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(closed, 0);
  EXPECT_EQ(v_->GetTextEditor()->GetAnsiText(), "Axy");
  v_->SetObjTextEditMode(b);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(v_->GetObjText(a), "Axy");
  EXPECT_EQ(v_->GetObjTextEditMode(), b);
  EXPECT_EQ(v_->GetTextEditor()->GetAnsiText(), "B");
  v_->CancelInteracts();
  EXPECT_EQ(v_->GetObjText(b), "B");
}

// Objects that do not size themselves keep their box when their editor
// closes, however often they are opened and closed.
TEST_F(VectEditMode, ClosingKeepsTheBoxOfObjectsThatDoNotSizeThemselves) {
  const Integer t = Text({20, 20, 220, 50}, "text");
  const Integer m = Memo({20, 80, 160, 150}, "memo");
  for (const Integer h : {t, m}) {
    SCOPED_TRACE(h == t ? "text" : "memo");
    const TRect box = v_->GetObjRect(h);
    for (int round = 0; round < 2; ++round) {
      v_->SetObjTextEditMode(h);
      ASSERT_EQ(v_->GetObjTextEditMode(), h);
      if (h == t) Type(v_->GetTextEditor(), "ab");
      v_->CancelInteracts();
      EXPECT_EQ(v_->GetObjRect(h), box);
    }
  }
  EXPECT_EQ(v_->GetObjText(t), "textabab");
}

// A memo's styles go into the editor with its text and come back with it;
// a style no character uses any more is dropped on the way back.
TEST_F(VectEditMode, MemoStylesGoThroughTheEditor) {
  const Integer m = Memo({20, 20, 200, 100}, "ab");
  TLKMemoEditCharInfo bold;
  bold.Font.SetName("Arial");
  bold.Font.SetHeight(-20);
  bold.Font.SetStyle(TFontStyles{fsBold});
  bold.Alignment = lkjLeft;
  v_->SetObjTextEditMode(m);
  TLKTextControl* e = v_->GetMemoEditor();
  e->Rich.SelStart = 1;
  e->Rich.SelEnd = 2;
  v_->MemoEditingSetCharInfo(&bold);
  v_->CancelInteracts();
  const auto styleOf = [&](std::size_t I) {
    const TLKVObject& o = *v_->GetObj(m);
    EXPECT_EQ(o.MemoCharIndex.size(), o.Text->size());
    const auto k = static_cast<std::size_t>(o.MemoCharIndex.at(I));
    return o.MemoCharInfos.at(k);
  };
  ASSERT_EQ(v_->GetObj(m)->MemoCharInfos.size(), 2u);
  EXPECT_EQ(lkcharinfo::Height(styleOf(0)), -14);
  EXPECT_EQ(lkcharinfo::Height(styleOf(1)), -20);
  // Opened and closed again untouched: the same styles per character.
  v_->SetObjTextEditMode(m);
  EXPECT_EQ(lkcharinfo::Height(e->Rich.CharInfo(1)), -20);
  v_->CancelInteracts();
  ASSERT_EQ(v_->GetObj(m)->MemoCharInfos.size(), 2u);
  EXPECT_EQ(lkcharinfo::Height(styleOf(0)), -14);
  EXPECT_EQ(lkcharinfo::Height(styleOf(1)), -20);
  // The bold "b" deleted: its style goes with it.
  v_->SetObjTextEditMode(m);
  e->Rich.Caret = 2;
  Word back = VK_BACK;
  e->KeyDown(back, {});
  v_->CancelInteracts();
  EXPECT_EQ(v_->GetObjText(m), "a");
  ASSERT_EQ(v_->GetObj(m)->MemoCharInfos.size(), 1u);
  EXPECT_EQ(lkcharinfo::Height(styleOf(0)), -14);
}

// Once a memo's editor has closed the view hands out the default caret
// style again, and a missing style is refused while a memo is open.
TEST_F(VectEditMode, CaretStyleAfterTheMemoEditorClosed) {
  const Integer m = Memo({20, 20, 200, 100}, "ab");
  v_->SetObjTextEditMode(m);
  EXPECT_EQ(v_->MemoEditingGetCharInfo()->Font.GetHeight(), -14);
  v_->MemoEditingSetCharInfo(nullptr);
  EXPECT_EQ(v_->GetObjTextEditMode(), m);
  v_->CancelInteracts();
  const TLKMemoEditCharInfo defaults;
  const std::unique_ptr<TLKMemoEditCharInfo> got = v_->MemoEditingGetCharInfo();
  EXPECT_EQ(got->Font.GetHeight(), defaults.Font.GetHeight());
  EXPECT_EQ(got->Font.GetName(), defaults.Font.GetName());
  EXPECT_EQ(got->Alignment, defaults.Alignment);
}

// The single-line editor writes in the object's font at the view's zoom
// down the picture, or as high as the box when the font has no height.
TEST_F(VectEditMode, EditorFontFollowsTheVerticalZoomOrTheBox) {
  const Integer sized = Text({20, 20, 120, 50}, "a", -16);
  const Integer unsized = Text({20, 80, 120, 110}, "b", 0);
  v_->SetZoomX(100);
  v_->SetZoomY(200);
  ASSERT_EQ(v_->GetZoomY(), 200);
  v_->SetObjTextEditMode(sized);
  EXPECT_EQ(v_->GetTextEditor()->GetFont()->GetHeight(), -32);
  v_->SetObjTextEditMode(unsized);
  EXPECT_EQ(v_->GetTextEditor()->GetFont()->GetHeight(), v_->YBmp2Scr(110) - v_->YBmp2Scr(80));
  // A height that comes to 0 on the screen gives the smallest font, with
  // the record's sign (a box's height counts as positive).
  struct Row {
    Integer font;
    TRect box;
    double zoom;
    Integer want;
  };
  const Row rows[] = {
      {-1, {20, 140, 120, 170}, 50, -1},
      {1, {20, 140, 120, 170}, 50, 1},
      {0, {20, 140, 120, 140}, 200, 1},  // a box without height
  };
  for (const Row& r : rows) {
    v_->CancelInteracts();
    v_->SetZoomY(r.zoom);
    ASSERT_EQ(v_->GetZoomY(), r.zoom);
    const Integer h = Text(r.box, "c", r.font);
    v_->SetObjTextEditMode(h);
    ASSERT_EQ(v_->GetObjTextEditMode(), h);
    EXPECT_EQ(v_->GetTextEditor()->GetFont()->GetHeight(), r.want) << r.font;
  }
  // A turned text is edited unturned.
  v_->CancelInteracts();
  const Integer turned = Text({20, 180, 120, 200}, "d");
  TFont f;
  f.SetName("Arial");
  f.SetHeight(-16);
  f.SetOrientation(900);
  v_->SetObjFont(turned, &f);
  ASSERT_EQ(v_->GetObj(turned)->LogFont->lfEscapement, 900);
  v_->SetObjTextEditMode(turned);
  EXPECT_EQ(v_->GetTextEditor()->GetFont()->GetOrientation(), 0);
  v_->CancelInteracts();
}

// While a self-sizing text is typed the editor is as wide as the object's
// new box.
TEST_F(VectEditMode, EditorIsAsWideAsTheSelfSizingBox) {
  const Integer h = Text({20, 20, 220, 50}, "");
  v_->SetObjTextAutoSize(h, true);
  v_->SetObjTextEditMode(h);
  TLKEdit* e = v_->GetTextEditor();
  Type(e, "abc");
  const TRect r = v_->GetObjRect(h);
  EXPECT_LT(r.Right, 220);
  EXPECT_EQ(e->GetWidth(), v_->XBmp2Scr(r.Right) - v_->XBmp2Scr(r.Left));
  v_->CancelInteracts();
}

// F2 opens the editor of the selected text or memo object (and of nothing
// else), closing an editor open on another object, which keeps its text;
// Escape in the view closes the editor.
TEST_F(VectEditMode, F2OpensTheSelectedTextsEditorAndEscapeClosesIt) {
  const Integer t = Text({20, 20, 120, 50}, "A");
  const Integer m = Memo({20, 80, 160, 150}, "memo");
  const Integer box = Add(lkkBOX, {200, 20, 250, 60});
  Integer opened = 0;
  v_->OnActivateTextEdit = [&](TObject*) { ++opened; };
  auto press = [&](Word K) {
    Word k = K;
    v_->KeyDown(k, TShiftState{});
  };
  press(VK_F1 + 1);  // nothing selected
  EXPECT_EQ(v_->GetObjTextEditMode(), -1);
  v_->AddSelObject(box);
  press(VK_F1 + 1);  // not a text
  EXPECT_EQ(v_->GetObjTextEditMode(), -1);
  v_->UnSelAllObjects();
  v_->AddSelObject(t);
  press('A');  // another key
  EXPECT_EQ(v_->GetObjTextEditMode(), -1);
  press(VK_F1 + 1);
  ASSERT_EQ(v_->GetObjTextEditMode(), t);
  EXPECT_TRUE(v_->GetTextEditor()->GetVisible());
  Type(v_->GetTextEditor(), "b");
  press(VK_F1 + 1);  // already open: kept as it is
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(v_->GetTextEditor()->GetAnsiText(), "Ab");
  v_->UnSelAllObjects();
  v_->AddSelObject(m);
  press(VK_F1 + 1);
  EXPECT_EQ(v_->GetObjTextEditMode(), m);
  EXPECT_EQ(v_->GetObjText(t), "Ab");
  EXPECT_FALSE(v_->GetTextEditor()->GetVisible());
  EXPECT_TRUE(v_->GetMemoEditor()->GetVisible());
  press(VK_ESCAPE);
  EXPECT_EQ(v_->GetObjTextEditMode(), -1);
  EXPECT_FALSE(v_->GetMemoEditor()->GetVisible());
}

// Enter and Escape in the text editor are used up (the key comes back 0):
// Enter keeps the text, Escape the text the editor opened with; other keys
// go on to the editor.
TEST_F(VectEditMode, EnterAndEscapeInTheTextEditorAreUsedUp) {
  const Integer h = Text({20, 20, 120, 50}, "A");
  struct Row {
    Word key, after;
    const char* text;
    Integer mode;
  };
  const Row rows[] = {
      {VK_RETURN, 0, "Ab", -1},
      {VK_ESCAPE, 0, "Ab", -1},  // the text kept by Enter before
      {'C', 'C', "Ab", 0},
  };
  for (const Row& r : rows) {
    v_->SetObjTextEditMode(h);
    ASSERT_EQ(v_->GetObjTextEditMode(), h);
    if (r.key == VK_RETURN) Type(v_->GetTextEditor(), "b");
    if (r.key == VK_ESCAPE) Type(v_->GetTextEditor(), "x");
    Word k = r.key;
    v_->TextEditKeyDown(v_->GetTextEditor(), k, TShiftState{});
    EXPECT_EQ(k, r.after) << r.key;
    EXPECT_EQ(v_->GetObjTextEditMode(), r.mode < 0 ? -1 : h) << r.key;
    v_->CancelInteracts();
    EXPECT_EQ(v_->GetObjText(h), r.text) << r.key;
  }
}

// Width of Text in the text editor's font.
Integer EditorTextWidth(TLKEdit* E, const String& Text) {
  TBitmap scratch(1, 1, pf24bit);
  scratch.GetCanvas()->SetFont(E->GetFont());
  return scratch.GetCanvas()->TextWidth(Text);
}

// A self-sizing text measures its typed width in picture pixels at the
// view's horizontal zoom; Escape takes back the width it was opened with.
TEST_F(VectEditMode, SelfSizingTextFollowsTheHorizontalZoomAndEscapeTakesItsWidthBack) {
  v_->SetZoomY(100);
  v_->SetZoomX(200);
  ASSERT_EQ(v_->GetZoomX(), 200);
  ASSERT_EQ(v_->GetZoomY(), 100);
  const Integer h = Text({20, 20, 220, 50}, "");
  v_->SetObjTextAutoSize(h, true);
  v_->SetObjTextEditMode(h);
  TLKEdit* e = v_->GetTextEditor();
  Type(e, "abc");
  const Integer w = EditorTextWidth(e, "abc"), em = EditorTextWidth(e, "M");
  ASSERT_GT(w, 0);
  EXPECT_EQ(v_->GetObjRect(h).Right, 20 + static_cast<Integer>((w + em) / 2.0));
  Word enter = VK_RETURN;
  v_->TextEditKeyDown(e, enter, TShiftState{});
  EXPECT_EQ(v_->GetObjRect(h).Right, 20 + static_cast<Integer>(w / 2.0));
  const Integer closed = v_->GetObjRect(h).Right;
  v_->SetObjTextEditMode(h);
  Type(e, "defgh");
  ASSERT_GT(v_->GetObjRect(h).Right, closed);
  Word escape = VK_ESCAPE;
  v_->TextEditKeyDown(e, escape, TShiftState{});
  EXPECT_EQ(v_->GetObjRect(h).Right, closed);
  EXPECT_EQ(v_->GetObjText(h), "abc");
}

// A self-sizing memo keeps, when its editor closes, the editor's height in
// picture pixels at the view's vertical zoom, below its own top; the editor
// is hidden and the memo's styles are back.
TEST_F(VectEditMode, SelfSizingMemoKeepsTheEditorsHeightAtTheVerticalZoom) {
  v_->SetZoomX(100);
  v_->SetZoomY(200);
  ASSERT_EQ(v_->GetZoomY(), 200);
  const Integer h = Memo({20, 60, 160, 70}, "one two three four five six seven eight nine ten");
  v_->SetObjTextAutoSize(h, true);
  v_->SetObjTextEditMode(h);
  TLKTextControl* e = v_->GetMemoEditor();
  EXPECT_DOUBLE_EQ(e->Zoom, 2.0);
  const Integer ch = e->GetClientHeight();
  ASSERT_GT(ch, 0);
  v_->CancelInteracts();
  EXPECT_EQ(v_->GetObjRect(h).Top, 60);
  EXPECT_EQ(v_->GetObjRect(h).Bottom, 60 + static_cast<Integer>(ch / 2.0));
  EXPECT_FALSE(e->GetVisible());
  const TLKVObject* o = v_->GetObj(h);
  EXPECT_FALSE(o->MemoCharInfos.empty());
  EXPECT_EQ(o->HasMemoCharInfos, !o->MemoCharInfos.empty());
}

// A change of the view's size closes the editor; the object keeps what was
// typed.
TEST_F(VectEditMode, ResizingTheViewClosesTheEditor) {
  const Integer h = Text({20, 20, 120, 50}, "A");
  v_->SetObjTextEditMode(h);
  Type(v_->GetTextEditor(), "b");
  v_->SetBounds(0, 0, 380, 300);
  EXPECT_EQ(v_->GetObjTextEditMode(), -1);
  EXPECT_EQ(v_->GetObjText(h), "Ab");
  EXPECT_FALSE(v_->GetTextEditor()->GetVisible());
}

// A view destroyed with an editor open closes it quietly: no change is
// announced from a view half gone.
TEST_F(VectEditMode, DestroyedWhileEditingAnnouncesNothing) {
  const Integer h = Text({20, 20, 120, 50}, "A");
  Integer changed = 0;
  v_->OnVectorialChanged = [&](TObject*) { ++changed; };
  v_->SetObjTextEditMode(h);
  Type(v_->GetTextEditor(), "b");
  ASSERT_EQ(changed, 0);
  delete v_;
  v_ = nullptr;
  EXPECT_EQ(changed, 0);
}

// The open memo editor lays its text out at the view's zoom, also after the
// view zooms while it is open.
TEST_F(VectEditMode, MemoEditorFollowsTheZoom) {
  const Integer m = Memo({20, 20, 200, 100}, "ab");
  v_->SetObjTextEditMode(m);
  TLKTextControl* e = v_->GetMemoEditor();
  EXPECT_EQ(e->Zoom, 1.0);
  v_->SetZoom(130);  // no scroll bars yet: they would close the editor
  ASSERT_EQ(v_->GetObjTextEditMode(), m);
  EXPECT_DOUBLE_EQ(e->Zoom, 1.3);
  EXPECT_EQ(e->GetWidth(), v_->XBmp2Scr(200) - v_->XBmp2Scr(20) + 1);
  v_->CancelInteracts();
}

}  // namespace vect_editmode_test
