#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace brelk::commands {

// Where a command runs: on the main thread before the dispatcher returns, or as its own task.
enum class Mode { sync, task };

// What the request carries: a JSON object of arguments, or raw bytes with x- headers.
// `raw_or_empty` takes a raw body and reads a JSON payload as an empty body.
enum class Body { json, raw, raw_or_empty };

enum class AnswerKind { json, bytes };

// The values the shell supplies to a command (never read from the payload).
enum Supplied : unsigned { kNone = 0, kApp = 1, kState = 2, kSlot = 4 };

// The JSON type a key must have. `any` accepts every non-null value (a command nobody implements
// yet keeps its keys open).
enum class ArgType { any, string, boolean, number, unsigned_integer, integer, array, object };

struct KeySpec {
  std::string_view name;
  bool optional = false;
  ArgType type = ArgType::any;
  bool operator==(const KeySpec&) const = default;
};

// One row of the closed command vocabulary: the calling contract both the page and the
// command's implementation keep.
struct CommandSpec {
  std::string_view name;
  int subsystem = 0;
  Mode mode = Mode::task;
  unsigned supplied = kNone;
  std::vector<KeySpec> keys;
  Body body = Body::json;
  AnswerKind answer = AnswerKind::json;
  bool operator==(const CommandSpec&) const = default;
};

// Every command the page may call, grouped by owning subsystem: the rows of the command records
// (app/commands/args/).
std::span<const CommandSpec> command_specs();

}  // namespace brelk::commands
