/*
 * Builds the server side of a snapshot: an entry and a channel list for each joined space, then a
 * pseudo server for the rooms that none of those lists hold. build_servers drives one walk over
 * the kept servers and hands it callbacks; the helpers before it compute what the walk asks for,
 * from child rooms to the finished entry. Parts are gathered while the spaces are walked, because
 * the leftover rooms can be told only once the lists of all spaces are known. The room of the own
 * call is looked for on the way, to name the server that holds it.
 */
#include "core/snapshot/servers.h"

#include <algorithm>
#include <unordered_set>

#include "base/records/community.h"
#include "base/text/text.h"
#include "core/snapshot/user_stub.h"

namespace brelk::snapshot {
namespace {

using nlohmann::json;

// Whether the part's list holds the room.
bool lists_room(const ServerPart& part, const std::string& room_id) {
  return std::ranges::any_of(part.channels, [&](const JoinedRoom* room) { return room->id == room_id; });
}

// The rooms of no server's list, in their order.
std::vector<const JoinedRoom*> unlisted_rooms(const JoinedRooms& rooms,
                                              const std::vector<const ServerPart*>& parts) {
  // Rooms are matched by address, not by id, so the parts' channels must point at the same room
  // records as `rooms`. A room in two servers' lists is simply inserted once.
  std::unordered_set<const JoinedRoom*> listed;
  listed.reserve(rooms.size());
  for (const ServerPart* part : parts) {
    listed.insert(part->channels.begin(), part->channels.end());
  }
  std::vector<const JoinedRoom*> others;
  for (const auto& room : rooms) {
    if (room->kind != "space" && !listed.contains(room.get())) {
      others.push_back(room.get());
    }
  }
  return others;
}

// Holds only what follows from the space's own record and its layout. The result is immutable and
// shared, so a field that belongs to a single build goes into ServerEntry::own instead.
std::shared_ptr<const KeptFields> server_entry(const JoinedRoom& server, const ServerLayout& layout) {
  json categories = json::array();
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& category : layout.categories) {
    pairs.emplace_back(category.id, category.name);
  }
  records::id_name_objects(categories, pairs);
  return std::make_shared<const KeptFields>(json{{"id", server.id},
                                                 {"name", server.name},
                                                 {"short", short_label(server.name)},
                                                 {"hue", text_hue(server.id)},
                                                 {"members", server.member_count},
                                                 {"online", server.member_count},
                                                 {"memberIds", server.members},
                                                 {"categories", std::move(categories)}});
}

// The rooms the server's children name, null for one that is no channel of the build: what its channel list
// is made of besides its layout.
std::vector<const JoinedRoom*> child_rooms(const JoinedRoom& server, const RoomIndex& by_id) {
  std::vector<const JoinedRoom*> children;
  children.reserve(server.children.size());
  for (const std::string& child : server.children) {
    auto found = by_id.find(child);
    // A child that is unknown or itself a space still takes a slot. Once it is joined as a
    // channel, its slot turns from null to a room, so the list differs from the earlier one.
    children.push_back(found != by_id.end() && found->second->kind != "space" ? found->second : nullptr);
  }
  return children;
}

// The part's entries with the voice channels' calls as they are now.
ChannelList entries_now(const ServerPart& part, const ChannelContext& context) {
  // With no voice channel nothing can have changed, and the kept list goes out as it is.
  if (std::ranges::none_of(part.entries, &ChannelEntry::voice)) {
    return part.entries;
  }
  std::vector<ChannelEntry> entries = part.entries.entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].voice) {
      // entries[i] must describe channels[i]: the two lists are matched by position alone. The
      // category was set from the layout and channel_entry is not given that, so it is carried
      // over from the old entry.
      ChannelEntry now = channel_entry(context, *part.channels[i]);
      now.category = std::move(entries[i].category);
      entries[i] = std::move(now);
    }
  }
  return entries;
}

}  // namespace

