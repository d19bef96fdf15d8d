#include "app/shell.h"

#include "app/account/account_commands.h"
#include "app/commands/snapshot_commands.h"
#include "app/msgs/bind_message_commands.h"
#include "app/program_session.h"
#include "app/session/bind_session_commands.h"
#include "app/shell/run.h"
#include "app/states/ui_events.h"
#include "app/states/wiring.h"
#include "core/chat/desktop_notify.h"
#include "core/chat/env.h"
#include "core/chat/store_rooms.h"
#include "core/runtime/task.h"
#include "core/snapshot/build.h"

namespace brelk::generated {
const shell::AssetTable& web_assets();
}

namespace brelk::app {

namespace {

// `brelk_snapshot`, the update pump and the builder behind every `push_update`, over the one state.
void add_snapshot(Subsystems& subsystems, state::Brelk brelk) {
  auto wiring = std::make_shared<commands::SnapshotWiring>();
  wiring->brelk = brelk;
  wiring->save_outbox = chat::save_outbox;
  {
    auto state = brelk->try_lock();  // nothing else holds it before the program runs
    (*state)->update_builder = std::make_shared<const state::UpdateBuilder>(
        // Weak: the wiring holds the state, which holds this builder.
        [weak = std::weak_ptr<const commands::SnapshotWiring>(wiring)](
            state::Brelk from) -> rt::Task<std::optional<nlohmann::json>> {
          auto live = weak.lock();
          if (!live) {
            co_return std::nullopt;
          }
          snapshot::BuildOptions options = live->build_options();  // named: see build_snapshot
          auto record = co_await snapshot::build_snapshot(from, std::move(options));
          if (!record) {
            co_return std::nullopt;
          }
          co_return std::move(*record);
        });
  }
  subsystems.bind_commands = [wiring,
                              next = std::move(subsystems.bind_commands)](commands::CommandTable& table) {
    auto bound = commands::bind_snapshot_commands(table, wiring);
    return bound && next ? next(table) : bound;
  };
  subsystems.runtime_started = [wiring, next = std::move(subsystems.runtime_started)](rt::Executor executor) {
    wiring->executor->set(executor);
    if (next) {
      next(std::move(executor));
    }
  };
  subsystems.setup.start_update_pump = [wiring](shell::AppHandle& app) {
    commands::start_update_pump(app, wiring);
  };
}

// The signed-in session: its host on the shell, the session start behind sign-in, registration and
// restore, and the commands of the account, the session and its messages.
void add_session(Subsystems& subsystems, const ProgramParts& parts, state::Brelk brelk) {
  auto host = std::make_shared<ShellSessionHost>();
  chat::Hooks message_hooks;
  message_hooks.rooms = chat::store_rooms_hook();
  message_hooks.main_window_shown = [host] { return host->main_window_shown(); };
  message_hooks.focus_main_window = [host] { host->focus_main_window(); };
  ProgramSessionDeps session;
  session.host = host;
  session.message_hooks = message_hooks;
  MessageCommandDeps messages;
  messages.host = host;
  messages.hooks = message_hooks;
  subsystems.bind_commands = [host, messages, start = program_start_session(std::move(session)),
                              account = parts.account,
                              next = std::move(subsystems.bind_commands)](commands::CommandTable& table) {
    auto bound = bind_account_commands(table, account(start));
    if (bound) {
      bound = bind_session_commands(table, host);
    }
    if (bound) {
      bound = bind_message_commands(table, messages);
    }
    return bound && next ? next(table) : bound;
  };
  // A click on a desktop notification opens its room; the runtime exists before the shell starts.
  auto runtime = std::make_shared<std::optional<rt::Executor>>();
  subsystems.runtime_started = [runtime,
                                next = std::move(subsystems.runtime_started)](rt::Executor executor) {
    runtime->emplace(executor);
    if (next) {
      next(std::move(executor));
    }
  };
  // The host publishes through the same shell as the update pump, from the same moment on.
  subsystems.setup.start_update_pump =
      [host, brelk, runtime, message_hooks, flags = subsystems.flags,
       next = std::move(subsystems.setup.start_update_pump)](shell::AppHandle& app) {
        host->attach(app, flags);
        if (*runtime) {
          auto env = std::make_shared<chat::Env>();
          env->app = &app;
          env->brelk = brelk;
          env->executor = **runtime;
          env->host = host;
          env->hooks = message_hooks;
          app.on_notification_click([env](const nlohmann::json& extra) {
            rt::spawn(env->executor, chat::open_room_from_notification(env, chat::notification_room(extra)),
                      "notification click");
          });
        }
        if (next) {
          next(app);
        }
      };
}

}  // namespace

Subsystems program_subsystems(ProgramParts parts) {
  // Subsystems bind their commands and set-up steps here as they are built.
  Subsystems subsystems;
  subsystems.flags = std::make_shared<StartupFlags>();
  StateWiring state = wire_state(subsystems.flags);
  subsystems.runtime_started = state.runtime_started;
  subsystems.manage = state.manage;
  subsystems.bind_commands = state.bind_commands;
  subsystems.setup.load_prefs = state.load_prefs;
  subsystems.setup.setup_tray = state.setup_tray;
  subsystems.setup.handle_join_link = state.handle_join_link;
  subsystems.handle_join_link = state.handle_join_link;
  subsystems.exit.try_state = state.try_state;
  subsystems.exit.tell_tray_once = state.tell_tray_once;
  add_snapshot(subsystems, state.brelk);
  add_session(subsystems, parts, state.brelk);
  return subsystems;
}

Result<int> run_shell(StartUp start, const WireSubsystems& wire) {
  return run_application(std::move(start), generated::web_assets(), program_subsystems(), wire);
}

}  // namespace brelk::app
