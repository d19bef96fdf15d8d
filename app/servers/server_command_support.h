#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "app/commands/dispatcher.h"
#include "app/servers/bind_server_commands.h"
#include "core/servers/server_base.h"

// What the server and moderation commands share: the signed-in client, the room id read from the page and
// the binding of one handler.
namespace brelk::app::server_commands {

using Deps = std::shared_ptr<const ServerCommandDeps>;
// A handler's answer: its command's declared answer, or the error text that rejects the call.
template <class A>
using Answering = rt::Task<Result<A>>;
using Done = Answering<void>;

// The failure with its whole chain as its message.
Result<void> chained(Result<void> result);

// After a change: the page is told when it happened, and the failure comes back `chained`.
Done published(const Deps& deps, Result<void> done);

// The signed-in client with the clock of the command's waits; "not logged in" without one.
rt::Task<Result<servers::ServerEnv>> signed_in_env(state::Brelk brelk, rt::Clock& clock);
rt::Task<Result<servers::ServerEnv>> server_env(const Deps& deps);

// A room id from the page, every leading "voice:" removed.
Result<std::string> room_arg(std::string_view text);

// A command that needs the client and one room id read from the page; it answers what `body` answers.
template <class Body, class Task = std::invoke_result_t<const Body&, servers::ServerEnv, std::string>>
Task with_room(const Deps& deps, std::string text, const Body& body) {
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
template <commands::CommandRecord R, class D, class A>
Result<void> bind_one(commands::CommandTable& table, const std::shared_ptr<const D>& deps,
                      Answering<A> (*run)(std::shared_ptr<const D>, R)) {
  return table.bind<R>(
      [deps, run](commands::CallContext, R args) -> Answering<A> { return run(deps, std::move(args)); });
}

}  // namespace brelk::app::server_commands
