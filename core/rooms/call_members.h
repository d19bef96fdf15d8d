#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/rooms/local_state.h"

// Who is in each room's call: the MatrixRTC call-member state events with the program's own block.
namespace brelk::rooms {

inline constexpr std::string_view kCallMemberType = "org.matrix.msc3401.call.member";

// The program's block in a membership: microphone off, sharing, camera on, when the member joined.
struct CallMemberExtras {
  bool muted = false;
  bool live = false;
  bool camera = false;
  std::uint64_t joined = 0;
  bool operator==(const CallMemberExtras&) const = default;
};

std::string call_member_state_key(const std::string& user_id, const std::string& device_id);

// One member of a room's call, as read from its state event.
struct CallMember {
  std::string user_id;
  std::string device_id;
  std::uint64_t created_ts = 0;  // the device's last write; "joined" falls back to it
  CallMemberExtras extras{};
  bool operator==(const CallMember&) const = default;
};

// A membership as stored, before the time decides whether it is current.
struct StoredCallMember {
  CallMember member;
  std::uint64_t ends_at = 0;  // current until then
  bool operator==(const StoredCallMember&) const = default;
};

// None for an emptied membership (a leave), one that is not a room call, or one whose state key is not the
// sender's own user and device, which would let one user speak for another's presence in the call.
std::optional<StoredCallMember> parse_stored_call_member(const nlohmann::json& event);
// A current membership: stored, and not expired at `now_ms`.
std::optional<CallMember> parse_call_member(const nlohmann::json& event, std::uint64_t now_ms);
// Every stored membership of the room's state.
std::vector<StoredCallMember> read_stored_call_members(LocalState& state, const std::string& room_id);

// The current ones, one record per user (the device that wrote last), oldest write first.
std::vector<CallMember> current_call_members(const std::vector<StoredCallMember>& stored,
                                             std::uint64_t now_ms);
std::vector<CallMember> collect_call_members(const StateEvents& events, std::uint64_t now_ms);

// The four lists of one room's call, each in the room's member order.
struct VoiceRoomMembers {
  std::vector<std::string> users;
  std::vector<std::string> muted;
  std::vector<std::string> live;
  std::vector<std::string> camera;
};

// The call members of a set of rooms. A user in the calls of two rooms counts only in the one written
// last (on equal times, the greater room id).
class CallMembershipTable {
 public:
  void add_room(const std::string& room_id, std::vector<CallMember> members);
  // Reads the call-member state of each room from the local store.
  static CallMembershipTable read(LocalState& state, const std::vector<std::string>& room_ids,
                                  std::uint64_t now_ms);

  // The counted members of `room_id`, leaving out the users of `excluded`.
  VoiceRoomMembers members(const std::string& room_id, const std::set<std::string>& excluded) const;
  // The members of `room_id`'s call as stored (every user, counted or not).
  const std::vector<CallMember>* room(const std::string& room_id) const;

 private:
  std::unordered_map<std::string, std::vector<CallMember>> rooms_;
  std::unordered_map<std::string, std::pair<std::uint64_t, std::string>>
      latest_;  // user -> (created_ts, room)
};

}  // namespace brelk::rooms
