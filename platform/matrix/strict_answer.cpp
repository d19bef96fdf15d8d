#include "platform/matrix/strict_answer.h"

#include <simdjson.h>

#include <cstdint>
#include <string>

namespace brelk::matrix {

namespace {

using nlohmann::json;

// Copies one parsed value into the tree; false where the lenient reader may read it differently. The
// recursion is bounded by `max_nesting`.
class TreeCopy {
 public:
  explicit TreeCopy(std::size_t max_nesting) : max_nesting_(max_nesting) {}

  bool copy(simdjson::dom::element from, json& to, std::size_t depth) const {
    using Type = simdjson::dom::element_type;
    switch (from.type()) {
      case Type::ARRAY: {
        if (depth >= max_nesting_)
          return false;
        to = json::array();
        auto& items = *to.get_ptr<json::array_t*>();
        const simdjson::dom::array array = from.get_array().value_unsafe();
        items.reserve(array.size());
        for (const simdjson::dom::element item : array) {
          if (!copy(item, items.emplace_back(), depth + 1))
            return false;
        }
        return true;
      }
      case Type::OBJECT: {
        if (depth >= max_nesting_)
          return false;
        to = json::object();
        auto& members = *to.get_ptr<json::object_t*>();
        const simdjson::dom::object object = from.get_object().value_unsafe();
        for (const auto [key, value] : object) {
          // A key given twice keeps its last value, as the lenient reader keeps it.
          json& member = members[std::string(key)];
          if (!copy(value, member, depth + 1))
            return false;
        }
        return true;
      }
      case Type::INT64: {
        // The JSON library keeps a number without a sign as unsigned.
        const std::int64_t number = from.get_int64().value_unsafe();
        to = number >= 0 ? json(static_cast<std::uint64_t>(number)) : json(number);
        return true;
      }
      case Type::UINT64:
        to = from.get_uint64().value_unsafe();
        return true;
      case Type::DOUBLE:
        to = from.get_double().value_unsafe();
        return true;
      case Type::STRING:
        to = std::string(from.get_string().value_unsafe());
        return true;
      case Type::BOOL:
        to = from.get_bool().value_unsafe();
        return true;
      case Type::NULL_VALUE:
        to = nullptr;
        return true;
    }
    return false;
  }

 private:
  std::size_t max_nesting_;
};

}  // namespace

std::optional<json> read_strict_answer(AnswerText body, std::size_t max_nesting) {
  return StrictReader(max_nesting).read(body);
}

StrictReader::StrictReader(std::size_t max_nesting)
    : max_nesting_(max_nesting), parser_(std::make_unique<simdjson::dom::parser>()) {}

StrictReader::~StrictReader() = default;

std::optional<json> StrictReader::read(AnswerText body) {
  const std::string_view text = body.text;
  // One level more than taken lets the copy tell a value nested too deeply; deeper texts are refused here.
  if (text.size() > parser_->capacity() || parser_->max_depth() != max_nesting_ + 1) {
    if (parser_->allocate(text.size(), max_nesting_ + 1) != simdjson::SUCCESS)
      return std::nullopt;
  }
  const bool padded = body.readable >= text.size() + simdjson::SIMDJSON_PADDING;
  simdjson::dom::element root;
  if (parser_->parse(text.data(), text.size(), !padded).get(root) != simdjson::SUCCESS)
    return std::nullopt;
  json tree;
  if (!TreeCopy(max_nesting_).copy(root, tree, 0))
    return std::nullopt;
  return tree;
}

}  // namespace brelk::matrix
