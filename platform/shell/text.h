#pragma once

#include <string>
#include <string_view>

namespace brelk::shell {

// The bytes read as UTF-8, each invalid sequence replaced by U+FFFD (maximal subparts).
std::string utf8_lossy(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// Length of the valid UTF-8 sequence at `i`, or 0 with `consumed` set to the length of its invalid prefix
// (the maximal subpart that one U+FFFD replaces).
std::size_t valid_utf8_sequence(std::string_view bytes, std::size_t i, std::size_t& consumed);

// Every "%" followed by two hexadecimal digits becomes that byte; everything else is kept.
std::string percent_decode_bytes(std::string_view text);

}  // namespace brelk::shell