std::string short_label(std::string_view name) {
  std::string initials;
  auto words = text::split_white_space(name);
  // "Zorv Demo" gives "ZD", "one two three" gives "OT" and a single word gives one character. A
  // blank name has no words and falls through to "?".
  for (std::size_t i = 0; i < words.size() && i < 2; ++i) {
    initials += text::first_scalars(words[i], 1);
  }
  return initials.empty() ? "?" : text::to_upper(initials);
}

ServerPass build_servers(AccountSource& source, const std::shared_ptr<const ListedRooms>& listed_rooms,
                         const ChannelContext& context, KeptServers& kept) {
  const JoinedRooms& rooms = listed_rooms->rooms;
  ServerPass pass;
  KeptServers::Walk walk(kept, listed_rooms, context, source.build_writes());
  const std::vector<const JoinedRoom*>& spaces = walk.spaces([&] {
    std::vector<const JoinedRoom*> sorted;
    for (const auto& room : rooms) {
      if (room->kind == "space") {
        sorted.push_back(room.get());
      }
    }
    // Equal creation times are settled by id, so the order does not depend on the order of
    // `rooms`.
    std::ranges::stable_sort(sorted, [](const JoinedRoom* a, const JoinedRoom* b) {
      return std::tie(a->created, a->id) < std::tie(b->created, b->id);
    });
    return sorted;
  });
  const RoomIndex& by_id = listed_rooms->by_id;
  std::vector<const ServerPart*> parts;
  parts.reserve(spaces.size());
  // One more than the spaces, for the pseudo server.
  pass.servers.reserve(spaces.size() + 1);
  for (const JoinedRoom* server : spaces) {
    // The callbacks give, in this order: the layout as it is read now, the rooms the children
    // name, a part built from scratch, and a kept part's entries with the calls read anew.
    const ServerPart& part = walk.part(
        *server, [&] { return rooms::kept_shared<&read_server_layout>(source, server->id); },
        [&] { return child_rooms(*server, by_id); },
        [&](const ServerLayout& layout) {
          auto channels = server_channels(*server, by_id, layout);
          auto entries = channels_with_categories(channels, context, layout);
          // The entries are made from `channels` before it is moved into the part.
          return ServerPart{std::move(channels), std::move(entries), server_entry(*server, layout)};
        },
        [&](const ServerPart& kept_part) { return entries_now(kept_part, context); });
    // The address is used again after the loop, so a part must stay in place while later spaces
    // are walked.
    parts.push_back(&part);
    // If several servers list the room, the last one in creation order is named.
    if (context.current_voice_room && lists_room(part, *context.current_voice_room)) {
      pass.voice_server_id = server->id;
    }
    pass.channels[server->id] = part.entries;
    // The id stays in `own` too: the later steps find their server by it.
    ServerEntry& entry = pass.servers.emplace_back(ServerEntry{.listed = part.listed});
    entry.own.emplace("id", server->id);
  }

  const KeptServers::Walk::Others& others = walk.others([&] { return unlisted_rooms(rooms, parts); },
                                                        [&](const std::vector<const JoinedRoom*>& unlisted) {
                                                          return collect_channel_records(unlisted, context);
                                                        });
  // Without leftover rooms neither the entry nor the channel list "other" exists.
  if (others.rooms.empty()) {
    return pass;
  }
  // An empty current_voice_room equals no id. The rooms here are in no server's list, so "other"
  // does not replace a server found in the loop.
  if (std::ranges::any_of(others.rooms,
                          [&](const JoinedRoom* room) { return context.current_voice_room == room->id; })) {
    pass.voice_server_id = "other";
  }
  pass.channels["other"] = others.entries;
  pass.servers.push_back({.own = {{"id", "other"},
                                  {"name", json::array({"Другие комнаты", "Other rooms"})},
                                  {"short", "#"},
                                  {"hue", 228},
                                  {"members", 0},
                                  {"online", 0}}});
  return pass;
}

}  // namespace brelk::snapshot
