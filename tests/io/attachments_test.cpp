// One attachment at a time: whatever the component worked on before (an
// outside TLKBitmap, an outside class-library bitmap, an image control, a
// view) is let go untouched when another is attached, and stays untouched
// when that one is detached again.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/lkbitmap.h"
#include "core/lkviewlink.h"
#include "io/io_kit.h"
#include "io/lumerakio.h"
#include "platform/graphics.h"
#include "platform/imagecontrol.h"

namespace {

enum TKind { kLKBitmap, kVclBitmap, kImageControl, kView };
const char* const KindNames[] = {"outside TLKBitmap", "outside TBitmap", "image control", "view"};

// The four things a component can work on, each with a picture of its own
// size, so that a save tells which one it read.
struct TTargets {
  TLKBitmap LK{20, 10, lk24RGB};
  TBitmap Vcl{8, 6, pf24bit};
  TImage Control;
  iokit::StubView View{6, 5};
  TTargets() {
    LK.Fill(0x406080);
    Control.GetPicture()->SetGraphic(nullptr);
    Control.GetPicture()->GetBitmap()->SetSize(4, 3);
    Control.GetPicture()->GetBitmap()->SetPixelFormat(pf24bit);
  }
  std::pair<Integer, Integer> Size(TKind K) {
    switch (K) {
      case kLKBitmap: return {LK.GetWidth(), LK.GetHeight()};
      case kVclBitmap: return {Vcl.GetWidth(), Vcl.GetHeight()};
      case kImageControl: return {Control.GetPicture()->GetWidth(), Control.GetPicture()->GetHeight()};
      case kView: return {View.Picture.GetWidth(), View.Picture.GetHeight()};
    }
    return {};
  }
  void Attach(TLumerakIO& IO, TKind K) {
    switch (K) {
      case kLKBitmap: IO.SetAttachedLKBitmap(&LK); break;
      case kVclBitmap: IO.SetAttachedBitmap(&Vcl); break;
      case kImageControl: IO.SetTImage(&Control); break;
      case kView: IO.SetAttachedLumerak(&View); break;
    }
  }
  void Detach(TLumerakIO& IO, TKind K) {
    switch (K) {
      case kLKBitmap: IO.SetAttachedLKBitmap(nullptr); break;
      case kVclBitmap: IO.SetAttachedBitmap(nullptr); break;
      case kImageControl: IO.SetTImage(nullptr); break;
      case kView: IO.SetAttachedLumerak(nullptr); break;
    }
  }
};

std::pair<Integer, Integer> SavedSize(TLumerakIO& IO, const String& Name) {
  IO.SaveToFile(Name);
  if (IO.GetAborted()) return {-1, -1};
  TLumerakIO reader;
  reader.LoadFromFile(Name);
  return {reader.GetLKBitmap()->GetWidth(), reader.GetLKBitmap()->GetHeight()};
}

}  // namespace

TEST(IOAttachments, TheSecondAttachmentReplacesTheFirstWhichStaysUntouched) {
  iokit::TempDir dir;
  const TKind kinds[] = {kLKBitmap, kVclBitmap, kImageControl, kView};
  for (TKind first : kinds) {
    for (TKind second : kinds) {
      if (first == second) continue;
      SCOPED_TRACE(std::string(KindNames[first]) + ", then " + KindNames[second]);
      TTargets t;
      const auto firstSize = t.Size(first);
      const auto secondSize = t.Size(second);
      TLumerakIO io;
      t.Attach(io, first);
      t.Attach(io, second);

      EXPECT_EQ(io.GetAttachedTImage() != nullptr, second == kImageControl);
      EXPECT_EQ(io.GetAttachedLumerak() != nullptr, second == kView);
      EXPECT_EQ(io.GetAttachedLKBitmap() != nullptr, second == kLKBitmap);
      EXPECT_EQ(io.GetAttachedBitmap() == &t.Vcl, second == kVclBitmap);
      // A save writes the second one's picture, twice over (the second
      // save finds the component as the first left it).
      EXPECT_EQ(SavedSize(io, dir.File("a.png")), secondSize);
      EXPECT_EQ(SavedSize(io, dir.File("b.png")), secondSize);
      EXPECT_EQ(t.Size(first), firstSize);
      EXPECT_EQ(t.Size(second), secondSize);

      t.Detach(io, second);
      EXPECT_EQ(t.Size(first), firstSize);
      if (first == kLKBitmap) {
        EXPECT_EQ(t.LK.GetPixelFormat(), lk24RGB);
        EXPECT_EQ(t.LK.GetPixels(3, 3), (TRGB{0x40, 0x60, 0x80}));
      }
      // Nothing the component does afterwards reaches the first one.
      io.GetLKBitmap()->Allocate(2, 2, lk24RGB);
      io.SaveToFile(dir.File("c.png"));
      EXPECT_EQ(t.Size(first), firstSize);
    }
  }
}

