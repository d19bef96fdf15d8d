#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/records/notify_rules.h"

namespace brelk::chat {

// How a room notifies now, from its own rule and its parent's.
struct RoomNotifyState {
  records::Level level = records::Level::all;
  bool own_level = false;
  bool muted = false;
  std::uint64_t muted_until = 0;  // the later of the muting times still ahead, 0 when none
  bool muted_by_parent_only = false;
  bool suppress_everyone = false;
};

RoomNotifyState room_notify_state(const std::map<std::string, records::Rule>& rules, const std::string& room,
                                  const std::optional<std::string>& parent, bool direct,
                                  records::Level default_level, std::uint64_t now_ms);

}  // namespace brelk::chat
