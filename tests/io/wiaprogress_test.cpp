// The component's WIA object reports the progress of any transfer through
// the component, also of one a program starts on the object itself, and
// stops when the component's abort flag is raised.
#include <gtest/gtest.h>


#include "acquisition/lkwia.h"
#include "io/io_kit.h"
#include "io/lumerakio.h"

using namespace iokit;

TEST(WiaProgress, TheWiaObjectReportsThroughTheComponentAndStopsOnItsFlag) {
  TLumerakIO io;
  Recorder rec(io);
  auto* wia = dynamic_cast<TLKWia*>(io.GetWIAParams());
  ASSERT_NE(wia, nullptr);
  ASSERT_TRUE(wia->OnTransferProgress);
  EXPECT_TRUE(wia->OnTransferProgress(40));
  io.SetAborted(true);
  EXPECT_FALSE(wia->OnTransferProgress(60));
  EXPECT_EQ(rec.Events, (std::vector<std::string>{"p40", "p60"}));
}
