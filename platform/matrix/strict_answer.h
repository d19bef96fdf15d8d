#pragma once

#include <cstddef>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace simdjson::dom {
class document;
class parser;
}  // namespace simdjson::dom

namespace brelk::matrix {

// An answer's text and how many bytes from its start may be read. The spare capacity of the string an answer
// was received in lets the SIMD parser read the text where it lies: without room for the parser's padding
// past its end, the text is copied first (a copy as large as the answer).
struct AnswerText {
  AnswerText(std::string_view given) : text(given), readable(given.size()) {}
  AnswerText(const std::string& given) : text(given), readable(given.capacity()) {}

  std::string_view text;
  std::size_t readable;
};

// Reads a well-formed answer at the speed of a SIMD parser into the same tree the lenient reader builds.
// Nothing when the text is anything but plain, valid JSON within `max_nesting` levels (invalid UTF-8, a
// lone surrogate, a raw control character, an integer beyond 64 bits, a value nested too deeply, not JSON
// at all): the lenient reader then decides what such a text becomes. One difference is left: "-0" is read
// as the unsigned 0, which the JSON library holds as a signed one of the same value.
std::optional<nlohmann::json> read_strict_answer(AnswerText body, std::size_t max_nesting);

// The same for a text of which nothing else is needed: `body` is emptied, and its memory freed, once it
// is parsed and before the tree is built, so that a large answer's text and its tree are not held at once.
// When nothing is read, `body` holds the text still: as it was, or (for a text refused only for an empty
// container nested too deeply) the same JSON written anew.
std::optional<nlohmann::json> take_strict_answer(std::string& body, std::size_t max_nesting);

// The same for many texts read one after another (the kept state events of a store, say): the parser's
// buffers are made once, as large as the largest text so far, rather than for every text.
class StrictReader {
 public:
  explicit StrictReader(std::size_t max_nesting);
  ~StrictReader();
  StrictReader(const StrictReader&) = delete;
  StrictReader& operator=(const StrictReader&) = delete;

  std::optional<nlohmann::json> read(AnswerText body);

 private:
  std::size_t max_nesting_;
  std::unique_ptr<simdjson::dom::parser> parser_;
  std::unique_ptr<simdjson::dom::document> document_;
};

}  // namespace brelk::matrix
