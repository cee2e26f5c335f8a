// Animated cursors read from files written here from the published layout,
// their hand-over as icon, strip bitmap, icon list and GIF frames, the icon
// list, the transparent stretch helpers and the shell's start-up
// registrations.
#include "app/AniFile.h"

#include <gtest/gtest.h>

#include "app/IcoList.h"
#include "app/RxGIF.h"
#include "app/RxGraph.h"
#include "app/app_kit.h"
#include "common/ani_kit.h"
#include "common/file_kit.h"
#include "platform/clipboard.h"
#include "platform/cursors.h"

using namespace anikit;

namespace {

constexpr Cardinal kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00;

// An 8 x 8 icon of one colour (0xRRGGBB) whose left column is transparent.
std::string Solid(Cardinal C, Word Type = 1, Word HotX = 0, Word HotY = 0) {
  return Icon(8, 8, [C](int, int) { return C; }, [](int X, int) { return X == 0; }, Type, HotX, HotY);
}

std::unique_ptr<TAnimatedCursorImage> Load(const std::string& Bytes) {
  TMemoryStream m;
  m.WriteBuffer(Bytes.data(), Int64(Bytes.size()));
  m.SetPosition(0);
  auto a = std::make_unique<TAnimatedCursorImage>();
  a->LoadAniFromStream(&m);
  return a;
}

// The colour (0xRRGGBB) at the middle of a frame's icon.
Cardinal Middle(const TIconFrame* F) {
  TBitmap b;
  F->GetIcon()->AssignTo(&b);
  const TColor c = b.GetCanvas()->GetPixel(4, 4);
  return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

TEST(AniFile, StepsRatesSequenceAndInfo) {
  const std::string file = Ani({Anih(2, 3, 10), Chunk("rate", Values({5, 6, 7})), Chunk("seq ", Values({1, 0, 1})),
                                List("INFO", {Chunk("INAM", "Spin"), Chunk("IART", "Odd")}),
                                Frames({Solid(kRed), Solid(kBlue)})});
  auto a = Load(file);
  ASSERT_EQ(a->GetFrameCount(), 3);
  EXPECT_EQ(a->GetHeader().Frames, 3u);
  EXPECT_EQ(a->GetTitle(), "Spin");
  EXPECT_EQ(a->GetCreator(), "Odd");
  const Cardinal colours[] = {kBlue, kRed, kBlue}, rates[] = {5, 6, 7};
  for (Integer i = 0; i < 3; ++i) {
    EXPECT_EQ(Middle(a->GetFrame(i)), colours[i]) << i;
    EXPECT_EQ(a->GetFrame(i)->GetJiffRate(), rates[i]) << i;
    EXPECT_TRUE(a->GetFrame(i)->GetIsIcon());
  }
  // One "rate" chunk per frame, as some writers store them, reads alike.
  auto b = Load(Ani({Anih(2, 2, 10), Chunk("rate", Values({8})), Chunk("rate", Values({9})),
                                     Frames({Solid(kRed), Solid(kBlue)})}));
  ASSERT_EQ(b->GetFrameCount(), 2);
  EXPECT_EQ(b->GetFrame(0)->GetJiffRate(), 8u);
  EXPECT_EQ(b->GetFrame(1)->GetJiffRate(), 9u);
}

TEST(AniFile, WithoutSequenceStepIShowsIconI) {
  struct Case {
    Cardinal Steps;
    int Icons;
    std::vector<Integer> Seqs;  // of the frames read
  };
  const Cardinal colours[] = {kRed, kBlue, kGreen};
  for (const Case& c : {Case{3, 3, {0, 1, 2}}, Case{2, 3, {0, 1, -1}}, Case{3, 2, {0, 1}}, Case{0, 2, {-1, -1}}}) {
    SCOPED_TRACE(testing::Message() << c.Steps << " steps, " << c.Icons << " icons");
    std::vector<std::string> icons;
    for (int i = 0; i < c.Icons; ++i) icons.push_back(Solid(colours[i]));
    auto a = Load(Ani({Anih(Cardinal(c.Icons), c.Steps, 4), Frames(icons)}));
    ASSERT_EQ(a->GetFrameCount(), Integer(c.Seqs.size()));
    for (size_t i = 0; i < c.Seqs.size(); ++i) {
      EXPECT_EQ(a->GetFrame(Integer(i))->GetSeq(), c.Seqs[i]);
      EXPECT_EQ(Middle(a->GetFrame(Integer(i))), colours[i]);
      EXPECT_EQ(a->GetFrame(Integer(i))->GetJiffRate(), 4u);
    }
  }
}

TEST(AniFile, HotSpotsAndColourCount) {
  auto a = Load(Ani({Anih(2, 2, 1), Frames({Solid(kRed, 2, 3, 5), Solid(kBlue, 1)})}));
  ASSERT_EQ(a->GetFrameCount(), 2);
  EXPECT_FALSE(a->GetFrame(0)->GetIsIcon());
  EXPECT_EQ(a->GetFrame(0)->GetHotSpot().X, 3);  // a cursor's own
  EXPECT_EQ(a->GetFrame(0)->GetHotSpot().Y, 5);
  EXPECT_EQ(a->GetFrame(1)->GetHotSpot().X, 4);  // an icon's middle
  EXPECT_EQ(a->GetFrame(1)->GetHotSpot().Y, 4);
  EXPECT_EQ(a->GetOriginalColors(), 0);
  const std::string eight = Icon(8, 8, [](int X, int) { return X < 4 ? kRed : kGreen; }, nullptr, 1, 0, 0, 8);
  EXPECT_EQ(Load(Ani({Anih(1, 1, 1), Frames({eight})}))->GetOriginalColors(), 256);
  // The middle is taken per axis: a 16 x 8 icon's is (8, 4).
  const std::string wide = Icon(16, 8, [](int, int) { return kRed; });
  auto w = Load(Ani({Anih(1, 1, 1), Frames({wide})}));
  EXPECT_EQ(w->GetFrame(0)->GetHotSpot().X, 8);
  EXPECT_EQ(w->GetFrame(0)->GetHotSpot().Y, 4);
}

TEST(AniFile, DamagedFilesRaiseAndLeaveTheImageEmpty) {
  const std::string good = Ani({Anih(1, 1, 1), Frames({Solid(kRed)})});
  std::string notRiff = good, notAcon = good;
  notRiff[0] = 'X';
  notAcon[9] = 'X';
  struct Case {
    const char* Name;
    std::string Bytes;
  };
  const Case cases[] = {
      {"not RIFF", notRiff},
      {"not ACON", notAcon},
      {"no icon flag", Ani({Anih(1, 1, 1, 0), Frames({Solid(kRed)})})},
      {"no frames", Ani({Anih(0, 1, 1), Frames({Solid(kRed)})})},
      {"short header", Ani({Chunk("anih", Values({36, 1, 1})), Frames({Solid(kRed)})})},
      {"steps past any file", Ani({Anih(1, 0xFFFFFFFFu, 1), Frames({Solid(kRed)})})},
      {"no icons", Ani({Anih(1, 1, 1)})},
      {"only a damaged icon", Ani({Anih(1, 1, 1), Frames({Solid(kRed).substr(0, 30)})})},
      {"too short", "RIFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_THROW(Load(c.Bytes), EReadError);
    filekit::TempDir dir("lkani");
    const std::string name = dir / "a.ani";
    filekit::SaveFile(name, filekit::Bytes(c.Bytes.begin(), c.Bytes.end()));
    auto a = Load(good);
    EXPECT_THROW(a->LoadAniFromFile(name), EReadError);
    EXPECT_EQ(a->GetFrameCount(), 0);
    EXPECT_EQ(a->GetHeader().Steps, 0u);
  }
  // A damaged icon ends the list: what came before it stays.
  auto a = Load(Ani({Anih(3, 3, 1), Frames({Solid(kRed), "junk!!", Solid(kBlue)})}));
  ASSERT_EQ(a->GetFrameCount(), 1);
  EXPECT_EQ(Middle(a->GetFrame(0)), kRed);
  // A chunk stating more than is left ends reading; what was read is kept.
  std::string cut = Ani({Anih(1, 1, 1), Frames({Solid(kRed)}), Chunk("junk", "abcd")});
  cut.resize(cut.size() - 2);
  EXPECT_EQ(Load(cut)->GetFrameCount(), 1);
}

// A stream longer than the largest file read (256 MiB) is refused before
// any of it is read or held.
TEST(AniFile, AStreamPastTheLargestFileIsRefusedUnread) {
  struct TLongStream : TStream {
    Int64 Size = (Int64(1) << 28) + 1, Pos = 0;
    int Reads = 0;
    Integer Read(void*, Integer) override { return ++Reads, 0; }
    Integer Write(const void*, Integer) override { return 0; }
    Int64 Seek(Int64 Offset, TSeekOrigin Origin) override {
      return Pos = Origin == soBeginning ? Offset : Origin == soCurrent ? Pos + Offset : Size + Offset;
    }
  } s;
  TAnimatedCursorImage a;
  EXPECT_THROW(a.LoadAniFromStream(&s), EReadError);
  EXPECT_EQ(s.Reads, 0);
}

TEST(AniFile, HandsOverAsIconStripListAndGif) {
  auto a = Load(Ani({Anih(2, 2, 6), Chunk("rate", Values({6, 12})), List("INFO", {Chunk("INAM", "T")}),
                                     Frames({Solid(kRed), Solid(kBlue)})}));
  TAnimatedCursorImage copy;
  copy.Assign(a.get());
  ASSERT_EQ(copy.GetFrameCount(), 2);
  EXPECT_EQ(copy.GetTitle(), "T");
  EXPECT_EQ(Middle(copy.GetFrame(1)), kBlue);
  // A frame that has an icon takes the other frame's.
  copy.GetFrame(0)->Assign(a->GetFrame(1));
  EXPECT_EQ(Middle(copy.GetFrame(0)), kBlue);

  TIcon icon;
  a->AssignTo(&icon);
  EXPECT_EQ(icon.GetWidth(), 8);
  EXPECT_EQ(icon.GetData(), a->GetFrame(0)->GetIcon()->GetData());

  // The strip: frames side by side on the bitmap's brush colour, which
  // shows through the transparent left columns.
  TBitmap strip;
  strip.GetCanvas()->GetBrush()->SetColor(clWhite);
  a->AssignTo(&strip);
  ASSERT_EQ(strip.GetWidth(), 16);
  ASSERT_EQ(strip.GetHeight(), 8);
  EXPECT_EQ(strip.GetCanvas()->GetPixel(0, 3), clWhite);
  EXPECT_EQ(strip.GetCanvas()->GetPixel(4, 3), TColor(0x0000FF));  // red as a colour value
  EXPECT_EQ(strip.GetCanvas()->GetPixel(8, 3), clWhite);
  EXPECT_EQ(strip.GetCanvas()->GetPixel(12, 3), TColor(0xFF0000));

  TIconList list;
  list.Add(&icon);
  int changes = 0;
  list.OnChange = [&](TObject*) { ++changes; };
  a->AssignTo(&list);
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(changes, 1);

  TGIFImage gif;
  gif.Assign(a.get());
  ASSERT_EQ(gif.GetCount(), 2);
  EXPECT_EQ(gif.GetBackgroundColor(), clWindow);
  EXPECT_EQ(gif.GetFrame(0)->GetAnimateInterval(), 100);
  EXPECT_EQ(gif.GetFrame(1)->GetAnimateInterval(), 200);
  gif.SetFrameIndex(1);
  gif.SetTransparent(true);
  TBitmap shown(8, 8, pf24bit);
  shown.GetCanvas()->GetBrush()->SetColor(clWhite);
  shown.GetCanvas()->FillRect(TRect{0, 0, 8, 8});
  shown.GetCanvas()->Draw(0, 0, &gif);
  EXPECT_EQ(shown.GetCanvas()->GetPixel(4, 4), TColor(0xFF0000));
  EXPECT_EQ(shown.GetCanvas()->GetPixel(0, 4), clWhite);  // left out
}

TEST(IconList, EditsNotifyAndStream) {
  TIcon red, blue;
  {
    TMemoryStream m;
    const std::string r = Solid(kRed), b = Solid(kBlue);
    m.WriteBuffer(r.data(), Int64(r.size()));
    m.SetPosition(0);
    red.LoadFromStream(&m);
    TMemoryStream n;
    n.WriteBuffer(b.data(), Int64(b.size()));
    n.SetPosition(0);
    blue.LoadFromStream(&n);
  }
  TIconList l;
  int changes = 0;
  l.OnChange = [&](TObject*) { ++changes; };
  l.Add(&red);
  l.Put(1, &blue);  // the count appends
  l.Insert(0, nullptr);
  EXPECT_EQ(changes, 3);
  ASSERT_EQ(l.GetCount(), 3);
  EXPECT_TRUE(l.GetIcon(0)->GetEmpty());
  EXPECT_NE(l.GetIcon(1), &red);  // a copy is kept
  EXPECT_EQ(l.GetIcon(1)->GetData(), red.GetData());
  l.BeginUpdate();
  l.Exchange(1, 2);
  l.Move(0, 2);
  EXPECT_EQ(changes, 3);
  l.EndUpdate();
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(l.GetIcon(0)->GetData(), blue.GetData());
  EXPECT_EQ(l.GetIcon(1)->GetData(), red.GetData());
  EXPECT_TRUE(l.GetIcon(2)->GetEmpty());
  EXPECT_EQ(l.IndexOf(l.GetIcon(1)), 1);
  EXPECT_EQ(l.IndexOf(&red), -1);
  EXPECT_THROW(l.GetIcon(3), EListError);
  EXPECT_THROW(l.Delete(-1), EListError);

  TMemoryStream s;
  l.WriteData(&s);
  EXPECT_EQ(s.GetSize(), Int64(4 + 4 + blue.GetData().size() + 4 + red.GetData().size() + 4));
  s.SetPosition(0);
  TIconList back;
  back.ReadData(&s);
  ASSERT_EQ(back.GetCount(), 3);
  EXPECT_EQ(back.GetIcon(1)->GetData(), red.GetData());
  EXPECT_TRUE(back.GetIcon(2)->GetEmpty());

  // A count or size past the data, and a damaged icon, raise.
  auto bytes = [](std::string S) {
    auto m = std::make_unique<TMemoryStream>();
    m->WriteBuffer(S.data(), Int64(S.size()));
    m->SetPosition(0);
    return m;
  };
  EXPECT_THROW(back.ReadData(bytes(Values({0x7FFFFFFF})).get()), EReadError);
  EXPECT_THROW(back.ReadData(bytes(Values({1, 1000}) + "abc").get()), EReadError);
  EXPECT_THROW(back.ReadData(bytes(Values({1, 6}) + "abcdef").get()), EInvalidGraphic);
}

TEST(IconList, ReadingIsOneChangeAndABadCountKeepsTheList) {
  TIcon red;
  {
    TMemoryStream m;
    const std::string r = Solid(kRed);
    m.WriteBuffer(r.data(), Int64(r.size()));
    m.SetPosition(0);
    red.LoadFromStream(&m);
  }
  const std::string icon(reinterpret_cast<const char*>(red.GetData().data()), red.GetData().size());
  const std::string size = Values({Cardinal(icon.size())});
  // Every icon takes at least its 4-byte size field, so a count is bad when
  // it is negative or asks for more fields than the bytes left hold.
  struct Case {
    const char* What;
    std::string Bytes;
    Integer Count;  // -1: the read raises
  } cases[] = {
      {"no icons", Values({0}), 0},
      {"one empty icon, the size field all that is left", Values({1, 0}), 1},
      {"two icons", Values({2}) + size + icon + size + icon, 2},
      {"an empty and a loaded icon", Values({2, 0}) + size + icon, 2},
      {"a negative count", Values({0xFFFFFFFFu}), -1},
      {"two size fields in four bytes", Values({2, 0}), -1},
      {"four size fields in twelve bytes", Values({4, 0, 0, 0}), -1},
  };
  for (const Case& c : cases) {
    TIconList l;
    l.Add(&red);
    int changes = 0;
    l.OnChange = [&](TObject*) { ++changes; };
    TMemoryStream m;
    m.WriteBuffer(c.Bytes.data(), Int64(c.Bytes.size()));
    m.SetPosition(0);
    if (c.Count < 0) {
      EXPECT_THROW(l.ReadData(&m), EReadError) << c.What;
      EXPECT_EQ(l.GetCount(), 1) << c.What << ": a refused stream leaves the list as it was";
      EXPECT_EQ(changes, 0) << c.What;
      continue;
    }
    l.ReadData(&m);
    EXPECT_EQ(l.GetCount(), c.Count) << c.What;
    EXPECT_EQ(changes, 1) << c.What << ": the whole read is one change";
  }
}

TEST(IconList, AnIconChangedInTheListChangesTheList) {
  TIcon red, blue;
  {
    const std::string r = Solid(kRed), b = Solid(kBlue);
    TMemoryStream m, n;
    m.WriteBuffer(r.data(), Int64(r.size()));
    m.SetPosition(0);
    red.LoadFromStream(&m);
    n.WriteBuffer(b.data(), Int64(b.size()));
    n.SetPosition(0);
    blue.LoadFromStream(&n);
  }
  // Loaded and empty icons alike point their change event at the list.
  TIconList l;
  l.Add(&red);
  l.Add(nullptr);
  int changes = 0;
  l.OnChange = [&](TObject*) { ++changes; };
  l.GetIcon(0)->Assign(&blue);
  EXPECT_EQ(changes, 1);
  l.GetIcon(1)->Assign(&red);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(l.GetIcon(1)->GetData(), red.GetData());
}

TEST(ShellGraphics, TransparentStretch) {
  // A 4 x 2 bitmap: blue with a green pixel at the bottom left.
  TBitmap src(4, 2, pf24bit);
  src.GetCanvas()->GetBrush()->SetColor(TColor(0xFF0000));
  src.GetCanvas()->FillRect(TRect{0, 0, 4, 2});
  src.GetCanvas()->SetPixel(0, 1, TColor(0x00FF00));
  struct Case {
    const char* Name;
    TColor Key;
    TRect Dest;
    TColor At00, At01;  // destination pixels over source (0, 0) and (0, 1)
  };
  const Case cases[] = {
      {"none copies everything", clNone, TRect{0, 0, 0, 0}, TColor(0xFF0000), TColor(0x00FF00)},
      {"default leaves the bottom-left colour out", clDefault, TRect{0, 0, 0, 0}, TColor(0xFF0000), clWhite},
      {"a colour is left out", TColor(0xFF0000), TRect{0, 0, 4, 2}, clWhite, TColor(0x00FF00)},
      {"stretched twice", TColor(0xFF0000), TRect{0, 0, 8, 4}, clWhite, TColor(0x00FF00)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TBitmap dst(8, 4, pf24bit);
    dst.GetCanvas()->GetBrush()->SetColor(clWhite);
    dst.GetCanvas()->FillRect(TRect{0, 0, 8, 4});
    DrawBitmapTransparentStretched(dst.GetCanvas(), &src, c.Key, c.Dest, TRect{0, 0, 0, 0});
    const int s = c.Dest.Right == 8 ? 2 : 1;
    EXPECT_EQ(dst.GetCanvas()->GetPixel(0, 0), c.At00);
    EXPECT_EQ(dst.GetCanvas()->GetPixel(0, s), c.At01);
    EXPECT_EQ(dst.GetCanvas()->GetPixel(7, 3), s == 2 ? TColor(0xFF0000) == c.Key ? clWhite : TColor(0xFF0000) : clWhite);
  }
  // A part of the source at a point, at its own size.
  TBitmap dst(8, 4, pf24bit);
  dst.GetCanvas()->GetBrush()->SetColor(clWhite);
  dst.GetCanvas()->FillRect(TRect{0, 0, 8, 4});
  DrawBitmapRectTransparent(dst.GetCanvas(), 5, 1, clNone, &src, TRect{0, 1, 2, 2});
  EXPECT_EQ(dst.GetCanvas()->GetPixel(5, 1), TColor(0x00FF00));
  EXPECT_EQ(dst.GetCanvas()->GetPixel(6, 1), TColor(0xFF0000));
  EXPECT_EQ(dst.GetCanvas()->GetPixel(7, 1), clWhite);
  EXPECT_EQ(dst.GetCanvas()->GetPixel(5, 2), clWhite);
}

TEST(ShellGraphics, DeviceContextStepMatchesPaletteColoursAndIgnoresTheCopyMode) {
  // A 3 x 1 palette bitmap: indices 0, 1, 2 of a table whose entry 1 is
  // (200, 0, 0); the key (201, 1, 1) is nearest to it.
  TBitmap src(3, 1, pf8bit);
  std::vector<TRGBQuad> table = src.GetColorTable();
  table[0] = TRGBQuad{0, 255, 0, 0};
  table[1] = TRGBQuad{0, 0, 200, 0};
  table[2] = TRGBQuad{255, 0, 0, 0};
  src.SetColorTable(table);
  for (int x = 0; x < 3; ++x) src.ScanLine(0)[x] = Byte(x);
  struct Case {
    const char* Name;
    TColor Key;
    TCopyMode Mode;
    TColor Want[3];
  };
  const Case cases[] = {
      {"the nearest entry is left out", RGB(201, 1, 1), cmSrcCopy, {clLime, clWhite, clBlue}},
      {"the masked copy ignores the copy mode", RGB(201, 1, 1), cmSrcInvert, {clLime, clWhite, clBlue}},
      {"none copies with the copy mode", clNone, cmSrcInvert, {TColor(0xFF00FF), TColor(0xFFFF37), TColor(0x00FFFF)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TBitmap dst(6, 2, pf24bit);
    dst.GetCanvas()->GetBrush()->SetColor(clWhite);
    dst.GetCanvas()->FillRect(TRect{0, 0, 6, 2});
    dst.GetCanvas()->SetCopyMode(c.Mode);
    DrawTransparentStretchDC(dst.GetCanvas(), TRect{0, 0, 6, 2}, &src, TRect{0, 0, 3, 1}, c.Key);
    EXPECT_EQ(dst.GetCanvas()->GetCopyMode(), c.Mode);
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(dst.GetCanvas()->GetPixel(2 * x, 0), c.Want[x]) << x;
      EXPECT_EQ(dst.GetCanvas()->GetPixel(2 * x + 1, 1), c.Want[x]) << x;
    }
  }
}

TEST(IconList, TakesIconsFromTheProgramsResources) {
  const std::string blue = Solid(kBlue), red = Solid(kRed);
  RegisterIconResource("TESTICON_RED", std::vector<Byte>(red.begin(), red.end()));
  RegisterIconResource("TestIcon_Blue", std::vector<Byte>(blue.begin(), blue.end()));
  RegisterIconResource("TESTICON_BAD", std::vector<Byte>{0, 0, 1, 0});
  TIconList l;
  EXPECT_EQ(l.AddResource("testicon_red"), 0);
  l.InsertResource(0, "TESTICON_BLUE");
  ASSERT_EQ(l.GetCount(), 2);
  EXPECT_EQ(l.GetIcon(0)->GetData(), std::vector<Byte>(blue.begin(), blue.end()));
  EXPECT_EQ(l.GetIcon(1)->GetData(), std::vector<Byte>(red.begin(), red.end()));
  // A missing or damaged resource raises and adds nothing.
  EXPECT_THROW(l.AddResource("NOSUCHICON"), EResNotFound);
  EXPECT_THROW(l.InsertResource(1, "TESTICON_BAD"), EInvalidGraphic);
  EXPECT_THROW(l.InsertResource(3, "TESTICON_RED"), EListError);
  EXPECT_EQ(l.GetCount(), 2);
}

// After the start-up step an icon on the clipboard is pasted into a
// picture object as an icon (its file bytes, masks and all), not as the
// flat bitmap that travels beside it.
TEST(ShellGraphics, IconsArePastedIntoPicturesAsIcons) {
  if (!ClipboardAvailable()) GTEST_SKIP() << "no clipboard";
  RegisterShellGraphics();
  EXPECT_TRUE(TPicture::SupportsClipboardFormat(CF_ICON()));
  TIcon icon;
  {
    const std::string r = Solid(kRed);
    TMemoryStream m;
    m.WriteBuffer(r.data(), Int64(r.size()));
    m.SetPosition(0);
    icon.LoadFromStream(&m);
  }
  TPicture source;
  source.SetGraphic(&icon);
  source.SaveToClipboardFormat(*Clipboard());
  EXPECT_TRUE(Clipboard()->HasFormat(CF_ICON()));
  EXPECT_TRUE(Clipboard()->HasFormat(CF_BITMAP));
  TPicture pasted;
  ASSERT_TRUE(pasted.PasteFromClipboard(*Clipboard()));
  auto* back = dynamic_cast<TIcon*>(pasted.GetGraphic());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetData(), icon.GetData());
  EXPECT_TRUE(back->GetTransparent());

  // Icon bytes another program put there under the format's name.
  const std::string blue = Solid(kBlue);
  Clipboard()->SetAsData(CF_ICON(), std::vector<Byte>(blue.begin(), blue.end()));
  pasted.LoadFromClipboardFormat(*Clipboard(), CF_ICON());
  ASSERT_NE(dynamic_cast<TIcon*>(pasted.GetGraphic()), nullptr);
  EXPECT_EQ(pasted.GetWidth(), 8);
  // Damaged icon data raises and leaves the picture as it was; a format
  // nobody registered, or one the clipboard lacks, is refused.
  Clipboard()->SetAsData(CF_ICON(), std::vector<Byte>{0, 0, 1, 0, 9});
  EXPECT_THROW(pasted.LoadFromClipboardFormat(*Clipboard(), CF_ICON()), EInvalidGraphic);
  EXPECT_EQ(static_cast<TIcon*>(pasted.GetGraphic())->GetData(), std::vector<Byte>(blue.begin(), blue.end()));
  EXPECT_THROW(pasted.LoadFromClipboardFormat(*Clipboard(), RegisterClipboardFormat("Nobody's Format")),
               EInvalidGraphic);
  Clipboard()->Clear();
  EXPECT_FALSE(pasted.PasteFromClipboard(*Clipboard()));
  EXPECT_THROW(pasted.LoadFromClipboardFormat(*Clipboard(), CF_ICON()), EInvalidGraphic);
  EXPECT_NE(pasted.GetGraphic(), nullptr);
}

TEST(ShellGraphics, MemoryAndIntegerHelpers) {
  EXPECT_EQ(AllocMemo(0), nullptr);
  EXPECT_EQ(AllocMemo(-5), nullptr);
  void* block = AllocMemo(16);
  ASSERT_NE(block, nullptr);
  const Byte zeros[16] = {};
  EXPECT_TRUE(CompareMem(block, zeros, 16));
  // Overlapping moves in both directions.
  auto* b = static_cast<Byte*>(block);
  for (int i = 0; i < 8; ++i) b[i] = Byte(i + 1);
  HugeMove(block, 2, 0, 6);
  const Byte up[8] = {1, 2, 1, 2, 3, 4, 5, 6};
  EXPECT_TRUE(CompareMem(block, up, 8));
  HugeMove(block, 0, 2, 6);
  const Byte down[8] = {1, 2, 3, 4, 5, 6, 5, 6};
  EXPECT_TRUE(CompareMem(block, down, 8));
  EXPECT_FALSE(CompareMem(block, up, 8));
  EXPECT_TRUE(CompareMem(block, up, 2));
  EXPECT_EQ(OffsetPointer(block, 3), b + 3);
  FreeMemo(block);
  EXPECT_EQ(block, nullptr);
  FreeMemo(block);
  const Integer even[][2] = {{0, 0}, {1, 2}, {2, 2}, {-1, 0}, {-2, -2}};
  for (const auto& e : even) EXPECT_EQ(MakeEven(e[0]), e[1]) << e[0];
  EXPECT_EQ(Max(-3, 2), 2);
  EXPECT_EQ(Min(-3, 2), -3);
}

TEST(AniFile, ReadingKeepsToEachChunkAndEachList) {
  // A length field raised by Extra bytes, as a damaged writer leaves it.
  auto longer = [](std::string Chunk, Cardinal Extra) {
    const Cardinal n = Cardinal(Byte(Chunk[4])) | Cardinal(Byte(Chunk[5])) << 8 | Cardinal(Byte(Chunk[6])) << 16;
    Chunk.replace(4, 4, Values({n + Extra}));
    return Chunk;
  };
  auto rates = [](const TAnimatedCursorImage& A) {
    std::vector<Cardinal> r;
    for (Integer i = 0; i < A.GetFrameCount(); ++i) r.push_back(A.GetFrame(i)->GetJiffRate());
    return r;
  };
  auto colours = [](const TAnimatedCursorImage& A) {
    std::vector<Cardinal> c;
    for (Integer i = 0; i < A.GetFrameCount(); ++i) c.push_back(Middle(A.GetFrame(i)));
    return c;
  };

  // A second file read into the same image leaves nothing of the first.
  const std::string eight = Icon(8, 8, [](int, int) { return kRed; }, nullptr, 1, 0, 0, 8);
  TAnimatedCursorImage a;
  for (const std::string& f : {Ani({Anih(1, 1, 1), List("INFO", {Chunk("INAM", "T"), Chunk("IART", "C")}), Frames({eight})}),
                               Ani({Anih(1, 1, 1), Frames({Solid(kBlue)})})}) {
    TMemoryStream m;
    m.WriteBuffer(f.data(), Int64(f.size()));
    m.SetPosition(0);
    a.LoadAniFromStream(&m);
  }
  EXPECT_EQ(a.GetTitle(), "");
  EXPECT_EQ(a.GetCreator(), "");
  EXPECT_EQ(a.GetOriginalColors(), 0);
  EXPECT_EQ(a.GetHeader().Size, 36u);
  ASSERT_EQ(a.GetFrameCount(), 1);
  EXPECT_EQ(a.GetFrame(0)->GetTag().Size, Cardinal(Solid(kBlue).size()));
  EXPECT_EQ(std::string(a.GetFrame(0)->GetTag().Id.begin(), a.GetFrame(0)->GetTag().Id.end()), "icon");

  // A cursor of two images takes the hot spot of the last.
  {
    const std::string one = Solid(kRed, 2, 3, 5);
    std::string two = one.substr(0, 6) + one.substr(6, 16) + one.substr(6, 16) + one.substr(22);
    two[4] = 2;
    for (const int e : {6, 22}) two.replace(std::size_t(e + 12), 4, Values({38}));
    two.replace(22 + 4, 4, std::string("\x06\0\x02\0", 4));
    auto c = Load(Ani({Anih(1, 1, 1), Frames({two})}));
    ASSERT_EQ(c->GetFrameCount(), 1);
    EXPECT_EQ(c->GetFrame(0)->GetHotSpot().X, 6);
    EXPECT_EQ(c->GetFrame(0)->GetHotSpot().Y, 2);
  }

  // The colour count comes from each image's bit count.
  for (const auto& [bits, count] : {std::pair<Byte, Integer>{1, 2}, {4, 16}, {24, 0}}) {
    std::string icon = Solid(kRed);
    icon[22 + 14] = char(bits);
    EXPECT_EQ(Load(Ani({Anih(1, 1, 1), Frames({icon})}))->GetOriginalColors(), count) << int(bits);
  }

  // An icon that fails to load ends the list, icons after it included; so
  // does one of an unknown resource type, one whose image lies past its
  // chunk and one too short for its header.
  std::string away = Solid(kBlue);
  away.replace(18, 4, Values({0xFFFFFF00u}));
  for (const std::string& bad : {Solid(kBlue).substr(0, 30), Solid(kBlue, 3), away, std::string("\0\0\1\0", 4)})
    EXPECT_EQ(colours(*Load(Ani({Anih(3, 3, 1), Frames({Solid(kRed), bad, Solid(kGreen)})}))), std::vector<Cardinal>{kRed});

  // An icon chunk longer than its list ends the list; the chunks after the
  // list are read.
  auto cut = Load(Ani({Anih(2, 2, 1), List("fram", {Chunk("icon", Solid(kRed)), longer(Chunk("icon", Solid(kBlue)), 1)}),
                       List("INFO", {Chunk("INAM", "After")})}));
  EXPECT_EQ(colours(*cut), std::vector<Cardinal>{kRed});
  EXPECT_EQ(cut->GetTitle(), "After");

  // Rates and sequence values: whole 4-byte values only, no more than the
  // frames; a chunk longer than the file ends reading.
  const std::string odd = Values({5}) + std::string("\x06\0\0", 3);
  auto r = Load(Ani({Anih(2, 2, 10), Chunk("rate", odd), Chunk("seq ", Values({1}) + std::string(3, '\0')),
                     Frames({Solid(kRed), Solid(kBlue)})}));
  // Icon 0 no step shows comes last, as a frame of its own.
  EXPECT_EQ(rates(*r), (std::vector<Cardinal>{5, 10, 10}));
  EXPECT_EQ(colours(*r), (std::vector<Cardinal>{kBlue, kBlue, kRed}));
  auto many = Load(Ani({Anih(2, 2, 10), Chunk("rate", Values({5, 6, 7, 8})), Chunk("seq ", Values({1, 0, 1, 0})),
                        Frames({Solid(kRed), Solid(kBlue)})}));
  EXPECT_EQ(rates(*many), (std::vector<Cardinal>{5, 6}));
  EXPECT_EQ(colours(*many), (std::vector<Cardinal>{kBlue, kRed}));
  auto past = Load(Ani({Anih(2, 2, 10), Frames({Solid(kRed), Solid(kBlue)}), "rate" + Values({400, 5, 6})}));
  EXPECT_EQ(rates(*past), (std::vector<Cardinal>{10, 10}));

  // A second header starts the frames anew; a header may state up to 512
  // steps, and must hold its 36 bytes.
  EXPECT_EQ(Load(Ani({Anih(1, 1, 1), Anih(1, 2, 1), Frames({Solid(kRed)})}))->GetFrameCount(), 1);
  EXPECT_EQ(Load(Ani({Anih(1, TAnimatedCursorImage::kMaxSteps, 1), Frames({Solid(kRed)})}))->GetFrameCount(), 1);
  EXPECT_THROW(Load(Ani({Chunk("anih", Anih(1, 1, 1).substr(8, 35)), Frames({Solid(kRed)})})), EReadError);

  // Title and creator come from an "INFO" list only; a text that fills its
  // sub-chunk to the list's end is read, one running past it ends the list.
  auto other = Load(Ani({Anih(1, 1, 1), List("xxxx", {Chunk("INAM", "No")}), Chunk("junk", "INFO" + Chunk("IART", "No")),
                         Frames({Solid(kRed)})}));
  EXPECT_EQ(other->GetTitle(), "");
  EXPECT_EQ(other->GetCreator(), "");
  auto full = Load(Ani({Anih(1, 1, 1), List("INFO", {Chunk("INAM", "Spin"), Chunk("IART", "Even")}), Frames({Solid(kRed)})}));
  EXPECT_EQ(full->GetCreator(), "Even");
  auto over = Load(Ani({Anih(1, 1, 1), List("INFO", {Chunk("INAM", "Spin"), longer(Chunk("IART", "Even"), 1)}),
                        Frames({Solid(kRed)})}));
  EXPECT_EQ(over->GetTitle(), "Spin");
  EXPECT_EQ(over->GetCreator(), "");
}

TEST(AniFile, TheStripTakesTheWidestFrameTheBackgroundAndFewerColours) {
  // Frames 16 x 8 whose left column is transparent.
  auto wide = [](Cardinal C, int Bits) {
    return Icon(16, 8, [C](int, int) { return C; }, [](int X, int) { return X == 0; }, 1, 0, 0, Bits);
  };
  auto a = Load(Ani({Anih(2, 2, 1), Frames({wide(kRed, 24), wide(kBlue, 24)})}));
  TBitmap strip;
  strip.GetCanvas()->GetBrush()->SetColor(clYellow);
  a->AssignTo(&strip);
  ASSERT_EQ(strip.GetWidth(), 32);
  ASSERT_EQ(strip.GetHeight(), 8);
  EXPECT_EQ(strip.GetPixelFormat(), pf4bit);
  for (const TPoint p : {TPoint{0, 0}, TPoint{0, 7}, TPoint{16, 3}}) EXPECT_EQ(strip.GetCanvas()->GetPixel(p.X, p.Y), clYellow);
  EXPECT_EQ(strip.GetCanvas()->GetPixel(20, 3), TColor(0xFF0000));
  // One under the other; kept at 24 bits when not asked to reduce.
  TBitmap column;
  a->AssignToBitmap(&column, clYellow, false, true);
  EXPECT_EQ(column.GetWidth(), 16);
  EXPECT_EQ(column.GetHeight(), 16);
  EXPECT_EQ(column.GetPixelFormat(), pf24bit);
  EXPECT_EQ(column.GetCanvas()->GetPixel(0, 12), clYellow);
  // An image of 256 colours keeps 256.
  TBitmap deep;
  Load(Ani({Anih(1, 1, 1), Frames({wide(kRed, 8)})}))->AssignTo(&deep);
  EXPECT_EQ(deep.GetPixelFormat(), pf8bit);
}

TEST(ShellGraphics, StretchDefaultsMonochromeKeysAndNearestPaletteEntries) {
  // A 2 x 2 bitmap: red, green over blue, yellow.
  TBitmap src(2, 2, pf24bit);
  src.GetCanvas()->SetPixel(0, 0, clRed);
  src.GetCanvas()->SetPixel(1, 0, clLime);
  src.GetCanvas()->SetPixel(0, 1, clBlue);
  src.GetCanvas()->SetPixel(1, 1, clYellow);
  struct Case {
    const char* Name;
    TRect Dest, Source;
    std::vector<std::pair<TPoint, TColor>> Want;
  };
  const TColor W = clWhite;
  const Case cases[] = {
      {"one pixel wide and high", {0, 0, 1, 1}, {0, 0, 2, 2}, {{{1, 0}, W}, {{0, 1}, W}}},
      {"empty: the bitmap's size", {5, 5, 5, 5}, {0, 0, 0, 0}, {{{5, 5}, clRed}, {{6, 5}, clLime}, {{6, 6}, clYellow}, {{7, 7}, W}}},
      {"turned: the bitmap's size", {5, 5, 3, 3}, {0, 0, 0, 0}, {{{5, 5}, clRed}, {{6, 6}, clYellow}, {{4, 4}, W}}},
      {"one source column", {0, 0, 0, 0}, {1, 0, 2, 2}, {{{0, 0}, clLime}, {{1, 0}, clLime}, {{0, 1}, clYellow}}},
      {"no source width: all of it", {0, 0, 0, 0}, {1, 0, 1, 2}, {{{0, 0}, clRed}, {{1, 1}, clYellow}}},
      {"no source height: all of it", {0, 0, 0, 0}, {0, 1, 2, 1}, {{{0, 0}, clRed}, {{1, 1}, clYellow}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TBitmap dst(8, 8, pf24bit);
    dst.GetCanvas()->GetBrush()->SetColor(W);
    dst.GetCanvas()->FillRect(TRect{0, 0, 8, 8});
    DrawBitmapTransparentStretched(dst.GetCanvas(), &src, clNone, c.Dest, c.Source);
    for (const auto& [at, colour] : c.Want) EXPECT_EQ(dst.GetCanvas()->GetPixel(at.X, at.Y), colour) << at.X << "," << at.Y;
  }
  TBitmap dst(8, 8, pf24bit);
  dst.GetCanvas()->GetBrush()->SetColor(W);
  dst.GetCanvas()->FillRect(TRect{0, 0, 8, 8});
  DrawBitmapRectTransparent(dst.GetCanvas(), 4, 0, clNone, &src, TRect{1, 0, 2, 2});
  EXPECT_EQ(dst.GetCanvas()->GetPixel(4, 1), clYellow);
  EXPECT_EQ(dst.GetCanvas()->GetPixel(5, 0), W);
  // Nothing to draw on or from: nothing happens.
  DrawBitmapTransparentStretched(dst.GetCanvas(), nullptr, clRed, TRect{0, 0, 2, 2}, TRect{0, 0, 2, 2});
  DrawTransparentStretchDC(nullptr, TRect{0, 0, 2, 2}, &src, TRect{0, 0, 2, 2}, clRed);
  DrawTransparentStretchDC(dst.GetCanvas(), TRect{0, 0, 2, 2}, nullptr, TRect{0, 0, 2, 2}, clRed);

  // A monochrome bitmap leaves its white out, whatever colour is asked.
  TBitmap mono(2, 1, pf1bit);
  mono.ScanLine(0)[0] = 0x40;  // black, white
  TBitmap on(2, 1, pf24bit);
  on.GetCanvas()->GetBrush()->SetColor(clRed);
  on.GetCanvas()->FillRect(TRect{0, 0, 2, 1});
  DrawBitmapTransparentStretched(on.GetCanvas(), &mono, clBlack, TRect{0, 0, 2, 1}, TRect{0, 0, 2, 1});
  EXPECT_EQ(on.GetCanvas()->GetPixel(0, 0), clBlack);
  EXPECT_EQ(on.GetCanvas()->GetPixel(1, 0), clRed);

  // A palette bitmap leaves out its entry nearest to the key by the sum of
  // squared differences of all three channels, the first of two as near.
  TBitmap pal(8, 1, pf8bit);
  std::vector<TRGBQuad> table(256, TRGBQuad{255, 255, 255, 0});
  const TColor entries[] = {RGB(0, 0, 0), RGB(99, 5, 0), RGB(5, 99, 0), RGB(5, 0, 99), RGB(255, 0, 255), RGB(0, 255, 255), RGB(110, 100, 100), RGB(90, 100, 100)};
  for (int i = 0; i < 8; ++i) table[std::size_t(i)] = ColorToRGBQuad(entries[i]);
  pal.SetColorTable(table);
  for (int x = 0; x < 8; ++x) pal.ScanLine(0)[x] = Byte(x);
  for (const auto& [key, left] : {std::pair<TColor, int>{RGB(100, 0, 0), 1}, {RGB(0, 100, 0), 2}, {RGB(0, 0, 100), 3}, {RGB(100, 100, 100), 6}}) {
    SCOPED_TRACE(left);
    TBitmap out(8, 1, pf24bit);
    out.GetCanvas()->GetBrush()->SetColor(W);
    out.GetCanvas()->FillRect(TRect{0, 0, 8, 1});
    DrawTransparentStretchDC(out.GetCanvas(), TRect{0, 0, 8, 1}, &pal, TRect{0, 0, 8, 1}, key);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(out.GetCanvas()->GetPixel(x, 0), x == left ? W : entries[x]) << x;
  }
}

TEST(ShellGraphics, StartUpRegistersCursorsAndTheIconFormat) {
  RegisterShellGraphics();
  const TCursorResource* hand = GetScreenCursor(crHand);
  const TCursorResource* drag = GetScreenCursor(crDragHand);
  ASSERT_TRUE(hand && drag);
  EXPECT_EQ(hand->Shown().Pixels, FindCursorResource("RX_HANDCUR")->Shown().Pixels);
  EXPECT_EQ(drag->Shown().Pixels, FindCursorResource("RX_DRAGCUR")->Shown().Pixels);
  EXPECT_NE(hand->Shown().Pixels, drag->Shown().Pixels);
  EXPECT_NE(CF_ICON(), 0);
  EXPECT_EQ(CF_ICON(), RegisterClipboardFormat("Icon Image"));
}

}  // namespace
