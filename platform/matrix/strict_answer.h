#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace brelk::matrix {

// Reads a well-formed answer at the speed of a SIMD parser into the same tree the lenient reader builds.
// Nothing when the text is anything but plain, valid JSON within `max_nesting` levels (invalid UTF-8, a
// lone surrogate, a raw control character, an integer beyond 64 bits, a value nested too deeply, not JSON
// at all): the lenient reader then decides what such a text becomes. One difference is left: "-0" is read
// as the unsigned 0, which the JSON library holds as a signed one of the same value.
std::optional<nlohmann::json> read_strict_answer(std::string_view body, std::size_t max_nesting);

}  // namespace brelk::matrix
