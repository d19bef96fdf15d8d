#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "core/rooms/call_members.h"
#include "core/snapshot/channel_entry.h"
#include "core/snapshot/channel_facts.h"
#include "core/snapshot/dm_rooms.h"
#include "core/snapshot/groups.h"
#include "core/snapshot/kept_calls.h"
#include "core/snapshot/rooms.h"
#include "core/snapshot/space_lists.h"

// Channel records and the channel list of one server.
namespace brelk::snapshot {

// What every channel record of one build is made from.
struct ChannelContext {
  std::string own_user_id;
  std::optional<std::string> current_voice_room;
  std::vector<std::string> call_participants;  // user ids of the own call's other participants
  // Listed in no room's call membership: the own user and, during a call, its other participants.
  std::set<std::string> left_out;
  std::shared_ptr<const rooms::CallMembershipTable> calls;  // of the voice rooms
};

// Where a server's layout puts one channel.
struct ChannelPlace {
  std::size_t category = 0;  // the place of its category in the list, from 1; 0: its kind's default group
  std::string order = "~";   // its child order text; "~" sorts after every one

  bool operator==(const ChannelPlace&) const = default;
};

// A server's layout from its own state: categories, and each channel's order text and category.
struct ServerLayout {
  std::vector<SpaceCategory> categories;
  std::unordered_map<std::string, ChannelPlace> places;  // by channel room id; none: the default place

  const ChannelPlace& place_of(const std::string& room_id) const;

  bool operator==(const ServerLayout&) const = default;
};

// Empty when the id does not parse or the store does not know the room.
ServerLayout read_server_layout(AccountSource& source, const std::string& server_id);

// (category position, voice, order text or "~", lower-cased name); views into the layout and the room.
using ChannelSortKey = std::tuple<std::uint64_t, bool, std::string_view, std::string_view>;
ChannelSortKey channel_sort_key(const ServerLayout& layout, const JoinedRoom& room);

// The channel's entry: kind, name, flags and its kind's keys, in its kind's default group.
ChannelEntry channel_entry(const ChannelContext& context, const JoinedRoom& room);

// Rooms by id, pointing into the list they were made of.
using RoomIndex = std::unordered_map<std::string_view, const JoinedRoom*>;
RoomIndex index_rooms(const JoinedRooms& rooms);

// The joined rooms the servers and channels are made of (no direct chat, no deleted room), in the store's
// order, and by id.
struct ListedRooms {
  JoinedRooms rooms;
  RoomIndex by_id;
};
// Shared with the builds that keep it.
std::shared_ptr<const ListedRooms> collect_listed_rooms(AccountSource& source, const std::string& gate_user);

// The server's channels: its non-space children among `rooms`, stably sorted by `channel_sort_key`.
std::vector<const JoinedRoom*> server_channels(const JoinedRoom& server, const RoomIndex& rooms,
                                               const ServerLayout& layout);
// Entries of sorted channels, each in the category it is assigned to.
std::vector<ChannelEntry> channels_with_categories(const std::vector<const JoinedRoom*>& channels,
                                                   const ChannelContext& context, const ServerLayout& layout);
// One entry per room, same order, no category step.
std::vector<ChannelEntry> collect_channel_records(const std::vector<const JoinedRoom*>& rooms,
                                                  const ChannelContext& context);

// Who is in the call of every listed voice room and of the direct and group chats, as their call-member
// state says at `now_ms`; kept in `kept` while no room's members change.
std::shared_ptr<const rooms::CallMembershipTable> read_call_members(
    AccountSource& source, const std::shared_ptr<const ListedRooms>& listed,
    const std::shared_ptr<const DmRooms>& dms, const std::shared_ptr<const std::vector<GroupRoom>>& groups,
    std::uint64_t now_ms, KeptCalls& kept);

}  // namespace brelk::snapshot
