// HTTP through the libcurl module (platform/backends/http_module.cpp),
// loaded on first use.
#include "platform/httpget.h"

#include "platform/backendload.h"
#include "platform/backends/http_backend.h"

// The backend is looked up by module file, kind and interface version; when that fails, Why holds
// the loader's reason, which becomes the result's Error with Body left empty.
THttpGetResult HttpGet(const THttpGetRequest& Request, std::vector<Byte>& Body) {
  Body.clear();
  String Why;
  auto* B = static_cast<ILKHttpBackend*>(LKBackendInterface(LK_HTTP_BACKEND_FILE, LK_HTTP_BACKEND_KIND, kLKHttpBackendVersion, Why));
  if (!B) {
    THttpGetResult r;
    r.Error = "the HTTP library cannot be loaded: " + Why;
    return r;
  }
  return B->HttpGet(Request, Body);
}
