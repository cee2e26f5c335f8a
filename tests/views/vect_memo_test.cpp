// Memo objects in the vector view: drawn through the memo editor, edited in
// place (F2 opens, Escape gives the text back), the style at the editor's
// caret read and set from the view, and the undo of whole snapshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <functional>

#include "views/lkvectgeom.h"
#include "views/vect_fixture.h"

namespace {

class VectMemo : public VectTest {
 protected:
  Integer Memo(const std::string& S) {
    QApplication::setActiveWindow(&form_);  // so that the editors can take the focus
    Load(300, 200);
    const Integer h = Add(lkkMEMO, {10, 10, 150, 80});
    v_->SetObjKind(h, lkkMEMO);
    v_->SetObjText(h, S);
    v_->SetObjFontHeight(h, -14);
    v_->SetObjPenColor(h, clBlack);
    return h;
  }
};

TEST_F(VectMemo, EditInPlaceAndGiveBack) {
  const Integer h = Memo("ab");
  Integer changed = 0, opened = 0;
  v_->OnVectorialChanged = [&](TObject*) { ++changed; };
  v_->OnActivateTextEdit = [&](TObject*) { ++opened; };
  v_->AddSelObject(h);
  Word key = VK_F1 + 1;  // F2
  v_->KeyDown(key, {});
  ASSERT_EQ(v_->GetObjTextEditMode(), h);
  EXPECT_EQ(opened, 1);
  TLKTextControl* e = v_->GetMemoEditor();
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->GetVisible());
  EXPECT_EQ(e->GetLeft(), 10);
  e->Rich.Caret = 2;
  char c = 'c';
  e->KeyPress(c);
  EXPECT_FALSE(e->TypeCodePoint(U'\u4E2D'));  // refused, nothing stored
  EXPECT_TRUE(e->TypeCodePoint(U'\u00E9'));
  key = VK_ESCAPE;
  e->KeyDown(key, {});  // the editor's Escape closes it
  EXPECT_EQ(v_->GetObjTextEditMode(), -1);
  EXPECT_FALSE(e->GetVisible());
  EXPECT_EQ(v_->GetObjText(h), "abc\xE9");
  EXPECT_GE(changed, 1);
  ASSERT_EQ(v_->GetObj(h)->MemoCharIndex.size(), 4u);
  // A text object is not editable: F2 leaves the view alone there too.
  v_->SetObjTextEditable(h, false);
  v_->SetObjTextEditMode(h);
  EXPECT_EQ(v_->GetObjTextEditMode(), -1);
}

TEST_F(VectMemo, EditorIsReadyFromConstruction) {
  // The memo editor exists, hidden and outside the view's children, before
  // any memo was edited, so its cursor event can be set up front.
  TLKTextControl* e = v_->GetMemoEditor();
  ASSERT_NE(e, nullptr);
  EXPECT_FALSE(e->GetVisible());
  EXPECT_EQ(e->GetParent(), nullptr);
  Integer moved = 0;
  v_->SetOnTextEditCursorMoved([&](TObject* Sender) {
    EXPECT_EQ(Sender, e);
    ++moved;
  });
  const Integer h = Memo("ab cd");
  v_->SetObjTextEditMode(h);
  ASSERT_EQ(v_->GetMemoEditor(), e);
  EXPECT_TRUE(e->GetVisible());
  e->MouseDown(mbLeft, TShiftState{ssLeft}, 30, 8);
  e->MouseUp(mbLeft, {}, 30, 8);
  EXPECT_EQ(moved, 1);
  EXPECT_TRUE(v_->GetOnTextEditCursorMoved());
  v_->CancelInteracts();
  EXPECT_FALSE(e->GetVisible());
  EXPECT_EQ(v_->GetObjText(h), "ab cd");
}

