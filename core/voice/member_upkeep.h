#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/runtime/clock.h"
#include "base/runtime/notify.h"
#include "core/voice/locked.h"

namespace brelk::matrix {
class Client;
}

namespace brelk::voice {

// What the membership keeper holds of the session.
struct MemberUpkeep {
  std::shared_ptr<matrix::Client> client;
  std::string room_id;
  std::string sfu_url;
  std::shared_ptr<std::atomic<bool>> muted;
  std::shared_ptr<std::atomic<bool>> live;
  std::shared_ptr<std::atomic<bool>> camera;
  rt::Notify refresh;
  SharedLocked<std::optional<std::string>> delayed_leave_id;
  std::uint64_t joined_at = 0;
  rt::Clock& clock;
};

// Keeps the member in the call for as long as it runs: publishes the call membership (again every
// 300 s, 30 s after a failure, at once when signalled) and keeps a delayed leave registered that empties
// it 20 s after the last restart. Never ends by itself.
rt::Task<void> run_member_upkeep(MemberUpkeep upkeep);

// Lets members publish call memberships in the room when they may not; true when it changed the room's
// power levels.
rt::Task<Result<bool>> ensure_call_member_allowed(std::shared_ptr<matrix::Client> client,
                                                  std::string room_id);

}  // namespace brelk::voice
