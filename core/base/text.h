#pragma once

#include <string>
#include <string_view>

namespace brelk::text {

// Removes Unicode White_Space characters at both ends of UTF-8 text.
std::string_view trim_white_space(std::string_view text);

// Full Unicode lower-casing (locale-independent) of UTF-8 text; invalid UTF-8 is returned unchanged.
std::string to_lower(std::string_view text);

// The first `count` characters (Unicode scalar values) of UTF-8 text, never cutting one in two.
std::string_view first_chars(std::string_view text, std::size_t count);

}  // namespace brelk::text
