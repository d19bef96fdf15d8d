#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "app/people/friends_link.h"
#include "core/chat/env.h"
#include "core/snapshot/publish.h"
#include "core/state/session_hooks.h"
#include "platform/shell/app_handle.h"

namespace brelk::app {

// The stand-in for the subsystems whose code has not landed yet: the social task, room history
// gaps and screen sharing. Each part does what the program did before the
// subsystem existed, and says so where a caller could mistake that for work done. A subsystem that lands
// takes its interfaces away from here.
class NotBuiltYet final : public state::HistoryFill, public SocialTask {
 public:
  // Room history: gaps stay unfilled; the cache keeps what sync brought.
  rt::Task<void> fill_history_gap(state::Brelk, std::string, std::uint64_t, std::optional<std::string>,
                                  std::uint64_t) override {
    co_return;
  }

  // The social task of a session.
  rt::Task<void> run_social_task(state::Brelk) override { co_return; }

  // Screen sharing: no stream views exist to stop.
  std::size_t stop_window_streams(const std::string&) { return 0; }

  // The set-up steps of those subsystems; each says in the log that it is absent.
  void skip_setup_step(std::string_view step);
};

}  // namespace brelk::app
