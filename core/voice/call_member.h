#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// The call-member state event (MatrixRTC) with the program's own block.
namespace brelk::voice {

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

nlohmann::json call_member_content(const std::string& device_id, const std::string& sfu_url,
                                   std::uint64_t created_ts, const CallMemberExtras& extras);

// One member of a room's call, as read from its state event.
struct CallMember {
  std::string user_id;
  std::string device_id;
  CallMemberExtras extras{};
};

// A live membership; none for an emptied one (a leave) or one whose state key is not the sender's own
// user and device, which would let one user speak for another's presence in the call.
std::optional<CallMember> parse_call_member(const nlohmann::json& event);

}  // namespace brelk::voice
