/*
 * Wraps a notice code and its arguments in one JSON payload and emits it through the shell.
 */
#include "core/state/session_hooks.h"

namespace brelk::state {

void emit_notice(ShellOutlet& shell, std::string_view code, const nlohmann::json& args) {
  shell.emit("brelk://notice", nlohmann::json{{"code", code}, {"args", args}});
}

}  // namespace brelk::state
