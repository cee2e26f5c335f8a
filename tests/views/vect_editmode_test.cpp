// Opening and closing the in-place editors of text and memo objects: which
// object is edited and selected, what the object keeps when the editor
// closes (text, box, memo styles), the caret style once no memo is open,
// the editor's font, and closing while the view is destroyed.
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
