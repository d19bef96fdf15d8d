#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/chat/env.h"
#include "core/invite_links/own_invite.h"
#include "core/people/tasks/task_bodies.h"
#include "core/snapshot/publish.h"
#include "core/state/session_hooks.h"
#include "platform/shell/app_handle.h"

namespace brelk::app {

// The stand-in for the subsystems whose code has not landed yet: voice, people and friends, screen
// sharing and the camera. Each part does what the program did before the
// subsystem existed, and says so where a caller could mistake that for work done. A subsystem that lands
// takes its interfaces away from here.
class NotBuiltYet final : public state::PeopleLink,
                          public invite_links::FriendFacts,
                          public people::RingTones {
 public:
  // People.
  void set_invite_policy(const std::string&, records::InvitePolicy) override {}
  rt::Task<Result<void>> set_presence_status(std::shared_ptr<matrix::Client>, std::string) override;
  rt::Task<void> run_social_task(state::Brelk) override { co_return; }

  // Friends: no policy is kept yet, so invitations are left for the user unless they belong to a server
  // the user joined or knocked on; no direct-message partner is known to be a friend.
  records::InvitePolicy invite_policy(const std::string&) override { return records::InvitePolicy::everyone; }
  std::vector<rooms::DmRoomEntry> dm_rooms(matrix::Client&) override { return {}; }

  // Call sounds: a ringing call is shown without its ring.
  void play_ring(bool) override {}
  void stop_ring() override {}

  // Screen sharing and camera: no stream views or previews exist to stop.
  std::size_t stop_window_streams(const std::string&) { return 0; }
  void stop_window_camera_previews(const std::string&) {}

  // The set-up steps of those subsystems; each says in the log that it is absent.
  void skip_setup_step(std::string_view step);
};

}  // namespace brelk::app
