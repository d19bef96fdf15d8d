#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "core/people/presence_table.h"

// The people module's own process-wide state beside the application state: the direct call that rings or
// runs, the voice room where a moderator muted the user, the once-only set of handled calls and the presence
// facts.
namespace brelk::people {

struct CallRecord {
  std::string room;
  std::string peer;
  std::string call_id;
  std::optional<std::string> group{};  // the group's name for a call in a group room
  std::uint64_t since = 0;             // ms since the epoch: when it began ringing
  bool incoming = false;
  bool video = false;
  bool operator==(const CallRecord&) const = default;
};

struct PeopleState {
  std::optional<CallRecord> call{};
  std::optional<std::string> server_muted_room{};
  std::set<std::string> handled_calls{};  // answered, declined or ended: a later ring does nothing
  std::uint64_t last_dm_refresh = 0;      // ms since the epoch
  bool presence_known = false;            // the homeserver reports presence
};

// `PeopleState` behind a synchronous lock held only for copy-or-update steps (never across an await,
// never while waiting for the application state), and the presence table. One per process.
class PeopleShared {
 public:
  template <class Step>
  auto update(Step&& step) {
    std::lock_guard lock(mutex_);
    return step(state_);
  }
  PeopleState copy() const {
    std::lock_guard lock(mutex_);
    return state_;
  }
  void reset() {
    std::lock_guard lock(mutex_);
    state_ = PeopleState{};
  }
  const std::shared_ptr<PresenceTable>& presence() const { return presence_; }

 private:
  mutable std::mutex mutex_;
  PeopleState state_;
  std::shared_ptr<PresenceTable> presence_ = std::make_shared<PresenceTable>();
};

}  // namespace brelk::people
