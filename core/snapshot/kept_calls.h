#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/rooms/call_members.h"
#include "core/snapshot/account_source.h"

namespace brelk::snapshot {

// Who is in the calls of the voice rooms and direct chats, kept from one build to the next. A room's
// members are worked out again only when its stored memberships change or the time leaves the span in which
// they stay the same (up to the first current one's end); the table stays the same object while no room's
// members change. One build at a time uses it; a build that finds it in use works out every room itself.
class KeptCalls {
 public:
  KeptCalls() = default;
  KeptCalls(const KeptCalls&) = delete;
  KeptCalls& operator=(const KeptCalls&) = delete;

  // Drops everything kept, as when nobody is signed in any more.
  void forget();
  // Rooms whose members were worked out so far rather than kept.
  std::uint64_t rooms_worked_out() const { return rooms_worked_out_; }

  // The table of `room_ids` (each read through `source`, whose readings stay the same objects while the room
  // stays) at `now_ms`. While the rooms are the last build's, none of them was written since and the time
  // is one at which every room's members stand, the table is the last build's without a look at any room.
  std::shared_ptr<const rooms::CallMembershipTable> table(AccountSource& source,
                                                          const std::vector<const std::string*>& room_ids,
                                                          std::uint64_t now_ms);

 private:
  struct Room {
    std::shared_ptr<const std::vector<rooms::StoredCallMember>> stored;
    std::vector<rooms::CallMember> members;
    std::uint64_t from = 0;  // the members stand from this time to `until`, both included
    std::uint64_t until = 0;
    std::uint64_t build = 0;  // the last that listed the room
  };

  std::mutex mutex_;
  std::unordered_map<std::string, Room> rooms_;
  std::shared_ptr<const rooms::CallMembershipTable> table_;
  std::uint64_t builds_ = 0;
  std::uint64_t rooms_worked_out_ = 0;
  // The source's point of writes as the last build began, that build's rooms, and the span of time in
  // which every room's members stand.
  std::uint64_t written_point_ = 0;
  std::vector<std::string> room_ids_;
  std::uint64_t from_ = 0;
  std::uint64_t until_ = 0;

  bool stands(AccountSource& source, const std::vector<const std::string*>& room_ids, std::uint64_t now_ms);
};

}  // namespace brelk::snapshot
