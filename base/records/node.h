#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

// A parsed JSON document as the record readers see it: objects keep every key in document order
// (duplicates included, so the readers can refuse them) and every node knows where it sits in the text.
namespace brelk::records {

inline constexpr std::size_t kNoOffset = static_cast<std::size_t>(-1);

// A read failure: the message and, for text input, how many bytes had been consumed when it was found.
struct ReadError {
  std::string message;
  std::size_t offset = kNoOffset;
};

template <class T>
using Read = std::expected<T, ReadError>;

struct Node;

struct Member {
  std::string key;
  std::size_t key_end = kNoOffset;  // bytes consumed through the key and the blanks after it
  std::vector<Node> value;          // exactly one node (a vector keeps Node incomplete-type friendly)
  const Node& node() const { return value.front(); }
};

struct Node {
  enum class Kind { null, boolean, unsigned_int, signed_int, floating, string, array, object };

  Kind kind = Kind::null;
  bool boolean = false;
  std::uint64_t unsigned_int = 0;
  std::int64_t signed_int = 0;  // only negative values: non-negative integers are unsigned_int
  double floating = 0;
  std::string string{};
  std::vector<Node> items{};
  std::vector<Member> members{};
  // Bytes consumed before the value's first character (blanks included) and through its last one.
  std::size_t start = kNoOffset;
  std::size_t end = kNoOffset;

  bool is_container() const { return kind == Kind::array || kind == Kind::object; }
};

// Deepest nesting accepted, as the JSON readers of other programs do.
inline constexpr std::size_t kMaxDepth = 128;

// Parses a whole JSON text; only blanks may follow the value.
Read<Node> parse_text(std::string_view text);
// The same document from an already parsed value (no positions; object keys come in byte order).
Read<Node> from_json(const nlohmann::json& value);
// The node as a JSON value; a key given twice keeps its last value.
nlohmann::json to_json(const Node& node);

// " at line L column C" for an offset into `text`; L counts from 1, C is the number of bytes of that line
// consumed.
std::string position_suffix(std::string_view text, std::size_t offset);

}  // namespace brelk::records
