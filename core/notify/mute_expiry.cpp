/*
 * Wakes at a fixed interval, tests under the lock whether a mute ended since the last look, and if
 * so redraws the badge there and publishes after the lock's scope is over.
 */
#include "core/notify/mute_expiry.h"

#include "core/state/app_state.h"

namespace brelk::notify {

bool mutes_ran_out(const std::map<std::string, records::Rule>& rules, std::uint64_t after_ms,
                   std::uint64_t now_ms) {
  for (const auto& [room, rule] : rules) {
    const std::uint64_t until = rule.muted_until;
    // The start is excluded and the end included, so consecutive spans meet without overlap and a
    // mute counts once.
    if (until != 0 && until != records::kMutedForever && until > after_ms && until <= now_ms) {
      return true;
    }
  }
  return false;
}

MuteExpiryTask::MuteExpiryTask(state::ShellOutlet& shell, state::Publisher& publisher, rt::Clock& clock)
    : shell_(shell), publisher_(publisher), clock_(clock) {}

rt::Task<void> MuteExpiryTask::run_mute_expiry_task(state::Brelk brelk) {
  std::uint64_t checked_ms = state::now_ms(clock_.system_now());
  for (;;) {
    co_await clock_.sleep_for(kMuteCheckInterval);
    const std::uint64_t now = state::now_ms(clock_.system_now());
    bool ran_out = false;
    {
      auto locked = co_await brelk->lock();
      if (!locked->client) {
        co_return;
      }
      ran_out = mutes_ran_out(locked->notify_rules.rules(), checked_ms, now);
      if (ran_out) {
        shell_.update_unread_badge(*locked);
      }
    }
    // The next span starts where this one ended, so time spent in `publish` below is covered by
    // it.
    checked_ms = now;
    if (ran_out) {
      co_await publisher_.publish();
    }
  }
}

}  // namespace brelk::notify
