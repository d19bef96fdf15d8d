#pragma once

#include <string>
#include <string_view>

// Text forms shared by the record writers and the reader messages.
namespace brelk::records {

// Shortest decimal text that reads back to the same double: a whole number keeps ".0", very large or
// very small values use an exponent ("1e16", "1.5e-7"). The value must be finite.
void append_f64(std::string& out, double value);
// The same for a single-precision value: the digits are those of the 32-bit value (0.1f gives "0.1").
void append_f32(std::string& out, float value);

// A JSON string literal with the usual escapes: quote, backslash and control characters; everything else,
// non-ASCII included, is copied as it is. A broken UTF-8 sequence becomes U+FFFD, one for each longest
// well-formed beginning, so that the text is always valid UTF-8.
void append_json_string(std::string& out, std::string_view text);

// How reader messages show a floating value: every digit written out, never an exponent, ".0" on whole
// numbers ("floating point `80.5`", "floating point `1e21`" is shown as 1000000000000000000000.0).
std::string float_for_message(double value);
// How reader messages show a text: between double quotes, with quote, backslash and control characters
// escaped.
std::string quoted_for_message(std::string_view text);

}  // namespace brelk::records
