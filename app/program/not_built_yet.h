#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "app/people/friends_link.h"
#include "app/program/lab_flow.h"
#include "app/shell/window_streams.h"
#include "core/chat/env.h"
#include "core/snapshot/publish.h"
#include "core/state/session_hooks.h"
#include "platform/shell/app_handle.h"

namespace brelk::app {

// The stand-in for the subsystems whose code has not landed yet: the social task, the call's stream
// registry and screen sharing.
// Each part does what the program did before the subsystem existed, and says so where a caller could
// mistake that for work done. A subsystem that lands takes its interfaces away from here.
class NotBuiltYet final : public SocialTask, public WindowStreams, public LabShareStart {
 public:
  // The social task of a session.
  rt::Task<void> run_social_task(state::Brelk) override { co_return; }

  // The call's stream registry: no stream views exist to stop.
  std::size_t stop_window_streams(const std::string&) override { return 0; }

  // Screen sharing in a call.
  rt::Task<Result<std::string>> start_screen_share(LabShare) override {
    co_return fail("screen sharing is not available yet");
  }

  // The set-up steps of those subsystems; each says in the log that it is absent.
  void skip_setup_step(std::string_view step);
};

}  // namespace brelk::app
