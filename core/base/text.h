#pragma once

#include <string>
#include <string_view>

namespace brelk::text {

// Removes Unicode White_Space characters at both ends of UTF-8 text.
std::string_view trim_white_space(std::string_view text);

// Full Unicode lower-casing (locale-independent) of UTF-8 text; invalid UTF-8 is returned unchanged.
std::string to_lower(std::string_view text);

}  // namespace brelk::text
