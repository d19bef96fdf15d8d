#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brelk::text {

// Removes Unicode White_Space characters at both ends of UTF-8 text.
std::string_view trim_white_space(std::string_view text);

// Full Unicode lower-casing (locale-independent) of UTF-8 text; invalid UTF-8 is returned unchanged.
std::string to_lower(std::string_view text);

// Full Unicode upper-casing (locale-independent; "ß" becomes "SS"); invalid UTF-8 is returned unchanged.
std::string to_upper(std::string_view text);

// The first `count` Unicode scalar values of UTF-8 text (never cut inside a character).
std::string_view first_scalars(std::string_view text, std::size_t count);

// The pieces of UTF-8 text between runs of Unicode White_Space characters, empty pieces skipped.
std::vector<std::string_view> split_white_space(std::string_view text);

}  // namespace brelk::text