TEST_F(VectMemo, CaretStyleOutOfAndIntoTheEditor) {
  TFont bold;
  bold.SetName("Courier");
  bold.SetHeight(-20);
  bold.SetStyle(TFontStyles{fsBold});
  bold.SetColor(clRed);
  struct Case {
    const char* name;
    Integer caret, selStart, selEnd;
    TLKAlignment align;
    // Per character of "ab\ncd": b = bold, '.' = unchanged; then the alignment.
    const char* looks;
    const char* aligns;
  };
  const Case cases[] = {
      {"selection takes the font", 2, 0, 2, lkjLeft, "bb...", "LLLLL"},
      {"caret alone: only typed text", 1, 0, 0, lkjLeft, ".....", "LLLLL"},
      {"alignment goes to the caret's paragraph", 4, 0, 0, lkjCenter, ".....", "LLLCC"},
      {"both at once", 1, 3, 5, lkjRight, "...bb", "RRLLL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Integer h = Memo("ab\ncd");
    v_->SetObjTextEditMode(h);
    TLKTextControl* e = v_->GetMemoEditor();
    ASSERT_TRUE(e->GetVisible());
    e->Rich.Caret = c.caret;
    e->Rich.SelStart = c.selStart;
    e->Rich.SelEnd = c.selEnd;
    const std::unique_ptr<TLKMemoEditCharInfo> before = v_->MemoEditingGetCharInfo();
    EXPECT_EQ(before->Font.GetHeight(), -14);
    EXPECT_EQ(before->Font.GetColor(), clBlack);
    EXPECT_FALSE(before->Font.GetStyle().Contains(fsBold));
    EXPECT_EQ(before->Alignment, lkjLeft);
    const std::string face = before->Font.GetName();

    TLKMemoEditCharInfo info;
    info.Font.Assign(&bold);
    info.Alignment = c.align;
    if (v_->CanFocus()) v_->SetFocus();
    v_->MemoEditingSetCharInfo(&info);
    EXPECT_TRUE(e->Focused());
    for (Integer i = 0; i < 5; ++i) {
      SCOPED_TRACE(i);
      const TLKCharInfo r = e->Rich.CharInfo(i);
      const bool changed = c.looks[i] == 'b';
      EXPECT_EQ(lkcharinfo::Styles(r).Contains(fsBold), changed);
      EXPECT_EQ(lkcharinfo::Height(r), changed ? -20 : -14);
      EXPECT_EQ(lkcharinfo::Color(r), changed ? clRed : clBlack);
      EXPECT_EQ(lkcharinfo::Face(r), changed ? "Courier" : face);
      EXPECT_EQ("LRCJ"[lkcharinfo::Align(r)], c.aligns[i]);
    }
    // What the view reads back is what it set, and typed text takes it.
    const std::unique_ptr<TLKMemoEditCharInfo> after = v_->MemoEditingGetCharInfo();
    EXPECT_EQ(after->Font.GetName(), "Courier");
    EXPECT_EQ(after->Font.GetHeight(), -20);
    EXPECT_EQ(after->Font.GetStyle(), TFontStyles{fsBold});
    EXPECT_EQ(after->Font.GetColor(), clRed);
    EXPECT_EQ(after->Alignment, c.align);
    const Integer at = e->Rich.HasSelection() ? e->Rich.SelStart : e->Rich.Caret;
    char x = 'x';
    e->KeyPress(x);
    EXPECT_EQ(lkcharinfo::Height(e->Rich.CharInfo(at)), -20);
    // Closing gives the styles to the object.
    v_->CancelInteracts();
    const TLKVObject& o = *v_->GetObj(h);
    ASSERT_EQ(o.MemoCharIndex.size(), o.Text->size());
    EXPECT_EQ(lkcharinfo::Height(o.MemoCharInfos[static_cast<std::size_t>(o.MemoCharIndex[at])]), -20);
    v_->RemoveAllObjects();
  }
}

TEST_F(VectMemo, CaretStyleWithoutAnOpenMemo) {
  // No editor open, or the single-line editor of a text object: the view
  // hands out the defaults and takes no style; the text editor keeps the
  // focus and the memo's styles stay as they were.
  const Integer m = Memo("memo");
  const Integer t = Add(lkkTEXT, {10, 120, 150, 150});
  v_->SetObjText(t, "text");
  TLKMemoEditCharInfo info;
  info.Font.SetHeight(-30);
  info.Alignment = lkjRight;
  for (const Integer open : {Integer{-1}, t}) {
    SCOPED_TRACE(open);
    if (open >= 0) v_->SetObjTextEditMode(open);
    const std::unique_ptr<TLKMemoEditCharInfo> got = v_->MemoEditingGetCharInfo();
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->Alignment, lkjLeft);
    EXPECT_EQ(got->Font.GetHeight(), TLKMemoEditCharInfo().Font.GetHeight());
    v_->MemoEditingSetCharInfo(&info);
    v_->MemoEditingSetCharInfo(nullptr);
    EXPECT_FALSE(v_->GetMemoEditor()->GetVisible());
    if (open >= 0) EXPECT_TRUE(v_->GetTextEditor()->Focused());
    v_->CancelInteracts();
  }
  EXPECT_EQ(v_->GetObjText(t), "text");
  v_->SetObjTextEditMode(m);
  EXPECT_EQ(lkcharinfo::Height(v_->GetMemoEditor()->Rich.CharInfo(0)), -14);
  EXPECT_EQ(lkcharinfo::Align(v_->GetMemoEditor()->Rich.CharInfo(0)), lkjLeft);
}

