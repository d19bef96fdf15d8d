#include "app/voice/call_commands.h"

#include "app/commands/args/shell_args.h"
#include "core/voice/voice_session.h"

namespace brelk::app {

namespace {

constexpr auto kTick = std::chrono::milliseconds(400);
constexpr unsigned kTicksPerCollection = 5;

}  // namespace

Result<void> bind_call_commands(commands::CommandTable& table, state::Brelk brelk) {
  return table.bind<commands::NetArgs>(
      [brelk](commands::CallContext, commands::NetArgs) -> boost::asio::awaitable<Result<commands::Answer>> {
        auto state = co_await brelk->lock();
        auto call = std::dynamic_pointer_cast<voice::VoiceSession>(state->voice);
        if (!call) {
          co_return commands::Answer::null();
        }
        const bool current = state->call_stats_of.lock() == state->voice;
        co_return commands::Answer::json(
            voice::net_report_json(current ? state->call_stats : state::CallStats{}, call->sfu_url()));
      });
}

rt::Task<void> refresh_call_stats(state::Brelk brelk, rt::Clock& clock) {
  auto tick = clock.now();
  for (unsigned count = 1;; ++count) {
    tick += kTick;
    co_await clock.sleep_until(tick);
    if (count % kTicksPerCollection != 1) {
      continue;
    }
    std::shared_ptr<state::VoiceSessionHandle> handle;
    {
      auto state = co_await brelk->lock();
      handle = state->voice;
    }
    auto call = std::dynamic_pointer_cast<voice::VoiceSession>(handle);
    if (!call) {
      continue;
    }
    auto stats = co_await call->collect_call_diagnostics();
    auto state = co_await brelk->lock();
    if (state->voice != handle) {
      continue;
    }
    state->voice_ping = stats.rtt_ms;
    state->voice_loss = stats.loss_pct;
    state->call_stats = std::move(stats);
    state->call_stats_of = handle;
  }
}

}  // namespace brelk::app
