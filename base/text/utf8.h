#pragma once

#include <string>
#include <string_view>

namespace brelk::text {

// Bytes read as UTF-8, each invalid sequence replaced by U+FFFD.
std::string valid_utf8(std::string_view bytes);

}  // namespace brelk::text
