#pragma once

#include <curl/curl.h>

#include "base/error/error.h"

namespace brelk::http {

// What libcurl tells about a transfer that ended without an answer.
struct CurlFailure {
  CURLcode code = CURLE_OK;
  long os_errno = 0;      // CURLINFO_OS_ERRNO
  long connect_code = 0;  // CURLINFO_HTTP_CONNECTCODE: the proxy's answer to the tunnel request
  bool server_reached = false;
};

TransportFailure transport_failure(const CurlFailure& failure);

}  // namespace brelk::http
