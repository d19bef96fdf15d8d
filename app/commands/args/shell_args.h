/*
 * Ties the commands of the program itself to their constants, arguments and answer types, in the
 * same record form as the other command headers. Several take no arguments and so have no
 * fields(). ShellCommandList gathers the records, and one left out of it is not part of the list.
 */
#pragma once

// The commands of the program itself: links and files, start-up, updates, the connection.

#include <optional>
#include <string>
#include <tuple>

#include "app/commands/answers/shell_answers.h"
#include "app/commands/command_record.h"
#include "core/update/check_answer.h"
#include "core/voice/net_report.h"

namespace brelk::commands {

struct AutostartArgs {
  static constexpr CommandRow row{"brelk_autostart", 1, Mode::sync, kNone};
  using answer = bool;
  // Optional, so a call that gives no choice can be told from one that sends false; a plain bool
  // would merge the two.
  std::optional<bool> enable;
  static constexpr auto fields() { return std::tuple{field("enable", &AutostartArgs::enable)}; }
};

struct LogPathArgs {
  static constexpr CommandRow row{"brelk_log_path", 1, Mode::sync, kNone};
  using answer = std::string;
};

// Both texts are optional and independent, so the types also admit a request with both or with
// neither, and the command has to handle these cases.
struct OpenArgs {
  static constexpr CommandRow row{"brelk_open", 1, Mode::sync, kNone};
  using answer = void;
  std::optional<std::string> url;
  std::optional<std::string> reveal;
  static constexpr auto fields() {
    return std::tuple{field("url", &OpenArgs::url), field("reveal", &OpenArgs::reveal)};
  }
};

struct StartupArgs {
  static constexpr CommandRow row{"brelk_startup", 1, Mode::sync, kNone};
  using answer = StartupChoice;
  // Separate from `minimized`, so either setting can be sent without the other.
  std::optional<bool> enable;
  std::optional<bool> minimized;
  static constexpr auto fields() {
    return std::tuple{field("enable", &StartupArgs::enable), field("minimized", &StartupArgs::minimized)};
  }
};

struct UiReadyArgs {
  static constexpr CommandRow row{"brelk_ui_ready", 1, Mode::sync, kApp};
  using answer = void;
};

// This row and that of UpdateInstallArgs are the two in this list with kSlot.
struct UpdateCheckArgs {
  static constexpr CommandRow row{"brelk_update_check", 1, Mode::task, kApp | kSlot};
  using answer = update::CheckAnswer;
};

struct UpdateInstallArgs {
  static constexpr CommandRow row{"brelk_update_install", 1, Mode::task, kApp | kSlot};
  using answer = void;
  std::optional<bool> verify_only;
  static constexpr auto fields() { return std::tuple{field("verifyOnly", &UpdateInstallArgs::verify_only)}; }
};

struct DefaultServerArgs {
  // An optional answer makes "no default server" an ordinary result and not a failure.
  static constexpr CommandRow row{"brelk_default_server", 2, Mode::sync, kNone};
  using answer = std::optional<std::string>;
};

struct ConnRetryArgs {
  static constexpr CommandRow row{"brelk_conn_retry", 6, Mode::task, kApp | kState};
  using answer = void;
};

struct NetArgs {
  static constexpr CommandRow row{"brelk_net", 11, Mode::task, kState};
  using answer = std::optional<voice::NetReport>;
};

using ShellCommandList =
    CommandList<AutostartArgs, LogPathArgs, OpenArgs, StartupArgs, UiReadyArgs, UpdateCheckArgs,
                UpdateInstallArgs, DefaultServerArgs, ConnRetryArgs, NetArgs>;

}  // namespace brelk::commands
