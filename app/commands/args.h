#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "app/commands/command_spec.h"
#include "app/commands/invocation.h"

namespace brelk::commands {

// The shell's argument error: names the key and the command.
std::string argument_error(std::string_view command, std::string_view key, std::string_view detail);

// The argument error for a value of the wrong JSON type.
std::string type_error(std::string_view command, std::string_view key, const nlohmann::json& value,
                       ArgType type);

// "string \"abc\"", "integer `5`", "map", ...: how a JSON value is named in type errors.
std::string describe_value(const nlohmann::json& value);

// A page's JSON body as a value. Refuses text that does not parse, and a value that nests deeper than
// the record readers allow before its tree is built (copying or writing a tree recurses once per
// level): the error names the argument the deep value was given for.
std::expected<nlohmann::json, std::string> read_json_body(std::string_view command, std::string_view text);

// True when the value has the type (null never matches).
bool has_type(const nlohmann::json& value, ArgType type);

// A command's checked arguments. Decoding checks every declared key before the command runs;
// the command's record (command_record.h) then reads them with their exact C++ types.
class Args {
 public:
  // Checks the payload against the command's keys and body kind; the error is the text that
  // rejects the call.
  static std::expected<Args, std::string> decode(const CommandSpec& spec, Payload payload);

  std::string_view command() const { return command_; }

  // The member's value, or nullptr when it is missing or null.
  const nlohmann::json* find(std::string_view key) const;

  // The raw request of an upload command; an empty one when the command takes JSON.
  const RawRequest& raw() const { return raw_; }

 private:
  Args(std::string_view command, nlohmann::json object, RawRequest raw)
      : command_(command), object_(std::move(object)), raw_(std::move(raw)) {}

  std::string_view command_;
  nlohmann::json object_;
  RawRequest raw_;
};

}  // namespace brelk::commands
