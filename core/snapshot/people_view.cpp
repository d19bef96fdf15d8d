/*
 * Turns the people module's facts into presence on the user entries and into JSON for the call.
 * Presence passes a gate, then a mapping to the page's words, then an activity filter that depends
 * on the mapped word. The voice steps edit a `voice` value built beforehand and do nothing when it
 * is not an object; the direct call step also copies the call's members into a channel.
 */
#include "core/snapshot/people_view.h"

#include <algorithm>

#include "base/text/json_read.h"

namespace brelk::snapshot {

using nlohmann::json;

// The status text counts only while online: "unavailable" with "dnd" still gives "idle". A
// presence not named here, such as "org.example.away", gives "offline".
std::string presence_text(const people::PresenceEntry& entry) {
  if (entry.presence == "online") {
    return entry.status_msg == "dnd" ? "dnd" : "online";
  }
  return entry.presence == "unavailable" ? "idle" : "offline";
}

namespace {

// The free text a user's presence carries (a game, a song) while they are about; "dnd" there only marks
// do-not-disturb, and an offline user's old text says nothing about now.
std::optional<std::string> presence_activity(const people::PresenceEntry& entry, std::string_view shown) {
  if (!entry.status_msg || entry.status_msg->empty() || *entry.status_msg == "dnd" ||
      (shown != "online" && shown != "idle")) {
    return std::nullopt;
  }
  return entry.status_msg;
}

}  // namespace

void apply_presence(UserTable& users, const PeopleFacts& facts, const std::string& own_user_id) {
  if (!facts.state.presence_known) {
    return;
  }
  const people::PresenceMap& presence = facts.presence.entries();
  for (auto& [user_id, user] : users) {
    auto entry = presence.find(user_id);
    if (entry == presence.end()) {
      if (user_id != own_user_id) {
        user.presence = "offline";
      }
      continue;
    }
    user.presence = presence_text(entry->second);
    // Rests on the word set just above, so an entry that went offline also clears an old activity.
    // `last_active` below differs: it is replaced only when the entry carries a time.
    user.activity = presence_activity(entry->second, *user.presence);
    if (entry->second.last_active) {
      user.last_active = *entry->second.last_active;
    }
  }
}

json call_view_json(const std::optional<people::CallRecord>& call, bool encrypted) {
  if (!call) {
    return nullptr;
  }
  return {{"roomId", call->room},
          {"peer", call->peer},
          {"incoming", call->incoming},
          {"since", call->since},
          {"group", call->group ? json(*call->group) : json(nullptr)},
          {"video", call->video},
          {"encrypted", encrypted}};
}

void apply_voice_mutes(json& voice, const std::set<std::string>& voice_mutes,
                       const std::optional<std::string>& server_muted_room, const std::string& voice_room,
                       const std::string& own_user_id) {
  // A null `voice` has to stay null: the write by key at the end would turn it into an object, as
  // if there were a call.
  if (!voice.is_object()) {
    return;
  }
  if (auto members = voice.find("members"); members != voice.end() && members->is_array()) {
    for (json& member : *members) {
      // `find` gives end() on a value that is not an object, so an odd member is passed over.
      auto user = member.find("userId");
      if (member.is_object() && user != member.end() && user->is_string() &&
          voice_mutes.contains(user->get<std::string>())) {
        member["serverMuted"] = true;
        member["muted"] = true;
        member["speaking"] = false;
      }
    }
  }
  // An empty `server_muted_room` equals no room, which leaves the answer to `voice_mutes`. The key
  // is written as true or false either way.
  voice["serverMuted"] = server_muted_room == voice_room || voice_mutes.contains(own_user_id);
}

std::string snapshot_display_name(const UserTable& users, const std::string& user_id) {
  if (auto user = users.find(user_id); user != users.end() && user->second.name) {
    return *user->second.name;
  }
  return rooms::cached_display_name({}, user_id);
}

void put_chat_call_channel(Snapshot& snapshot, const std::string& room_id, std::string name) {
  ChannelEntry entry{.id = "voice:" + room_id, .name = std::move(name), .voice = true, .listed = false};
  const json& voice = snapshot.record["voice"];
  if (auto members = voice.find("members"); members != voice.end() && members->is_array()) {
    for (const json& member : *members) {
      if (auto user = json_read::string_at(member, "userId")) {
        entry.in_call.push_back(std::move(*user));
      }
    }
  }
  // Replaces the whole list, so a channel left from an earlier call does not stay beside this one.
  snapshot.channels["dm"] = {std::move(entry)};
}

void apply_dm_call(Snapshot& snapshot, const UserTable& users,
                   const std::vector<rooms::DmRoomEntry>& dm_records, const std::string& voice_room) {
  json& record = snapshot.record;
  // The first record of the room wins when several partners share it.
  auto entry = std::ranges::find(dm_records, voice_room, &rooms::DmRoomEntry::room_id);
  json& voice = record["voice"];
  if (entry == dm_records.end() || !voice.is_object()) {
    return;
  }
  voice["serverId"] = "dm";
  voice["dm"] = entry->partner;
  put_chat_call_channel(snapshot, voice_room, snapshot_display_name(users, entry->partner));
}

}  // namespace brelk::snapshot