TEST_F(VectMemo, FaceNamesSurviveStylesRecordsAndTheFile) {
  // Platform fonts name their face in UTF-8; style records, font records and
  // so the file keep code-page bytes. An accented face used to be stored as
  // UTF-8 where a font became a style and came back garbled.
  struct Case {
    const char* Name;
    std::string Face;    // the platform font's name
    std::string Stored;  // the bytes of the style and font records
  };
  const Case cases[] = {
      {"ascii", "Liberation Serif", "Liberation Serif"},
      {"accented", "Caf\xC3\xA9 Sans", "Caf\xE9 Sans"},
      {"euro sign of the 0x80 block", "Caf\xC3\xA9 \xE2\x82\xAC", "Caf\xE9 \x80"},
      // The code page cannot hold it: like a refused keystroke, the face the
      // object had stays, the rest of the font is taken.
      {"outside the code page", "\xD0\x96urnal", "Arial"},
  };
  TFont arial;
  arial.SetName("Arial");
  arial.SetHeight(-14);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string back = LKAnsiToUtf8(c.Stored);
    TFont font;
    font.SetName(c.Face);
    font.SetHeight(-18);
    font.SetColor(clBlue);

    // Font record -> platform font -> font record.
    const Integer h = Memo("ab");
    v_->SetObjFont(h, &arial);
    v_->SetObjFont(h, &font);
    EXPECT_EQ(v_->GetObjFontName(h), c.Stored);
    EXPECT_EQ(v_->GetObjFontHeight(h), -18);
    TFont platform;
    LKLogFontToFont(*v_->GetObj(h)->LogFont, clBlack, platform);
    EXPECT_EQ(platform.GetName(), back);
    EXPECT_EQ(std::string(LKFontToLogFont(platform).lfFaceName), c.Stored);

    // Font record -> the editor's style -> the font it draws with.
    v_->SetObjTextEditMode(h);
    TLKTextControl* e = v_->GetMemoEditor();
    ASSERT_TRUE(e->GetVisible());
    EXPECT_EQ(lkcharinfo::Face(e->Rich.CharInfo(0)), c.Stored);
    EXPECT_EQ(lkcharinfo::Face(e->Rich.Current), c.Stored);
    TBitmap surface(1, 1, pf24bit);
    e->RestoreCharInfo(0, surface.GetCanvas());
    EXPECT_EQ(surface.GetCanvas()->GetFont()->GetName(), back);

    // Set and read back through the view, on the first character.
    e->Rich.Caret = 1;
    e->Rich.SelStart = 0;
    e->Rich.SelEnd = 1;
    TLKMemoEditCharInfo reset;
    reset.Font.Assign(&arial);
    v_->MemoEditingSetCharInfo(&reset);
    EXPECT_EQ(lkcharinfo::Face(e->Rich.CharInfo(0)), "Arial");
    TLKMemoEditCharInfo info;
    info.Font.Assign(&font);
    info.Font.SetHeight(-22);
    v_->MemoEditingSetCharInfo(&info);
    EXPECT_EQ(lkcharinfo::Face(e->Rich.CharInfo(0)), c.Stored);
    EXPECT_EQ(lkcharinfo::Height(e->Rich.CharInfo(0)), -22);
    EXPECT_EQ(v_->MemoEditingGetCharInfo()->Font.GetName(), back);
    e->RestoreCharInfo(0, surface.GetCanvas());
    EXPECT_EQ(surface.GetCanvas()->GetFont()->GetName(), back);
    // The second character kept the face of the object's font.
    e->RestoreCharInfo(1, surface.GetCanvas());
    EXPECT_EQ(surface.GetCanvas()->GetFont()->GetName(), back);
    v_->CancelInteracts();

    // Through a file and back into the editor.
    TMemoryStream s;
    v_->SaveToStreamLKV(&s);
    v_->RemoveAllObjects();
    s.SetPosition(0);
    ASSERT_TRUE(v_->LoadFromStreamLKV(&s));
    ASSERT_EQ(v_->GetObjectCount(), 1);
    const Integer m = v_->GetObjectAt(0);
    EXPECT_EQ(v_->GetObjFontName(m), c.Stored);
    const TLKVObject& o = *v_->GetObj(m);
    ASSERT_EQ(o.MemoCharIndex.size(), 2u);
    for (const Integer i : o.MemoCharIndex)
      EXPECT_EQ(lkcharinfo::Face(o.MemoCharInfos[static_cast<std::size_t>(i)]), c.Stored);
    v_->SetObjTextEditMode(m);
    v_->GetMemoEditor()->Rich.Caret = 1;
    v_->GetMemoEditor()->Rich.StyleFromCaret();
    EXPECT_EQ(v_->MemoEditingGetCharInfo()->Font.GetName(), back);
    v_->CancelInteracts();
    v_->RemoveAllObjects();
  }
}

