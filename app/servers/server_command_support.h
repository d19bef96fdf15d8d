#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "app/commands/dispatcher.h"
#include "app/servers/bind_server_commands.h"
#include "core/servers/server_base.h"

// What the server and moderation commands share: the signed-in client, the room id read from the page and
// the binding of one handler.
namespace brelk::app::server_commands {

using Deps = std::shared_ptr<const ServerCommandDeps>;
using Reply = rt::Task<Result<commands::Answer>>;

// Null on success; the failure's whole chain as text otherwise.
Result<commands::Answer> null_or(const Result<void>& result);

// After a change: the page is told when it happened, and the answer is `null_or` of it.
Reply published(const Deps& deps, Result<void> done);

// The signed-in client with the clock of the command's waits; "not logged in" without one.
rt::Task<Result<servers::ServerEnv>> signed_in_env(state::Brelk brelk, rt::Clock& clock);
rt::Task<Result<servers::ServerEnv>> server_env(const Deps& deps);

// A room id from the page, every leading "voice:" removed.
Result<std::string> room_arg(std::string_view text);

// A command that needs the client and one room id read from the page.
template <class Body>
Reply with_room(const Deps& deps, std::string text, const Body& body) {
  auto env = co_await server_env(deps);
  if (!env) {
    co_return fail(env.error());
  }
  auto room = room_arg(text);
  if (!room) {
    co_return fail(room.error());
  }
  co_return co_await body(std::move(*env), std::move(*room));
}

// Binds a handler that takes the area's shared dependencies and the command's record.
template <commands::CommandRecord R, class D>
Result<void> bind_one(commands::CommandTable& table, const std::shared_ptr<const D>& deps,
                      Reply (*run)(std::shared_ptr<const D>, R)) {
  return table.bind<R>(
      [deps, run](commands::CallContext, R args) -> Reply { return run(deps, std::move(args)); });
}

}  // namespace brelk::app::server_commands
