// The view link is enough for the components: a link that is no widget and
// no component (as a thumbnail or vector view's may be) serves the I/O and
// processing components, and its going away leaves them on bitmaps of their
// own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/lkbitmap.h"
#include "core/lkviewlink.h"
#include "io/io_kit.h"
#include "io/lumerakio.h"
#include "processing/lumerakproc.h"

TEST(ViewLink, APlainLinkServesTheIOComponentUntilItGoes) {
  iokit::StubView link(3, 2);
  {
    TLumerakIO io;
    io.SetAttachedLumerak(&link);
    EXPECT_EQ(io.GetLKBitmap(), &link.Picture);
    io.Update();
    EXPECT_EQ(link.Calls, (std::vector<std::string>{"Update", "ImageChange"}));
    io.GetIOParams()->SetDpiX(150);
    io.GetIOParams()->SetDpiY(120);
    EXPECT_EQ(link.DpiX, 150) << "the resolution goes to the link";
    EXPECT_EQ(link.DpiY, 120);

    link.Vanish();
    EXPECT_EQ(io.GetAttachedLumerak(), nullptr);
    EXPECT_NE(io.GetLKBitmap(), &link.Picture);
    EXPECT_TRUE(io.GetOwnsBitmap());
  }
  // A component going first withdraws its callback.
  TLumerakIO io;
  io.SetAttachedLumerak(&link);
  EXPECT_EQ(link.Callbacks.size(), 1u);
  io.SetAttachedLumerak(nullptr);
  EXPECT_TRUE(link.Callbacks.empty());
}

TEST(ViewLink, APlainLinkServesTheProcessingComponentUntilItGoes) {
  iokit::StubView link(3, 2);
  auto proc = std::make_unique<TLumerakProc>();
  proc->SetAttachedLumerak(&link);
  const TRGB before = link.Picture.GetPixels(1, 1);
  proc->Negative();
  EXPECT_NE(link.Picture.GetPixels(1, 1), before) << "the processing worked on the link's picture";
  EXPECT_EQ(link.Calls, (std::vector<std::string>{"Update", "ImageChange"}));

  link.Vanish();
  EXPECT_EQ(proc->GetAttachedLumerak(), nullptr);
  proc->Negative();  // on a bitmap of its own now
  EXPECT_EQ(link.Calls.size(), 2u);

  proc->SetAttachedLumerak(&link);
  proc.reset();
  EXPECT_TRUE(link.Callbacks.empty()) << "a component going first withdraws its callback";
}
