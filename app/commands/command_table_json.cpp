/*
 * Turns command rows into JSON text: each row becomes an ordered object, is dumped without
 * indentation and takes its own line between the brackets. The enum helpers supply the spellings
 * in the text, so changing one changes the output for the rows that use it.
 */
#include "app/commands/command_table_json.h"

#include <nlohmann/json.hpp>

namespace brelk::commands {
namespace {

const char* mode_name(Mode mode) {
  return mode == Mode::sync ? "sync" : "task";
}

const char* body_name(Body body) {
  switch (body) {
    case Body::json:
      return "json";
    case Body::raw:
      return "raw";
    case Body::raw_or_empty:
      return "raw_or_empty";
  }
  return "json";
}

const char* answer_name(AnswerKind answer) {
  return answer == AnswerKind::bytes ? "bytes" : "json";
}

const char* type_name(ArgType type) {
  switch (type) {
    case ArgType::any:
      return "any";
    case ArgType::string:
      return "string";
    case ArgType::boolean:
      return "boolean";
    case ArgType::number:
      return "number";
    case ArgType::unsigned_integer:
      return "unsigned_integer";
    case ArgType::integer:
      return "integer";
    case ArgType::array:
      return "array";
    case ArgType::object:
      return "object";
  }
  return "any";
}

// ordered_json keeps insertion order, so members appear in the text in the order written here. The
// row's subsystem and supplied values are left out.
nlohmann::ordered_json command_json(const CommandSpec& spec) {
  auto keys = nlohmann::ordered_json::array();
  for (const KeySpec& key : spec.keys) {
    keys.push_back({{"name", key.name}, {"optional", key.optional}, {"type", type_name(key.type)}});
  }
  return {{"name", spec.name},
          {"mode", mode_name(spec.mode)},
          {"body", body_name(spec.body)},
          {"answer", answer_name(spec.answer)},
          {"keys", std::move(keys)}};
}

}  // namespace

std::string command_table_text(std::span<const CommandSpec> specs) {
  std::string text = "[\n";
  for (std::size_t i = 0; i < specs.size(); ++i) {
    // Two rows give one line ending in a comma and one without; an empty span gives "[\n]\n".
    text += "  " + command_json(specs[i]).dump() + (i + 1 < specs.size() ? ",\n" : "\n");
  }
  return text + "]\n";
}

}  // namespace brelk::commands
