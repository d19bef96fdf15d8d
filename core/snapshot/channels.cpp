#include "core/snapshot/channels.h"

#include <algorithm>

#include "base/records/room_id.h"
#include "base/text/json_read.h"
#include "base/text/text.h"
#include "core/rooms/space_info.h"
#include "core/snapshot/json_helpers.h"
#include "core/snapshot/kept_assembly.h"

namespace brelk::snapshot {
namespace {

using nlohmann::json;

const SpaceCategory* assigned_category(const ServerLayout& layout, const std::string& room_id) {
  const std::size_t position = layout.place_of(room_id).category;
  return position == 0 ? nullptr : &layout.categories[position - 1];
}

}  // namespace

const ChannelPlace& ServerLayout::place_of(const std::string& room_id) const {
  static const ChannelPlace kDefault;
  auto found = places.find(room_id);
  return found == places.end() ? kDefault : found->second;
}

ServerLayout read_server_layout(AccountSource& source, const std::string& server_id) {
  ServerLayout layout;
  if (!records::RoomId::parse(server_id) || !source.room(server_id)) {
    return layout;
  }
  for (auto& [room, order] : rooms::load_space_info(source, server_id).child_orders) {
    layout.places[room].order = std::move(order);
  }
  auto categories = source.state_event(server_id, "org.zorv.brelk.categories", "");
  if (!categories) {
    return layout;
  }
  layout.categories = collect_space_categories(json_read::at(*categories, "content", "list"), kMaxCategories);
  for (const auto& [room, category] : json_read::object_at(*categories, "content", "of").items()) {
    auto id = json_read::as_string(category);
    if (!id) {
      continue;
    }
    // The first category of the id, as lists of a repeated id show it.
    auto kept = std::ranges::find(layout.categories, *id, &SpaceCategory::id);
    if (kept != layout.categories.end()) {
      layout.places[room].category = static_cast<std::size_t>(kept - layout.categories.begin()) + 1;
    }
  }
  return layout;
}

ChannelSortKey channel_sort_key(const ServerLayout& layout, const JoinedRoom& room) {
  const ChannelPlace& place = layout.place_of(room.id);
  return {place.category, room.kind == "voice", place.order, room.sort_name};
}

ChannelEntry channel_entry(const ChannelContext& context, const JoinedRoom& room) {
  ChannelEntry entry{.id = room.id, .name = room.name, .voice = room.kind == "voice"};
  if (room.channel) {
    entry.flags = room.channel->flags;
    entry.forum = room.channel->forum;
    entry.meta = room.channel->meta;
  }
  if (!entry.voice) {
    return entry;
  }
  rooms::VoiceRoomMembers members = context.calls->members(room.id, context.left_out);
  if (context.current_voice_room == room.id) {
    entry.in_call.push_back(context.own_user_id);
    entry.in_call.insert(entry.in_call.end(), context.call_participants.begin(),
                         context.call_participants.end());
  } else {
    entry.in_call = std::move(members.users);
  }
  entry.id.insert(0, "voice:");
  entry.muted = std::move(members.muted);
  entry.live = std::move(members.live);
  entry.cameras = std::move(members.camera);
  return entry;
}

RoomIndex index_rooms(const JoinedRooms& rooms) {
  RoomIndex by_id;
  by_id.reserve(rooms.size());
  for (const auto& room : rooms) {
    by_id.emplace(room->id, room.get());
  }
  return by_id;
}

namespace {

ListedRooms assemble_listed(const std::vector<std::string>&, const JoinedRooms& rooms) {
  ListedRooms listed;
  listed.rooms.reserve(rooms.size());
  for (const auto& room : rooms) {
    if (!room->hidden) {
      listed.rooms.push_back(room);
    }
  }
  listed.by_id = index_rooms(listed.rooms);
  return listed;
}

}  // namespace

std::shared_ptr<const ListedRooms> collect_listed_rooms(AccountSource& source, const std::string& gate_user) {
  return kept_assembly<&listed_room, &assemble_listed>(source, gate_user);
}

std::vector<const JoinedRoom*> server_channels(const JoinedRoom& server, const RoomIndex& by_id,
                                               const ServerLayout& layout) {
  std::vector<std::pair<ChannelSortKey, const JoinedRoom*>> keyed;
  for (const std::string& child : server.children) {
    auto found = by_id.find(child);
    if (found != by_id.end() && found->second->kind != "space") {
      keyed.emplace_back(channel_sort_key(layout, *found->second), found->second);
    }
  }
  std::ranges::stable_sort(keyed, [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<const JoinedRoom*> sorted;
  sorted.reserve(keyed.size());
  for (const auto& entry : keyed) {
    sorted.push_back(entry.second);
  }
  return sorted;
}

std::vector<ChannelEntry> channels_with_categories(const std::vector<const JoinedRoom*>& channels,
                                                   const ChannelContext& context,
                                                   const ServerLayout& layout) {
  std::vector<ChannelEntry> out;
  out.reserve(channels.size());
  for (const JoinedRoom* room : channels) {
    ChannelEntry& entry = out.emplace_back(channel_entry(context, *room));
    if (const SpaceCategory* category = assigned_category(layout, room->id)) {
      entry.category = *category;
    }
  }
  return out;
}

std::vector<ChannelEntry> collect_channel_records(const std::vector<const JoinedRoom*>& rooms,
                                                  const ChannelContext& context) {
  std::vector<ChannelEntry> out;
  out.reserve(rooms.size());
  for (const JoinedRoom* room : rooms) {
    out.push_back(channel_entry(context, *room));
  }
  return out;
}

// The chats' rooms first, then the voice rooms.
std::shared_ptr<const rooms::CallMembershipTable> read_call_members(
    AccountSource& source, const std::shared_ptr<const ListedRooms>& listed,
    const std::shared_ptr<const DmRooms>& dms, const std::shared_ptr<const std::vector<GroupRoom>>& groups,
    std::uint64_t now_ms, KeptCalls& kept) {
  const auto list = [&] {
    std::vector<const std::string*> call_rooms;
    call_rooms.reserve(dms->entries.size() + groups->size());
    for (const rooms::DmRoomEntry& entry : dms->entries) {
      call_rooms.push_back(&entry.room_id);
    }
    for (const GroupRoom& group : *groups) {
      call_rooms.push_back(&group.room_id);
    }
    for (const auto& room : listed->rooms) {
      if (room->kind == "voice" && records::RoomId::parse(room->id)) {
        call_rooms.push_back(&room->id);
      }
    }
    return call_rooms;
  };
  return kept.table(source, {.made_of = {listed, dms, groups}, .list = list}, now_ms);
}

}  // namespace brelk::snapshot
