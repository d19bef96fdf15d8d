/*
 * Turns what a page sends into checked arguments, or into the error text that rejects the call.
 * read_json_body parses text under a depth limit, Args::decode holds a payload against the
 * command's spec, and Args::find then serves single members. Refusals that concern one key are
 * worded by argument_error.
 */
#include "app/commands/args.h"

#include <fmt/format.h>

#include "base/records/bounded_json.h"

namespace brelk::commands {
namespace {

const char* expected_text(ArgType type) {
  switch (type) {
    case ArgType::string:
      return "a string";
    case ArgType::boolean:
      return "a boolean";
    case ArgType::number:
      return "f64";
    case ArgType::unsigned_integer:
      return "u64";
    case ArgType::integer:
      return "i64";
    case ArgType::array:
      return "a sequence";
    case ArgType::object:
      return "a map";
    case ArgType::any:
      break;
  }
  return "a value";
}

}  // namespace

std::string argument_error(std::string_view command, std::string_view key, std::string_view detail) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, detail);
}

// With command `brelk_ignore`, key `who`, the value 5 and ArgType::string this gives: invalid args
// `who` for command `brelk_ignore`: invalid type: integer `5`, expected a string.
std::string type_error(std::string_view command, std::string_view key, const nlohmann::json& value,
                       ArgType type) {
  return argument_error(command, key,
                        "invalid type: " + describe_value(value) + ", expected " + expected_text(type));
}

std::string describe_value(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_integer:
      return fmt::format("integer `{}`", value.dump());
    case nlohmann::json::value_t::number_float:
      return fmt::format("floating point `{}`", value.dump());
    case nlohmann::json::value_t::string:
      return "string " + value.dump();
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::expected<nlohmann::json, std::string> read_json_body(std::string_view command, std::string_view text) {
  auto value = records::parse_bounded_json(text);
  if (value) {
    return std::move(*value);
  }
  if (value.error().kind == records::JsonRefusal::Kind::syntax) {
    return std::unexpected(fmt::format("invalid JSON body for command `{}`", command));
  }
  const std::string detail = fmt::format("nests deeper than {} levels", records::kMaxDepth);
  // An empty top_key leaves no argument to name, so the text further down blames the body as a
  // whole.
  if (!value.error().top_key.empty()) {
    return std::unexpected(argument_error(command, value.error().top_key, detail));
  }
  return std::unexpected(fmt::format("invalid JSON body for command `{}`: {}", command, detail));
}

bool has_type(const nlohmann::json& value, ArgType type) {
  switch (type) {
    case ArgType::any:
      return !value.is_null();
    case ArgType::string:
      return value.is_string();
    case ArgType::boolean:
      return value.is_boolean();
    case ArgType::number:
      // Integers match too, so 5 passes as a number, while 5.0 is stored as a float and fails both
      // integer types below.
      return value.is_number();
    case ArgType::unsigned_integer:
      // A non-negative integer may be stored signed when the value was built in C++ rather than
      // parsed, hence the second test. The unsigned test comes first so that a value above the
      // int64 range is never read as a signed one.
      return value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
    case ArgType::integer:
      return value.is_number_integer();
    case ArgType::array:
      return value.is_array();
    case ArgType::object:
      return value.is_object();
  }
  return false;
}

// The returned Args keeps a view of spec.name, so the text behind that name must outlive it. For
// raw body kinds the declared keys are not looked at and the object stays empty.
std::expected<Args, std::string> Args::decode(const CommandSpec& spec, Payload payload) {
  if (spec.body != Body::json) {
    if (auto* raw = std::get_if<RawRequest>(&payload)) {
      return Args(spec.name, nlohmann::json::object(), std::move(*raw));
    }
    // Any other payload, JSON included, counts as an empty upload here.
    if (spec.body == Body::raw_or_empty) {
      return Args(spec.name, nlohmann::json::object(), RawRequest{});
    }
    return std::unexpected(std::string("expected raw body"));
  }
  nlohmann::json object = nlohmann::json::object();
  if (auto* json = std::get_if<nlohmann::json>(&payload)) {
    if (json->is_object()) {
      object = std::move(*json);
    } else if (!json->is_null()) {
      // A null payload passes as an empty object; an array, string, number or boolean is refused
      // even when the command declares no keys.
      return std::unexpected(fmt::format("invalid args for command `{}`: expected a map, found {}", spec.name,
                                         describe_value(*json)));
    }
  }
  // A raw body sent to a JSON command carries no members: required keys then fail below.
  for (const KeySpec& key : spec.keys) {
    auto member = object.find(key.name);
    // Null counts as missing: it satisfies an optional key and gives the missing-key error for a
    // required one. Members the spec does not declare are neither refused nor removed.
    if (member == object.end() || member->is_null()) {
      if (key.optional) {
        continue;
      }
      return std::unexpected(
          argument_error(spec.name, key.name, "missing required key " + std::string(key.name)));
    }
    if (!has_type(*member, key.type)) {
      return std::unexpected(type_error(spec.name, key.name, *member, key.type));
    }
  }
  return Args(spec.name, std::move(object), RawRequest{});
}

// The pointer leads into this object's own JSON, so it must not be used after the Args is gone.
const nlohmann::json* Args::find(std::string_view key) const {
  auto member = object_.find(key);
  if (member == object_.end() || member->is_null()) {
    return nullptr;
  }
  return &*member;
}

}  // namespace brelk::commands
