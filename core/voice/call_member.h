#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "core/rooms/call_members.h"

// The call-member state event (MatrixRTC) as this device writes it; reading is the room state readers'.
namespace brelk::voice {

using rooms::call_member_state_key;
using rooms::CallMember;
using rooms::CallMemberExtras;
using rooms::kCallMemberType;
using rooms::parse_call_member;

nlohmann::json call_member_content(const std::string& device_id, const std::string& sfu_url,
                                   std::uint64_t created_ts, const CallMemberExtras& extras);

}  // namespace brelk::voice
