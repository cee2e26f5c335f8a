// Automatic undo of the vector view: with ObjAutoUndo every user operation
// that changes objects keeps one snapshot of the objects as they were, so
// that one ObjUndo brings them back; without it nothing is kept.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <functional>

#include "views/vect_fixture.h"

namespace {

using Vt = TLKMouseInteractVt;

class VectAutoUndo : public VectTest {
 protected:
  /// Two boxes, a text "Hi" and a memo "ab"; the boxes are selected.
  void Scene() {
    Load(300, 200);
    a_ = Add(lkkBOX, {20, 20, 60, 60});
    b_ = Add(lkkBOX, {100, 100, 140, 140});
    text_ = Add(lkkTEXT, {150, 20, 250, 50});
    v_->SetObjText(text_, "Hi");
    memo_ = Add(lkkMEMO, {150, 100, 280, 180});
    v_->SetObjText(memo_, "ab");
    v_->SetObjFontHeight(memo_, -14);
    v_->AddSelObject(a_);
    v_->AddSelObject(b_);
    v_->SetMouseInteractVt(Vt{miObjectSelect});
  }
  /// The objects as the LKV stream writes them.
  std::vector<Byte> State() {
    TMemoryStream s;
    v_->SaveToStreamLKV(&s);
    const auto* p = static_cast<const Byte*>(s.GetMemory());
    return std::vector<Byte>(p, p + s.GetSize());
  }
  void F2On(Integer h) {
    v_->UnSelAllObjects();
    v_->AddSelObject(h);
    Word key = VK_F1 + 1;
    v_->KeyDown(key, {});
  }
  static void Key(QWidget* W, int QtKey, const QString& Text = QString()) {
    QKeyEvent down(QEvent::KeyPress, QtKey, Qt::NoModifier, Text);
    QApplication::sendEvent(W, &down);
  }
  Integer a_ = -1, b_ = -1, text_ = -1, memo_ = -1;
};

TEST_F(VectAutoUndo, EachOperationKeepsOneSnapshotOnlyWhenOn) {
  const struct {
    const char* name;
    std::function<void()> run;
  } ops[] = {
      {"remove one", [this] { v_->RemoveObject(a_); }},
      {"remove all", [this] { v_->RemoveAllObjects(); }},
      {"drag an object", [this] { Drag({{30, 20}, {40, 25}, {50, 30}}); }},
      {"resize by a grip", [this] { Drag({{60, 60}, {90, 80}}); }},
      {"cut two", [this] { v_->ObjCutToClipboard(); }},
      {"paste over the selection",
       [this] {
         v_->UnSelAllObjects();
         v_->AddSelObject(text_);
         v_->AddSelObject(memo_);
         const std::vector<Byte> block = v_->SelectedObjectsBlock();
         v_->UnSelAllObjects();
         v_->AddSelObject(a_);
         ASSERT_TRUE(v_->PasteObjectsBlock(block, 5, 5));
       }},
      {"text edited",
       [this] {
         F2On(text_);
         Key(v_->GetTextEditor()->GetWidget(), Qt::Key_X, "x");
         Key(v_->GetTextEditor()->GetWidget(), Qt::Key_Return);
       }},
      {"memo edited",
       [this] {
         F2On(memo_);
         char c = 'c';
         v_->GetMemoEditor()->KeyPress(c);
         v_->CancelInteracts();
       }},
  };
  for (bool on : {true, false}) {
    for (const auto& op : ops) {
      SCOPED_TRACE(std::string(op.name) + (on ? ", auto-undo on" : ", auto-undo off"));
      v_->RemoveAllObjects();
      Scene();
      v_->ObjClearAllUndo();
      v_->ObjAutoUndo = on;
      const std::vector<Byte> before = State();
      op.run();
      ASSERT_NE(State(), before);  // the operation changed something
      EXPECT_EQ(v_->GetObjUndoCount(), on ? 1 : 0);
      v_->ObjUndo();
      if (on) EXPECT_EQ(State(), before);
      v_->ObjAutoUndo = false;
    }
  }
}

TEST_F(VectAutoUndo, OperationsThatChangeNothingKeepTheHistory) {
  Scene();
  const std::vector<Byte> original = State();
  v_->ObjAutoUndo = true;
  v_->SetObjUndoLimit(3);
  v_->RemoveObject(b_);
  ASSERT_EQ(v_->GetObjUndoCount(), 1);
  // A click that only selects, an editor opened and left with Escape, a
  // paste of a damaged block and an undo itself (a load) keep nothing, and
  // the snapshot of the removal survives them.
  Click(30, 20);
  F2On(text_);
  Key(v_->GetTextEditor()->GetWidget(), Qt::Key_Y, "y");
  Key(v_->GetTextEditor()->GetWidget(), Qt::Key_Escape);
  EXPECT_FALSE(v_->PasteObjectsBlock({1, 2, 3}, 0, 0));
  EXPECT_EQ(v_->GetObjUndoCount(), 1);
  v_->ObjUndo();
  EXPECT_EQ(v_->GetObjUndoCount(), 1);
  EXPECT_EQ(State(), original);
}

TEST_F(VectAutoUndo, PolylineClickedPointByPointIsOneEdit) {
  Load(300, 200);
  v_->ObjAutoUndo = true;
  v_->SetMouseInteractVt(Vt{miPutPolyLine});
  const std::vector<Byte> before = State();
  Click(10, 10);
  Click(100, 10);
  v_->MouseDown(mbLeft, TShiftState{ssLeft, ssDouble}, 100, 100);  // the double click ends it
  v_->MouseUp(mbLeft, TShiftState{ssDouble}, 100, 100);
  ASSERT_EQ(v_->GetObjectCount(), 1);
  EXPECT_EQ(v_->GetObjUndoCount(), 1);
  v_->ObjUndo();
  EXPECT_EQ(v_->GetObjectCount(), 0);
  EXPECT_EQ(State(), before);
}

}  // namespace
