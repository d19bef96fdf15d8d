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

// The stand-in for the subsystems whose code has not landed yet: the social task.
// Each part does what the program did before the subsystem existed, and says so where a caller could
// mistake that for work done. A subsystem that lands takes its interfaces away from here.
class NotBuiltYet final : public SocialTask {
 public:
  // The social task of a session.
  rt::Task<void> run_social_task(state::Brelk) override { co_return; }

  // The set-up steps of those subsystems; each says in the log that it is absent.
  void skip_setup_step(std::string_view step);
};

}  // namespace brelk::app