TEST_F(VectMemo, FormattedStringBreaksLines) {
  const Integer h = Memo("alpha beta gamma delta epsilon zeta eta theta");
  const std::string f = v_->GetMemoFormattedString(h);
  EXPECT_GT(std::count(f.begin(), f.end(), '\n'), 1);
  std::string joined = f;
  std::replace(joined.begin(), joined.end(), '\n', ' ');
  EXPECT_EQ(joined.substr(0, 11), "alpha beta ");
}

// The open editor follows a change of the memo's font or line height: it
// lays its text out again in the new measures, not in those it measured
// before.
TEST_F(VectMemo, OpenEditorFollowsTheMemosNewMeasures) {
  const Integer h = Memo("abc");
  v_->SetObjFontLocked(h, true);
  v_->SetObjTextEditMode(h);
  TLKTextControl* e = v_->GetMemoEditor();
  ASSERT_EQ(v_->GetObjTextEditMode(), h);
  TBitmap surface(400, 300, pf24bit);
  const auto lay = [&] { e->PaintTo(surface.GetCanvas(), 0, 0, 300, 200); };
  lay();
  const Integer small = e->GetCharPos(1).X - e->GetCharPos(0).X, smallLine = e->GetCaretHeight();
  v_->SetObjFontHeight(h, -42);
  lay();
  EXPECT_GT(e->GetCharPos(1).X - e->GetCharPos(0).X, 2 * small);
  EXPECT_GT(e->GetCaretHeight(), 2 * smallLine);
  v_->SetObjMemoFixedHeight(h, 70);
  v_->Update();
  lay();
  EXPECT_EQ(e->GetCaretHeight(), 70);
  v_->CancelInteracts();
}

// The open editor measures its text again when only the memo's styles or
// only its face change, at the same height and zoom.
TEST_F(VectMemo, OpenEditorFollowsAChangeOfStylesOrFaceAlone) {
  const Integer h = Memo("iiiiiiii");
  v_->SetObjFontName(h, "DejaVu Sans");
  v_->SetObjFontLocked(h, true);
  v_->SetObjTextEditMode(h);
  TLKTextControl* e = v_->GetMemoEditor();
  ASSERT_EQ(v_->GetObjTextEditMode(), h);
  TBitmap surface(400, 300, pf24bit);
  const auto width = [&] {
    e->PaintTo(surface.GetCanvas(), 0, 0, 300, 200);
    return e->GetCharPos(8).X - e->GetCharPos(0).X;
  };
  struct Step {
    const char* What;
    std::function<void()> Change;
  };
  // Each change widens the narrow letters.
  const Step steps[] = {
      {"bold", [&] { v_->SetObjFontStyles(h, TFontStyles{fsBold}); }},
      {"a fixed-pitch face", [&] { v_->SetObjFontName(h, "DejaVu Sans Mono"); }},
  };
  Integer before = width();
  for (const Step& s : steps) {
    SCOPED_TRACE(s.What);
    s.Change();
    const Integer after = width();
    EXPECT_GT(after, before);
    before = after;
  }
  v_->CancelInteracts();
}