// The class-library bitmap the component works on is the one its picture
// wraps, wherever that picture came from; a picture kept in memory has none,
// and asking for it leaves the picture where it is.
TEST(IOAttachments, TheWorkingClassLibraryBitmapIsTheOneThePictureWraps) {
  TBitmap wrapped(7, 4, pf24bit);
  TLKBitmap outside;
  outside.EncapsulateTBitmap(&wrapped, false);
  TLumerakIO io;
  io.SetAttachedLKBitmap(&outside);
  EXPECT_EQ(io.GetBitmap(), &wrapped);

  TLKBitmap inMemory(5, 3, lk24RGB);
  io.SetAttachedLKBitmap(&inMemory);
  EXPECT_EQ(io.GetBitmap(), nullptr);
  EXPECT_EQ(inMemory.GetLocation(), lkMemory);

  TLumerakIO fresh;
  const TLKLocation where = fresh.GetLKBitmap()->GetLocation();
  EXPECT_EQ(fresh.GetBitmap(), nullptr);
  EXPECT_EQ(fresh.GetLKBitmap()->GetLocation(), where);
}

// Letting go of an outside bitmap the component does not hold leaves a view
// or a control attached, with its picture as it was.
TEST(IOAttachments, DetachingAnOutsideBitmapLeavesAViewOrControlAttached) {
  iokit::TempDir dir;
  for (TKind attached : {kImageControl, kView}) {
    for (TKind detached : {kLKBitmap, kVclBitmap}) {
      SCOPED_TRACE(std::string(KindNames[attached]) + ", then no " + KindNames[detached]);
      TTargets t;
      const auto size = t.Size(attached);
      TLumerakIO io;
      t.Attach(io, attached);
      t.Detach(io, detached);
      EXPECT_EQ(io.GetAttachedTImage() != nullptr, attached == kImageControl);
      EXPECT_EQ(io.GetAttachedLumerak() != nullptr, attached == kView);
      EXPECT_EQ(t.Size(attached), size);
      EXPECT_EQ(SavedSize(io, dir.File("a.png")), size);
    }
  }
}

// A bitmap attached or let go leaves no alpha channel of the picture before
// it behind (a save would write it with the new picture).
TEST(IOAttachments, AttachingOrDetachingABitmapDropsTheOldAlphaChannel) {
  TLumerakIO io;
  io.GetLKBitmap()->Allocate(4, 4, lk24RGB);
  io.GetLKBitmap()->GetAlphaChannel();
  ASSERT_TRUE(io.GetLKBitmap()->GetHasAlphaChannel());
  TBitmap vcl(8, 6, pf24bit);
  io.SetAttachedBitmap(&vcl);
  EXPECT_FALSE(io.GetLKBitmap()->GetHasAlphaChannel());

  io.GetLKBitmap()->GetAlphaChannel();
  ASSERT_TRUE(io.GetLKBitmap()->GetHasAlphaChannel());
  io.SetAttachedBitmap(nullptr);
  EXPECT_FALSE(io.GetLKBitmap()->GetHasAlphaChannel());
}
