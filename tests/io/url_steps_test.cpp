// Loading from a URL, step by step: the port an address names (80 when it
// names none), the ports that are no ports, and progress in between the
// ends of a stated length.
#include <gtest/gtest.h>

#include "core/lkbitmap.h"
#include "io/lkparams.h"
#include "io/lumerakio.h"
#include "platform/classes.h"
#include "tests/common/http_kit.h"
#include "tests/io/io_kit.h"

namespace url_steps_test {

void Give(httpkit::Server& S, const std::string& Path, const std::string& Raw) {
  S.On(Path, [Raw](const httpkit::Request&, const httpkit::Client& C) { C.Send(Raw); });
}

// Through a proxy the address goes out whole: without a port it is port 80,
// which the address leaves out; a port after the first colon is the port.
TEST(UrlSteps, TheAddressNamesItsPortOr80) {
  httpkit::Server server;
  Give(server, "/p", httpkit::Response(200, "not a picture"));
  TLumerakIO io;
  io.SetProxyServer("127.0.0.1:" + std::to_string(server.Port()));
  io.LoadFromURL("http://pictures.invalid/p");
  io.LoadFromURL("http://pictures.invalid:8080/p");
  const auto seen = server.Seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Target, "http://pictures.invalid/p");
  EXPECT_EQ(seen[1].Target, "http://pictures.invalid:8080/p");
}

// Port 0 and ports past 65535 are refused as addresses, before anything is
// sent; ports 1 and 65535 are ports (nobody listens there: another reason).
TEST(UrlSteps, PortsOutsideTheRangeAreNoAddress) {
  const struct {
    const char* Port;
    bool Refused;
  } rows[] = {{"0", true}, {"65536", true}, {"99999", true}, {"1", false}, {"65535", false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Port);
    TLumerakIO io;
    io.LoadFromURL(String("http://127.0.0.1:") + r.Port + "/p");
    EXPECT_TRUE(io.GetAborted());
    EXPECT_EQ(io.GetAbortReason().find("no host and port") != String::npos, r.Refused) << io.GetAbortReason();
  }
}

// A stated length gives progress in between its ends, by the share
// received.
TEST(UrlSteps, ProgressIsTheShareOfTheStatedLength) {
  httpkit::Server server;
  Give(server, "/big", httpkit::Response(200, std::string(300000, 'j')));
  TLumerakIO io;
  iokit::Recorder rec(io);
  io.LoadFromURL(server.Url("/big"));
  int between = 0;
  for (const auto& e : rec.Events)
    if (e[0] == 'p') {
      const int per = std::stoi(e.substr(1));
      EXPECT_LE(per, 100);
      between += per > 0 && per < 100;
    }
  EXPECT_GT(between, 0);
}

}  // namespace url_steps_test
