#include "platform/matrix/strict_answer.h"

#include <simdjson.h>

#include <cstdint>
#include <string>

namespace brelk::matrix {

namespace {

using nlohmann::json;

// Copies one parsed value into the tree; false where it holds a container nested deeper than
// `max_nesting`. The parser takes one level more than that (it lets an empty container through one level
// below the deepest it takes), so the recursion is bounded.
bool copy_tree(simdjson::dom::element from, json& to, std::size_t depth, std::size_t max_nesting) {
  using Type = simdjson::dom::element_type;
  switch (from.type()) {
    case Type::ARRAY: {
      if (depth >= max_nesting)
        return false;
      to = json::array();
      auto& items = *to.get_ptr<json::array_t*>();
      const simdjson::dom::array array = from.get_array().value_unsafe();
      items.reserve(array.size());
      for (const simdjson::dom::element item : array) {
        if (!copy_tree(item, items.emplace_back(), depth + 1, max_nesting))
          return false;
      }
      return true;
    }
    case Type::OBJECT: {
      if (depth >= max_nesting)
        return false;
      to = json::object();
      auto& members = *to.get_ptr<json::object_t*>();
      const simdjson::dom::object object = from.get_object().value_unsafe();
      // A key given twice keeps its last value, as the lenient reader keeps it.
      for (const auto [key, value] : object) {
        if (!copy_tree(value, members[std::string(key)], depth + 1, max_nesting))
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

std::optional<json> tree_of(const simdjson::dom::document& document, std::size_t max_nesting) {
  json tree;
  if (!copy_tree(document.root(), tree, 0, max_nesting))
    return std::nullopt;
  return tree;
}

// Parses `body` into `document`, which then holds its own copy of every string; false when the text is
// anything but plain, valid JSON within one level more than `max_nesting`.
bool parse_into(simdjson::dom::parser& parser, simdjson::dom::document& document, AnswerText body,
                std::size_t max_nesting) {
  const std::string_view text = body.text;
  if (text.size() > parser.capacity() || parser.max_depth() != max_nesting + 1) {
    if (parser.allocate(text.size(), max_nesting + 1) != simdjson::SUCCESS)
      return false;
  }
  const bool padded = body.readable >= text.size() + simdjson::SIMDJSON_PADDING;
  simdjson::dom::element root;
  return parser.parse_into_document(document, text.data(), text.size(), !padded).get(root) ==
         simdjson::SUCCESS;
}

}  // namespace

std::optional<json> read_strict_answer(AnswerText body, std::size_t max_nesting) {
  return StrictReader(max_nesting).read(body);
}

std::optional<json> take_strict_answer(std::string& body, std::size_t max_nesting) {
  simdjson::dom::document document;
  {
    simdjson::dom::parser parser;
    if (!parse_into(parser, document, body, max_nesting))
      return std::nullopt;
  }
  // Neither the text nor the parser's index of it is needed for the tree: they go before it is built.
  std::string().swap(body);
  auto tree = tree_of(document, max_nesting);
  // Only an empty container one level too deep gets this far; the lenient reader is given the text back,
  // written anew from what was parsed.
  if (!tree)
    body = simdjson::to_string(document.root());
  return tree;
}

StrictReader::StrictReader(std::size_t max_nesting)
    : max_nesting_(max_nesting),
      parser_(std::make_unique<simdjson::dom::parser>()),
      document_(std::make_unique<simdjson::dom::document>()) {}

StrictReader::~StrictReader() = default;

std::optional<json> StrictReader::read(AnswerText body) {
  if (!parse_into(*parser_, *document_, body, max_nesting_))
    return std::nullopt;
  return tree_of(*document_, max_nesting_);
}

}  // namespace brelk::matrix
