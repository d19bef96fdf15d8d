#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/shell/shell.h"

namespace brelk::shell {

// The largest bodies a page may send: JSON arguments are read whole and parsed, raw bodies carry files.
inline constexpr std::size_t kMaxJsonBody = std::size_t{4} << 20;
inline constexpr std::size_t kMaxRawBody = std::size_t{1} << 30;

// The body limit for a request of this content type.
std::size_t body_limit(std::string_view content_type);

// False when the frame that sent the request is not a page of ours: the web view names the requesting
// frame's origin in the Origin header (scripts cannot set it), so a frame of another origin or a
// sandboxed one ("null") inside our page is told apart from the page itself.
bool from_own_frame(const std::vector<HttpHeader>& headers);

}  // namespace brelk::shell
