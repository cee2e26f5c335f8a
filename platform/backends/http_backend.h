// What the platform's HTTP call (platform/httpget.h) asks of the libcurl
// module, lkbackend_http.so (http_module.cpp). Both sides are built from
// this header; the version goes up when it changes.
#pragma once

#include <vector>

#include "platform/httpget.h"

constexpr int kLKHttpBackendVersion = 2;
#define LK_HTTP_BACKEND_FILE "lkbackend_http.so"
#define LK_HTTP_BACKEND_KIND "http"

class ILKHttpBackend {
 public:
  /// HttpGet itself.
  virtual THttpGetResult HttpGet(const THttpGetRequest& Request, std::vector<Byte>& Body) = 0;

 protected:
  ~ILKHttpBackend() = default;
};
