/*
 * Answers the network report from the voice session and the stored statistics, both read under one
 * state lock.
 */
#include "app/voice/call_commands.h"

#include "app/commands/args/shell_args.h"
#include "core/voice/voice_session.h"

namespace brelk::app {

Result<void> bind_call_commands(commands::CommandTable& table, state::Brelk brelk) {
  using Report = std::optional<voice::NetReport>;
  return table.bind<commands::NetArgs>(
      [brelk](commands::CallContext, commands::NetArgs) -> boost::asio::awaitable<Result<Report>> {
        auto state = co_await brelk->lock();
        auto call = std::dynamic_pointer_cast<voice::VoiceSession>(state->voice);
        if (!call) {
          co_return Report{};
        }
        // The figures count only if they were stored for the session now in place; otherwise the
        // report starts from empty CallStats, not from another call's numbers.
        const bool current = state->call_stats_of.lock() == state->voice;
        co_return voice::net_report(current ? state->call_stats : state::CallStats{}, call->sfu_url());
      });
}

}  // namespace brelk::app
