#include "app/commands/page_types.h"

#include <string_view>
#include <type_traits>

#include "app/commands/all_commands.h"
#include "app/commands/page_events.h"
#include "base/records/typescript.h"

namespace brelk::commands {
namespace {

constexpr std::string_view kHeader =
    "// Written by the native build (brelk_export_commands) from the records the back end writes; a native\n"
    "// test keeps this copy equal to the export. Do not edit: change the records.\n\n";

template <class R>
std::string answer_type(records::TsModule& types) {
  if constexpr (R::row.answer == AnswerKind::bytes) {
    return "Uint8Array";
  } else if constexpr (!DeclaresAnswer<R>) {
    return "unknown";
  } else if constexpr (std::is_void_v<typename R::answer>) {
    return "null";
  } else {
    return types.type<typename R::answer>();
  }
}

struct Lines {
  std::string names;
  std::string answers;
};

template <CommandRecord... R>
void add_commands(records::TsModule& types, Lines& lines, CommandList<R...>) {
  (
      [&] {
        lines.names += "\n  | '" + std::string(R::row.name) + "'";
        lines.answers += "  " + std::string(R::row.name) + ": " + answer_type<R>(types) + ";\n";
      }(),
      ...);
}

template <records::PageEvent E>
std::string payload_type(records::TsModule& types) {
  if constexpr (std::is_void_v<typename E::payload>) {
    return "null";
  } else {
    return types.type<typename E::payload>();
  }
}

template <records::PageEvent... E>
std::string event_lines(records::TsModule& types, records::EventList<E...>) {
  std::string out;
  ((out += "  " + records::ts_literal(E::name) + ": " + payload_type<E>(types) + ";\n"), ...);
  return out;
}

}  // namespace

PageTypes page_types() {
  records::TsModule types;
  Lines lines;
  visit_command_lists([&](auto list) { add_commands(types, lines, list); });
  const std::string events = event_lines(types, PageEvents{});

  std::string text(kHeader);
  const std::string declared = types.text();
  if (!declared.empty()) {
    text += declared + "\n";
  }
  text += "export type CommandName =" + lines.names + ";\n\n";
  text += "/** What each command answers; `unknown` where its answer is not declared yet. */\n";
  text += "export interface Answers {\n" + lines.answers + "}\n\n";
  text += "/** What each event carries. */\n";
  text += "export interface Events {\n" + events + "}\n";
  return {std::move(text), types.conflicts()};
}

}  // namespace brelk::commands