// While a memo is edited, saving the objects writes the memo as it was
// opened, its styles with it; the edit comes in when the editor closes.
// (The styles had gone into the editor, and a save meanwhile wrote the
// memo without them.)
TEST_F(VectMemo, SavingWhileTheEditorIsOpenKeepsTheMemosStyles) {
  const Integer h = Memo("abcd");
  v_->SetObjTextEditMode(h);
  TLKTextControl* e = v_->GetMemoEditor();
  e->Rich.SelStart = 0;
  e->Rich.SelEnd = 2;
  Word key = 'B';
  e->KeyDown(key, {ssCtrl});
  v_->CancelInteracts();
  const auto bold = [](const TLKVObject& o, std::size_t i) {
    return lkcharinfo::Styles(o.MemoCharInfos.at(static_cast<std::size_t>(o.MemoCharIndex.at(i)))).Contains(fsBold);
  };
  ASSERT_TRUE(bold(*v_->GetObj(h), 0));
  v_->SetObjTextEditMode(h);
  ASSERT_EQ(v_->GetObjTextEditMode(), h);
  char c = 'e';
  e->Rich.Caret = 4;
  e->KeyPress(c);
  TMemoryStream s;
  v_->SaveToStreamLKV(&s);
  v_->CancelInteracts();
  EXPECT_EQ(v_->GetObjText(h), "abcde");
  v_->RemoveAllObjects();
  s.SetPosition(0);
  v_->LoadFromStreamLKV(&s);
  ASSERT_EQ(v_->GetObjectCount(), 1);
  const TLKVObject& o = *v_->GetObj(v_->GetObjectAt(0));
  EXPECT_EQ(o.Text.value_or(""), "abcd");
  ASSERT_EQ(o.MemoCharIndex.size(), 4u);
  EXPECT_TRUE(bold(o, 0));
  EXPECT_TRUE(bold(o, 1));
  EXPECT_FALSE(bold(o, 2));
}

TEST_F(VectMemo, UndoRestoresWholeSnapshots) {
  const Integer h = Memo("one");
  v_->ObjSaveUndo();
  v_->SetObjText(h, "two");
  v_->ObjUndo();
  EXPECT_EQ(v_->GetObjText(v_->GetObjectAt(0)), "one");
  v_->SetObjText(v_->GetObjectAt(0), "three");
  v_->ObjUndo();  // the snapshot stays: undo twice gives the same state
  EXPECT_EQ(v_->GetObjText(v_->GetObjectAt(0)), "one");
  EXPECT_EQ(v_->GetObjUndoCount(), 1);
  v_->SetObjUndoLimit(0);  // at least one snapshot is kept
  v_->ObjSaveUndo();
  EXPECT_EQ(v_->GetObjUndoCount(), 1);
  v_->SetObjText(v_->GetObjectAt(0), "four");
  for (const Integer past : {1, 5}) v_->ObjUndoAt(past);  // outside the list: nothing
  EXPECT_EQ(v_->GetObjText(v_->GetObjectAt(0)), "four");
  v_->ObjClearAllUndo();
  EXPECT_FALSE(v_->GetObjCanUndo());
}

// ObjClearUndo drops the newest snapshot only: the next undo goes to the
// one before it; ObjUndoAt counts back from the newest.
TEST_F(VectMemo, ClearUndoDropsTheNewestSnapshot) {
  const Integer h = Memo("one");
  v_->SetObjUndoLimit(3);
  v_->ObjSaveUndo();
  v_->SetObjText(h, "two");
  v_->ObjSaveUndo();
  v_->SetObjText(h, "three");
  ASSERT_EQ(v_->GetObjUndoCount(), 2);
  v_->ObjUndoAt(1);
  EXPECT_EQ(v_->GetObjText(v_->GetObjectAt(0)), "one");
  v_->ObjUndoAt(0);
  EXPECT_EQ(v_->GetObjText(v_->GetObjectAt(0)), "two");
  v_->ObjClearUndo();
  EXPECT_EQ(v_->GetObjUndoCount(), 1);
  v_->SetObjText(v_->GetObjectAt(0), "four");
  v_->ObjUndo();
  EXPECT_EQ(v_->GetObjText(v_->GetObjectAt(0)), "one");
}

}  // namespace
