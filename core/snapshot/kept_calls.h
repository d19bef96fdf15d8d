#pragma once

#include <cstdint>
#include <functional>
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
// members change. While the list of rooms is made of the same objects, only the rooms written since the last
// build are looked at. One build at a time uses it; a build that finds it in use works out every room itself.
class KeptCalls {
 public:
  // The call rooms, listed anew only when what they are made of is no longer the same objects. The ids stay
  // while the table is read.
  struct Rooms {
    std::vector<std::shared_ptr<const void>> made_of;
    std::function<std::vector<const std::string*>()> list;
  };

  KeptCalls() = default;
  KeptCalls(const KeptCalls&) = delete;
  KeptCalls& operator=(const KeptCalls&) = delete;

  // Drops everything kept, as when nobody is signed in any more.
  void forget();
  // Rooms whose members were worked out so far rather than kept.
  std::uint64_t rooms_worked_out() const { return rooms_worked_out_; }

  // The table of the rooms (each read through `source`, whose readings stay the same objects while the room
  // stays) at `now_ms`. While the rooms are the last build's and the time is one at which every room's
  // members stand, only the rooms written since are read again.
  std::shared_ptr<const rooms::CallMembershipTable> table(AccountSource& source, const Rooms& rooms,
                                                          std::uint64_t now_ms);

 private:
  struct Room {
    std::shared_ptr<const std::vector<rooms::StoredCallMember>> stored;
    std::vector<rooms::CallMember> members;
    std::uint64_t from = 0;  // the members stand from this time to `until`, both included
    std::uint64_t until = 0;
    std::uint64_t build = 0;  // the last that listed the room
  };

  // Works out the room's members at `now_ms` unless they stand; whether they changed.
  bool work_out(rooms::LocalState& state, const std::string& room_id, Room& room, bool added,
                std::uint64_t now_ms);
  std::shared_ptr<const rooms::CallMembershipTable> all_rooms(rooms::LocalState& state,
                                                              const std::vector<const std::string*>& room_ids,
                                                              std::uint64_t now_ms);
  // Only the written rooms and, once the time leaves the span, the rooms whose own span it left.
  std::shared_ptr<const rooms::CallMembershipTable> written_rooms(rooms::LocalState& state,
                                                                  const std::vector<std::string>& written,
                                                                  std::uint64_t now_ms);
  void make_table();

  std::mutex mutex_;
  std::unordered_map<std::string, Room> rooms_;
  std::shared_ptr<const rooms::CallMembershipTable> table_;
  std::uint64_t builds_ = 0;
  std::uint64_t rooms_worked_out_ = 0;
  // The source's point of writes as the last build began, what that build's rooms were made of and the
  // rooms, and a span of time in which every room's members stand.
  std::uint64_t written_point_ = 0;
  std::vector<std::shared_ptr<const void>> made_of_;
  std::vector<std::string> room_ids_;
  std::uint64_t from_ = 0;
  std::uint64_t until_ = 0;
};

}  // namespace brelk::snapshot
