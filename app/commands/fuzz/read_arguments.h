#pragma once

// One input of the dispatcher's argument reading, as the fuzz target and the corpus test run it: the
// first byte picks a command, the rest is the body the page sent it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/all_commands.h"
#include "app/commands/args.h"

namespace brelk::commands::fuzz {

// What went wrong with the input, empty when every rule held: the body is read or refused with a
// text, its arguments are checked or refused naming the command, and a record is read or refused.
template <CommandRecord R>
std::string read_arguments_of(std::string_view body) {
  auto value = read_json_body(R::row.name, body);
  if (!value) {
    return value.error().find(R::row.name) == std::string::npos ? "a body refusal that names no command" : "";
  }
  auto args = Args::decode(spec_of<R>(), std::move(*value));
  if (!args) {
    return args.error().find(R::row.name) == std::string::npos && args.error() != "expected raw body"
               ? "an argument refusal that names no command: " + args.error()
               : "";
  }
  auto record = read_record<R>(*args);
  if (!record && record.error().find(R::row.name) == std::string::npos) {
    return "a record refusal that names no command: " + record.error();
  }
  return "";
}

// The readers of every command, in table order.
using ArgumentReader = std::string (*)(std::string_view);

inline const std::vector<ArgumentReader>& argument_readers() {
  static const std::vector<ArgumentReader> readers = [] {
    std::vector<ArgumentReader> all;
    visit_command_lists([&]<CommandRecord... R>(CommandList<R...>) {
      (all.push_back(&read_arguments_of<R>), ...);
    });
    return all;
  }();
  return readers;
}

inline std::string read_arguments(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return "";
  }
  const auto& readers = argument_readers();
  return readers[data[0] % readers.size()](
      std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
}

}  // namespace brelk::commands::fuzz
