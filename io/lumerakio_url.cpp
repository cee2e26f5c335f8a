// Loading a picture from an "http://" address: the body is fetched into
// memory (platform/httpget.h) and loaded by its content.

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/lkallocgate.h"
#include "core/lklists.h"
#include "io/lkiothread.h"
#include "io/lkurlfetch.h"
#include "io/lumerakio.h"
#include "io/lumerakio_frame.h"
#include "platform/httpget.h"
#include "platform/sysutils.h"

namespace {

// An address with no port or no path keeps these defaults, port 80 and "/".
struct TUrlParts {
  String Host;
  Integer Port = 80;
  String Path = "/";
};

// The address after "http://": the host up to the first "/", an optional
// ":port" (not a number: 80), the path from that "/" on ("/" without one).
TUrlParts SplitAddress(const String& Rest) {
  TUrlParts u;
  const size_t slash = Rest.find('/');
  String host = Rest.substr(0, slash);
  if (slash != String::npos) u.Path = Rest.substr(slash);
  const size_t colon = host.find(':');
  if (colon != String::npos) {
    // For example, "host:8080/a.png" gives host "host", port 8080 and path "/a.png", while
    // "host:x" falls back to port 80.
    u.Port = StrToIntDef(host.substr(colon + 1), 80);
    host.resize(colon);
  }
  u.Host = host;
  return u;
}

std::mutex& LimitsLock() {
  static std::mutex lock;
  return lock;
}

// The limits are shared by all fetches, and both accessors below touch them only under LimitsLock.
// LKGetUrlLimits returns a copy, so a fetch keeps the limits it started with.
TLKUrlLimits& Limits() {
  static TLKUrlLimits limits;
  return limits;
}

}  // namespace

TLKUrlLimits LKGetUrlLimits() {
  std::lock_guard<std::mutex> hold(LimitsLock());
  return Limits();
}

void LKSetUrlLimits(const TLKUrlLimits& Value) {
  std::lock_guard<std::mutex> hold(LimitsLock());
  Limits() = Value;
}

TLKUrlFetch LKFetchURL(const String& URL, const String& ProxyServer, const String& ProxyUserName,
                       const String& ProxyUserPassword, std::function<bool()> Stop,
                       std::function<void(Integer Percent)> Progress) {
  TLKUrlFetch out;
  const TUrlParts parts = SplitAddress(URL.substr(7));
  // An empty host or a port outside 1..65535 (0, or 70000) is reported as a bad address without
  // any request being made.
  if (parts.Host.empty() || parts.Port <= 0 || parts.Port > 65535) {
    out.BadAddress = true;
    out.Error = "no host and port in \"" + URL + "\"";
    return out;
  }
  THttpGetRequest rq;
  rq.Host = parts.Host;
  rq.Port = parts.Port;
  rq.Path = parts.Path;
  rq.ProxyServer = ProxyServer;
  rq.ProxyUserName = ProxyUserName;
  rq.ProxyUserPassword = ProxyUserPassword;
  // The body is held in memory while it arrives.
  const TLKUrlLimits limits = LKGetUrlLimits();
  // A MaxBodyBytes of 0 or less leaves only the allocation limit; a positive one is capped by it.
  rq.MaxBytes = limits.MaxBodyBytes > 0 ? std::min(limits.MaxBodyBytes, LKMemoryAllocationLimit())
                                        : LKMemoryAllocationLimit();
  // Negative time and speed limits become 0.
  rq.ConnectSeconds = std::max(limits.ConnectSeconds, 0);
  rq.LowSpeedBytes = std::max(limits.LowSpeedBytes, 0);
  rq.LowSpeedSeconds = std::max(limits.LowSpeedSeconds, 0);
  rq.TotalSeconds = std::max(limits.TotalSeconds, 0);
  rq.Stop = std::move(Stop);
  if (Progress)
    rq.Progress = [Progress](Int64 Received, Int64 Length) {
      // An unknown length reports 0%. Received counts past the length are capped, so 150 of 100
      // bytes gives 100.
      const Int64 per = Length > 0 ? Received * 100 / Length : 0;
      Progress(Integer(per > 100 ? 100 : per));
    };
  const THttpGetResult r = HttpGet(rq, out.Body);
  out.Ok = r.Ok;
  out.ContentType = r.ContentType;
  if (!r.Ok) out.Error = URL + ": " + r.Error;
  return out;
}

bool lkio::IsURL(const String& Name) { return LowerCase(Name.substr(0, 7)) == "http://"; }

void lkio::LoadURL(TLumerakIO& IO, const String& URL, Integer FileType) {
  if (IO.GetAsyncGate()) {
    // The worker thread calls LoadURL again on its own thread with the same IO and FileType.
    new TLKIOThread(&IO, TLKIOMethodURL([&IO, FileType](const String& U) { LoadURL(IO, U, FileType); }), URL, 0.0);
    return;
  }
  IO.SetAborted(false);
  if (!IsURL(URL)) {
    IO.SetAbortedWith("only http:// addresses are loaded: \"" + URL + "\"");
    IO.DoFinishWork();
    return;
  }
  // The fetch stops as soon as the component's abort flag is set, and its percentages go to the
  // progress hook.
  TLKUrlFetch got =
      LKFetchURL(URL, IO.GetProxyServer(), IO.GetProxyUserName(), IO.GetProxyUserPassword(),
                 [&IO] { return IO.GetAborted(); }, [&IO](Integer Percent) { IO.GetProgressHook()(&IO, Percent); });
  if (!got.Ok) {
    IO.SetAbortedWith(got.Error);
    IO.DoFinishWork();
    return;
  }
  std::vector<Byte>& body = got.Body;
  TLKMemStream s(body.data(), Int64(body.size()));
  // The body is this routine's: the load runs here, not on a worker.
  TLKSyncScope sync;
  // A FileType of 0 lets the loader pick the format from the body's content.
  if (FileType != 0)
    IO.LoadFromStreamFormat(&s, FileType);
  else
    IO.LoadFromStream(&s);
}

void TLumerakIO::LoadFromURL(const String& URL) { lkio::LoadURL(*this, URL, 0); }
