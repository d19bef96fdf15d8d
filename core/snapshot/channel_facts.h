#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/snapshot/account_source.h"

// The facts a channel record carries from the room's own state.
namespace brelk::snapshot {

struct ChannelFlags {
  bool is_private = false;
  bool read_only = false;
  bool can_send = true;
  std::int64_t min_level = 0;

  bool operator==(const ChannelFlags&) const = default;
};

struct VoiceMeta {
  std::string status;
  std::uint64_t limit = 0;  // 0..99

  bool operator==(const VoiceMeta&) const = default;
};

// What a channel's entry shows of its room's own state.
struct ChannelFacts {
  ChannelFlags flags;
  bool forum = false;  // text channels only
  VoiceMeta meta;      // voice channels only

  bool operator==(const ChannelFacts&) const = default;
};

// The facts of a text or (with `voice`) a voice room for the account's own user; none (the defaults apply)
// for a room whose id does not parse or that the store does not know.
std::optional<ChannelFacts> read_channel_facts(AccountSource& source, const std::string& room_id, bool voice);

}  // namespace brelk::snapshot
