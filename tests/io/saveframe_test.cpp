// The save frame around the writers: the metadata a JPEG saved behind a
// stream header carries, and the icon writer's pictures taken once their
// loads ended.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/held_worker_kit.h"
#include "core/lkabort.h"
#include "core/lkbitmap.h"
#include "io/io_kit.h"
#include "io/lkformatrow.h"
#include "io/lumerakio.h"
#include "platform/classes.h"

using namespace iokit;

namespace saveframe {

// What the stand-in icon writer was given: a copy of each picture.
std::vector<std::unique_ptr<TLKBitmap>> gIconPictures;

void RecordIconPictures(TStream& Stream, const std::vector<TObject*>& Images, TProgressRec&) {
  for (TObject* o : Images) {
    gIconPictures.push_back(std::make_unique<TLKBitmap>());
    if (auto* io = dynamic_cast<TLumerakIO*>(o)) gIconPictures.back()->Assign(io->GetLKBitmap());
  }
  Stream.WriteBuffer("ICON", 4);
}

}  // namespace saveframe

// Behind a stream header the JPEG carries its metadata brought up to date
// as any JPEG save does; metadata too long for its marker fails the save
// before any picture data is written.
TEST(SaveFrame, AJpegBehindAStreamHeaderCarriesItsRefreshedMetadata) {
  TLumerakIO io;
  io.SetStreamHeaders(true);
  io.GetLKBitmap()->Allocate(16, 16, lk24RGB);
  io.GetLKBitmap()->Fill(128);
  io.GetIOParams()->EXIF_HASEXIF = true;
  io.GetIOParams()->EXIF_Artist = "Somebody";
  TMemoryStream s;
  io.SaveToStreamJpeg(&s);
  ASSERT_FALSE(io.GetAborted()) << io.GetAbortReason();
  s.SetPosition(0);
  TLumerakIO back;
  back.SetStreamHeaders(true);
  back.LoadFromStreamJpeg(&s);
  ASSERT_FALSE(back.GetAborted()) << back.GetAbortReason();
  EXPECT_TRUE(back.GetIOParams()->EXIF_HASEXIF);
  EXPECT_EQ(back.GetIOParams()->EXIF_Artist, "Somebody");
  EXPECT_EQ(s.Position(), s.Size());

  io.GetIOParams()->XMP_INFO = String(70000, 'x');
  TMemoryStream tooLong;
  io.SaveToStreamJpeg(&tooLong);
  EXPECT_TRUE(io.GetAborted());
  EXPECT_LE(tooLong.Size(), 12) << "picture data written after the metadata failed";
}

// The icon writer reads its pictures once their loads ended: a component
// whose worker is still loading is waited for, and its load is not stopped.
// Without an icon writer nothing is written and the note says why.
TEST(SaveFrame, IconImagesAreTakenOnceTheirComponentsLoadsEnded) {
  TLKBitmap picture;
  heldkit::Noise(picture, 64, 48, 77);
  const std::string png = heldkit::Png(picture);
  TLKBitmap expected;
  heldkit::Decode(png, expected);
  TempDir dir;
  {
    saveframe::gIconPictures.clear();
    CodecSwap swap([](TLKFormatRow& R) {
      if (R.Type == lkftICO) R.WriteImages = saveframe::RecordIconPictures;
    });
    auto source = std::make_unique<heldkit::THeldStream>(Int64(png.size() / 2), heldkit::THeldStream::hkByMainWait);
    source->WriteBuffer(png.data(), Integer(png.size()));
    source->SetPosition(0);
    TLKBitmap loaded;
    TLumerakIO io;
    io.SetAttachedLKBitmap(&loaded);
    io.SetAsyncEnabled(true);
    io.LoadFromStream(source.get());
    ASSERT_TRUE(source->WaitHeld());
    EXPECT_TRUE(LKWriteICOImages(dir.File("a.ico"), {&io}));
    EXPECT_TRUE(source->Released()) << "the icon was written while the load went on";
    io.WaitThreads(false);
    EXPECT_FALSE(io.GetAborted()) << io.GetAbortReason();
    ASSERT_EQ(saveframe::gIconPictures.size(), 1u);
    EXPECT_TRUE(heldkit::Same(*saveframe::gIconPictures[0], expected));
    EXPECT_EQ(ReadAll(dir.File("a.ico")), "ICON");
  }
  {
    CodecSwap swap([](TLKFormatRow& R) { R.WriteImages = nullptr; });
    TLumerakIO io;
    io.GetLKBitmap()->Allocate(4, 4, lk24RGB);
    TLKAbortNote why;
    EXPECT_FALSE(LKWriteICOImages(dir.File("b.ico"), {&io}, &why));
    EXPECT_NE(why.Get().find("no icon writer"), String::npos) << why.Get();
    EXPECT_EQ(dir.Names(), std::vector<String>{"a.ico"});
  }
}
