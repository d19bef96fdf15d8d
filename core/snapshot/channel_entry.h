#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/records/text_writer.h"
#include "core/notify/room_notify_state.h"
#include "core/snapshot/channel_facts.h"
#include "core/snapshot/channel_list.h"
#include "core/snapshot/space_lists.h"

// The snapshot's channel lists, kept typed until the record's text is written: they are most of the
// record, and a JSON tree of them cost more than everything else the build does.
namespace brelk::snapshot {

struct ChannelEntry {
  std::string id{};  // the room id; a voice channel's is "voice:" and the room id
  std::string name{};
  bool voice = false;
  std::vector<std::string> in_call{};  // a voice channel's call
  // A server's channel (or one of the other rooms) has flags, a category and its kind's keys; the entry of
  // a call in a direct chat or a group has none of them.
  bool listed = true;
  ChannelFlags flags{};
  std::optional<SpaceCategory> category{};  // none: the default group of its kind
  bool forum = false;                       // a text channel's
  std::vector<std::string> muted{}, live{}, cameras{};
  VoiceMeta meta{};
  // Marks of the build's later steps.
  std::uint64_t unread_count = 0;  // shown as `unread` and `unreadCount` when not 0
  std::uint64_t mentions = 0;
  notify::RoomNotifyState notify{};

  bool operator==(const ChannelEntry&) const = default;
};

// By list: a server's id, "other" for the rooms no server lists, "dm" for a call in a direct chat or group.
using ChannelList = SharedList<ChannelEntry>;
using ChannelLists = std::map<std::string, ChannelList, std::less<>>;

// The entries of all lists.
std::size_t entry_count(const ChannelLists& lists);

// One entry of a list of the record's `channels`, keys in byte order.
void write_channel_entry(records::TextWriter& out, const ChannelEntry& entry);

}  // namespace brelk::snapshot
