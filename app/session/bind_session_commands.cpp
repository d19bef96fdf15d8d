#include "app/session/bind_session_commands.h"

#include "app/commands/app_state_of.h"
#include "app/commands/args/shell_args.h"
#include "core/state/conn_retry.h"

namespace brelk::app {

using commands::Answer;
using commands::CallContext;
using commands::ConnRetryArgs;

Result<void> bind_session_commands(commands::CommandTable& table, state::Publisher& publisher) {
  return table.bind<ConnRetryArgs>(
      [&publisher](CallContext context, ConnRetryArgs) -> boost::asio::awaitable<Result<Answer>> {
        state::Brelk brelk = commands::brelk_of(context);
        if (!brelk) {
          co_return fail("the application state is not registered");
        }
        co_await state::conn_retry(std::move(brelk), publisher);
        co_return Answer::null();
      });
}

}  // namespace brelk::app
