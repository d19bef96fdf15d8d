/*
 * Judges a request by its headers and content type: whether it comes from our origin and how large
 * its body may be.
 */
#include "platform/shell/ipc_gate.h"

namespace brelk::shell {

std::size_t body_limit(std::string_view content_type) {
  // A prefix match, so parameters such as "; charset=utf-8" keep the JSON limit.
  return content_type.starts_with("application/json") ? kMaxJsonBody : kMaxRawBody;
}

bool from_own_frame(const std::vector<HttpHeader>& headers) {
  // Every origin header must match; a request without one passes.
  for (const auto& header : headers) {
    if (header.name == "origin" && header.value != kOrigin) {
      return false;
    }
  }
  return true;
}

}  // namespace brelk::shell
