#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/records/notify_rules.h"

namespace brelk::notify {

// A room's effective notification state, from its own rule and the rule of its parent (the server
// holding it).
struct RoomNotifyState {
  records::Level level = records::Level::all;
  bool own_level = false;         // the room's own rule sets the level
  bool muted = false;             // muted now, by the room or its parent
  std::uint64_t muted_until = 0;  // the later of the muting times still ahead; 0 when none
  bool muted_by_parent_only = false;
  bool suppress_everyone = false;  // @everyone does not notify

  bool operator==(const RoomNotifyState&) const = default;
};

// `default_level` applies to rooms that are not direct chats and have no level from a rule. Muting
// times are compared as unsigned numbers, so the "for ever" value always lies ahead.
RoomNotifyState room_notify_state(const std::map<std::string, records::Rule>& rules, std::string_view room,
                                  const std::optional<std::string>& parent, bool direct,
                                  records::Level default_level, std::uint64_t now_ms);

}  // namespace brelk::notify
