#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/people/people_state.h"
#include "core/rooms/people.h"
#include "core/snapshot/snapshot_record.h"

// The people part of the snapshot that rests on the people module's state: presence, the direct call and
// the voice moderation marks.
namespace brelk::snapshot {

// Copied from the people module before the application state is locked; the presence entries are the
// table's shared copy.
struct PeopleFacts {
  people::PeopleState state;
  people::PresenceCopy presence;
};

// "online", "idle", "dnd" or "offline" as the page shows an entry.
std::string presence_text(const people::PresenceEntry& entry);

// Sets `presence` (and `lastActive` when known) of every user; only once the homeserver is known to report
// presence. A user without an entry shows "offline", except the own user, who is left alone.
void apply_presence(UserTable& users, const PeopleFacts& facts, const std::string& own_user_id);

// The ringing or running direct call, or null.
nlohmann::json call_view_json(const std::optional<people::CallRecord>& call, bool encrypted);

// Marks the members of the own voice room whom a moderator muted (`voice_mutes`), and sets `serverMuted`
// of `voice` for the own user.
void apply_voice_mutes(nlohmann::json& voice, const std::set<std::string>& voice_mutes,
                       const std::optional<std::string>& server_muted_room, const std::string& voice_room,
                       const std::string& own_user_id);

// The user's `name` in `users` when it is a text, else the id's local part.
std::string snapshot_display_name(const UserTable& users, const std::string& user_id);

// The one channel under `channels.dm` that stands for a call in a direct or group chat: its `voice` lists
// the `userId` of each member of the record's `voice`.
void put_chat_call_channel(Snapshot& snapshot, const std::string& room_id, std::string name);

// A call in a direct chat: `voice` shows it under the pseudo server "dm" with the partner, and
// `channels.dm` holds its one channel.
void apply_dm_call(Snapshot& snapshot, const UserTable& users,
                   const std::vector<rooms::DmRoomEntry>& dm_records, const std::string& voice_room);

}  // namespace brelk::snapshot
