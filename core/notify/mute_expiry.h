#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "base/records/notify_rules.h"
#include "base/runtime/clock.h"
#include "core/state/session_hooks.h"

namespace brelk::notify {

// How often the session looks for room mutes whose time is up.
inline constexpr auto kMuteCheckInterval = std::chrono::seconds(15);

// Whether a timed mute of `rules` ended after `after_ms` and by `now_ms`; a mute for ever never ends.
bool mutes_ran_out(const std::map<std::string, records::Rule>& rules, std::uint64_t after_ms,
                   std::uint64_t now_ms);

// Ends room mutes as their time comes: a room whose mute ran out shows its unread marks again, so the
// badge is redrawn and the page gets a new snapshot. Runs while the session has a client.
class MuteExpiryTask final : public state::MuteExpiry {
 public:
  MuteExpiryTask(state::ShellOutlet& shell, state::Publisher& publisher, rt::Clock& clock);

  rt::Task<void> run_mute_expiry_task(state::Brelk brelk) override;

 private:
  state::ShellOutlet& shell_;
  state::Publisher& publisher_;
  rt::Clock& clock_;
};

}  // namespace brelk::notify
