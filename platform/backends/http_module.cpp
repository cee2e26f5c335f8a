// The libcurl module: HTTP transfers for platform/httpget.cpp, which loads
// it on first use.
#include "platform/backends/http_backend.h"

#include <curl/curl.h>

#include <mutex>

namespace {

// What the callbacks share during one transfer.
struct TTransfer {
  const THttpGetRequest* Request = nullptr;
  std::vector<Byte>* Body = nullptr;
  CURL* Handle = nullptr;
  bool Stopped = false;
  // Set by OnBody when the body would pass MaxBytes or growing it fails to allocate, so Get can
  // report a size failure instead of the library's generic write error.
  bool TooLarge = false;
};

// Asks Request->Stop on each call until it first answers true, then stays stopped without asking
// again; a null Stop never stops the transfer.
bool StopAsked(TTransfer& T) {
  if (!T.Stopped && T.Request->Stop && T.Request->Stop()) T.Stopped = true;
  return T.Stopped;
}

// The library's write callback, given Size * Count bytes per piece. Returning anything but n makes
// the library end the transfer with a write error, which Get then explains through Stopped or
// TooLarge.
size_t OnBody(char* Data, size_t Size, size_t Count, void* User) {
  auto& t = *static_cast<TTransfer*>(User);
  const size_t n = Size * Count;
  if (StopAsked(t)) return 0;
  const Int64 max = t.Request->MaxBytes;
  // A MaxBytes of zero or less means no limit. With MaxBytes 1000, 900 bytes held and a piece of
  // 200, 900 + 200 = 1100 > 1000, so the piece is refused.
  if (max > 0 && Int64(t.Body->size()) + Int64(n) > max) {
    t.TooLarge = true;
    return 0;
  }
  try {
    t.Body->insert(t.Body->end(), reinterpret_cast<Byte*>(Data), reinterpret_cast<Byte*>(Data) + n);
  } catch (const std::bad_alloc&) {
    t.TooLarge = true;
    return 0;
  }
  // Progress is reported only when the server stated a positive length; an unknown length (-1)
  // reports nothing.
  curl_off_t length = -1;
  if (t.Request->Progress && curl_easy_getinfo(t.Handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
      length > 0)
    t.Request->Progress(Int64(t.Body->size()), Int64(length));
  return n;
}

// Called about once a second while nothing arrives, and after each piece.
int OnTick(void* User, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A non-zero return makes the library abort the transfer, so a stop takes effect even while no
  // data arrives.
  return StopAsked(*static_cast<TTransfer*>(User)) ? 1 : 0;
}

// Whether the transfer has taken about Seconds or more (the library ends
// it on its own clock, which the time it reports may trail a little).
bool TookAbout(CURL* Handle, long Seconds) {
  // With Seconds 30 and a reported 29,800,000 microseconds, 29,800,000 + 250,000 = 30,050,000 >=
  // 30,000,000, so this counts as the total limit.
  curl_off_t micro = 0;
  return curl_easy_getinfo(Handle, CURLINFO_TOTAL_TIME_T, &micro) == CURLE_OK &&
         micro + 250000 >= curl_off_t(Seconds) * 1000000;
}

void GlobalInit() {
  // Library-wide setup runs once, even when first calls come from several threads at the same
  // time.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

THttpGetResult Get(const THttpGetRequest& Request, std::vector<Byte>& Body) {
  THttpGetResult r;
  // The body is cleared first, so every failure, including a failed start, leaves it empty or
  // partial from this call only.
  Body.clear();
  GlobalInit();
  CURL* h = curl_easy_init();
  if (!h) {
    r.Error = "the HTTP library could not start a transfer";
    return r;
  }
  TTransfer t;
  t.Request = &Request;
  t.Body = &Body;
  t.Handle = h;
  // "index.html" becomes "/index.html" and an empty path becomes "/".
  const String path = Request.Path.empty() || Request.Path[0] != '/' ? "/" + Request.Path : Request.Path;
  const String url = "http://" + Request.Host + ":" + std::to_string(Request.Port) + path;
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Cache-Control: no-cache");
  headers = curl_slist_append(headers, "Pragma: no-cache");

  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // Plain HTTP only, for the first request and for every redirect it follows.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, long(Request.MaxRedirects));
  // Statuses of 400 and up end the transfer as CURLE_HTTP_RETURNED_ERROR, which the error chain
  // below names by status.
  curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_USERAGENT, "Mozilla/4.*");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  // Keeps the library from using signals for its timeouts, which matters when transfers run on
  // several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  if (Request.ConnectSeconds > 0) curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, long(Request.ConnectSeconds));
  if (Request.TotalSeconds > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT, long(Request.TotalSeconds));
  if (Request.LowSpeedBytes > 0 && Request.LowSpeedSeconds > 0) {
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, long(Request.LowSpeedBytes));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(Request.LowSpeedSeconds));
  }
  // An empty proxy switches off the proxies of the environment as well.
  curl_easy_setopt(h, CURLOPT_PROXY, Request.ProxyServer.c_str());
  if (!Request.ProxyServer.empty()) {
    curl_easy_setopt(h, CURLOPT_PROXYTYPE, long(CURLPROXY_HTTP));
    if (!Request.ProxyUserName.empty()) {
      curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, Request.ProxyUserName.c_str());
      curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, Request.ProxyUserPassword.c_str());
    }
  }
  // A stated length past the limit fails before the body is taken.
  if (Request.MaxBytes > 0) curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(Request.MaxBytes));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  // Progress callbacks are off by default; turning them on is what lets OnTick run.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnTick);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);

  const CURLcode rc = curl_easy_perform(h);
  long status = 0;
  // Status stays 0 when no response arrived.
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  r.Status = Integer(status);
  curl_off_t length = -1;
  if (curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK) r.Length = Int64(length);
  const char* type = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) r.ContentType = type;
  r.Stopped = t.Stopped;
  // Stopped is tested first because a stop can surface as a write error or as an abort code.
  // TooLarge is tested next because a refused piece also surfaces as a write error.
  if (rc == CURLE_OK) {
    r.Ok = true;
  } else if (t.Stopped) {
    r.Error = "the transfer was stopped";
  } else if (t.TooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
    r.Error = "the body is larger than the " + std::to_string(Request.MaxBytes) + " bytes allowed";
  } else if (rc == CURLE_HTTP_RETURNED_ERROR) {
    r.Error = "the server answered with status " + std::to_string(status);
  } else if (rc == CURLE_PARTIAL_FILE) {
    r.Error = "the body ended after " + std::to_string(Body.size()) + " of " + std::to_string(r.Length) + " bytes";
  } else if (rc == CURLE_OPERATION_TIMEDOUT && Request.TotalSeconds > 0 && TookAbout(h, Request.TotalSeconds)) {
    r.Error = "the transfer took longer than the " + std::to_string(Request.TotalSeconds) + " seconds allowed";
  } else if (rc == CURLE_OPERATION_TIMEDOUT) {
    // With no status and no body, the transfer is taken to have failed while connecting or before
    // any data came.
    r.Error = status == 0 && Body.empty() && Request.ConnectSeconds > 0
                  ? "no answer within the time allowed (" + std::to_string(Request.ConnectSeconds) +
                        " seconds to connect, then at least " + std::to_string(Request.LowSpeedBytes) +
                        " bytes a second)"
                  : "the transfer moved fewer than " + std::to_string(Request.LowSpeedBytes) + " bytes a second for " +
                        std::to_string(Request.LowSpeedSeconds) + " seconds";
  } else if (rc == CURLE_TOO_MANY_REDIRECTS) {
    r.Error = "more than " + std::to_string(Request.MaxRedirects) + " redirects";
  } else {
    r.Error = curl_easy_strerror(rc);
  }
  // The header list has to outlive the perform call, so it is freed only after the transfer ends.
  curl_slist_free_all(headers);
  curl_easy_cleanup(h);
  return r;
}

class THttpBackend final : public ILKHttpBackend {
 public:
  THttpGetResult HttpGet(const THttpGetRequest& Request, std::vector<Byte>& Body) override {
    return Get(Request, Body);
  }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* LKBackendKind() { return LK_HTTP_BACKEND_KIND; }

// Returns the one static backend only when the caller's version matches. Builds from a different
// header get null, and the module is refused.
extern "C" __attribute__((visibility("default"))) void* LKBackendEntry(int Version) {
  static THttpBackend Backend;
  return Version == kLKHttpBackendVersion ? static_cast<ILKHttpBackend*>(&Backend) : nullptr;
}
