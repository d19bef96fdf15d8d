#include "core/snapshot/channels.h"

#include <algorithm>

#include "base/records/room_id.h"
#include "base/text/json_read.h"
#include "base/text/text.h"
#include "core/rooms/space_info.h"
#include "core/snapshot/json_helpers.h"

namespace brelk::snapshot {
namespace {

using nlohmann::json;

const SpaceCategory* assigned_category(const ServerLayout& layout, const std::string& room_id,
                                       std::size_t* position = nullptr) {
  auto assigned = layout.category_of.find(room_id);
  if (assigned == layout.category_of.end()) {
    return nullptr;
  }
  for (std::size_t i = 0; i < layout.categories.size(); ++i) {
    if (layout.categories[i].id == assigned->second) {
      if (position != nullptr) {
        *position = i + 1;
      }
      return &layout.categories[i];
    }
  }
  return nullptr;
}

}  // namespace

ServerLayout read_server_layout(AccountSource& source, const std::string& server_id) {
  ServerLayout layout;
  if (!records::RoomId::parse(server_id) || !source.room(server_id)) {
    return layout;
  }
  layout.child_order = rooms::load_space_info(source, server_id).child_orders;
  auto categories = source.state_event(server_id, "org.zorv.brelk.categories", "");
  if (!categories) {
    return layout;
  }
  layout.categories = collect_space_categories(json_read::at(*categories, "content", "list"), kMaxCategories);
  for (const auto& [room, category] : json_read::object_at(*categories, "content", "of").items()) {
    auto id = json_read::as_string(category);
    if (id && std::ranges::any_of(layout.categories, [&](const SpaceCategory& c) { return c.id == *id; })) {
      layout.category_of[room] = *id;
    }
  }
  return layout;
}

ChannelSortKey channel_sort_key(const ServerLayout& layout, const JoinedRoom& room) {
  std::size_t position = 0;
  assigned_category(layout, room.id, &position);
  auto order = layout.child_order.find(room.id);
  return {position, room.kind == "voice",
          order == layout.child_order.end() ? std::string_view("~") : std::string_view(order->second),
          room.sort_name};
}

ChannelEntry channel_entry(const ChannelContext& context, const JoinedRoom& room) {
  ChannelEntry entry{.id = room.id, .name = room.name, .voice = room.kind == "voice"};
  const auto facts = channel_facts(*context.source, room);
  if (*facts) {
    entry.flags = (*facts)->flags;
    entry.forum = !entry.voice && (*facts)->forum;
  }
  if (!entry.voice) {
    return entry;
  }
  if (*facts) {
    entry.meta = (*facts)->meta;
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

}  // namespace brelk::snapshot
