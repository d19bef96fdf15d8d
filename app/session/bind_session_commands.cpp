/*
 * Binds the connection retry command to the shared state and the publisher.
 */
#include "app/session/bind_session_commands.h"

#include "app/commands/args/shell_args.h"
#include "core/state/conn_retry.h"

namespace brelk::app {

using commands::CallContext;
using commands::ConnRetryArgs;

Result<void> bind_session_commands(commands::CommandTable& table, state::Brelk brelk,
                                   state::Publisher& publisher) {
  // The publisher is captured by reference and has to outlive the table; the state handle is
  // copied.
  return table.bind<ConnRetryArgs>(
      [brelk, &publisher](CallContext, ConnRetryArgs) -> boost::asio::awaitable<Result<void>> {
        co_await state::conn_retry(brelk, publisher);
        co_return Result<void>{};
      });
}

}  // namespace brelk::app
