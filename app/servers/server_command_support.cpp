/*
 * Supplies the steps that command handlers share: sign-in check, room id parsing, and the page
 * update and error text after a change.
 */
#include "app/servers/server_command_support.h"

#include "core/rooms/people.h"
#include "core/state/session_hooks.h"

namespace brelk::app::server_commands {

// Callers that read only the message would otherwise miss the inner causes.
Result<void> chained(Result<void> result) {
  if (!result) {
    return fail(result.error().chain_text());
  }
  return result;
}

// A failed change skips the publish.
Done published(const Deps& deps, Result<void> done) {
  if (done) {
    co_await deps->publisher.publish();
  }
  co_return chained(std::move(done));
}

rt::Task<Result<servers::ServerEnv>> signed_in_env(state::Brelk brelk, rt::Clock& clock) {
  auto client = co_await state::logged_in_client(std::move(brelk));
  if (!client) {
    co_return fail(client.error());
  }
  co_return servers::ServerEnv{std::move(*client), clock};
}

rt::Task<Result<servers::ServerEnv>> server_env(const Deps& deps) {
  co_return co_await signed_in_env(deps->brelk, deps->clock);
}

// Returns an owned copy, independent of the parsed id.
Result<std::string> room_arg(std::string_view text) {
  auto id = rooms::parse_room_arg(text);
  if (!id) {
    return fail(id.error());
  }
  return std::string(id->str());
}

}  // namespace brelk::app::server_commands
