/*
 * Answers small questions about people and direct-message rooms: who a user is, whether a room is
 * encrypted or holds the user's own notes, and which room stands for a partner. The state readers
 * take stored events through LocalState and treat an absent event as a plain negative answer. The
 * choice of a room per partner works on entries already gathered and reads no state.
 */
#include "core/rooms/people.h"

#include <string_view>
#include <tuple>
#include <unordered_map>

#include "base/text/json_read.h"

namespace brelk::rooms {

namespace {

using nlohmann::json;

// The relation numbers are not in order of precedence: a received request (3) outranks a sent one
// (2), and friends (1) outrank both.
int relation_rank(std::uint8_t relation) {
  switch (relation) {
    case 1:
      return 4;
    case 2:
      return 2;
    case 3:
      return 3;
    default:
      return 0;
  }
}

// Whether `candidate` should replace `kept`, by the first rule that tells them apart.
bool better(const DmRoomEntry& candidate, const DmRoomEntry& kept) {
  const auto ranks = [](const DmRoomEntry& entry) {
    const bool partner_in = entry.membership == "join" || entry.membership == "invite";
    // Tuples compare from left to right and false sorts before true, so a later field counts only
    // when the earlier ones tie.
    return std::tuple{relation_rank(entry.relation), entry.joined, partner_in, entry.time};
  };
  // Strictly greater, so on a full tie the entry seen first stays.
  return ranks(candidate) > ranks(kept);
}

}  // namespace

Result<records::RoomId> parse_room_arg(std::string_view text) {
  constexpr std::string_view kVoicePrefix = "voice:";
  while (text.starts_with(kVoicePrefix)) {
    text.remove_prefix(kVoicePrefix.size());
  }
  return records::RoomId::parse(text);
}

std::string cached_display_name(const std::map<std::string, json>& profiles, const std::string& user_id) {
  if (auto found = profiles.find(user_id); found != profiles.end()) {
    if (auto name = json_read::string_at(found->second, "name")) {
      return *name;
    }
  }
  // Reached also when the cached name is not a text. "@@two:x" gives "two"; without a colon find
  // returns npos and the whole rest is taken.
  std::string_view rest = user_id;
  while (rest.starts_with('@')) {
    rest.remove_prefix(1);
  }
  return std::string(rest.substr(0, rest.find(':')));
}

std::optional<FriendMarker> friend_marker(LocalState& state, const std::string& room_id,
                                          const std::string& state_key) {
  auto event = state.state_event(room_id, "org.zorv.brelk.friend", state_key);
  if (!event) {
    return std::nullopt;
  }
  // A missing or negative timestamp becomes 0 and does not discard the marker.
  return FriendMarker{json_read::is_true(*event, "content", "friend"),
                      json_read::nonneg_i64_at(*event, "origin_server_ts").value_or(0)};
}

bool room_encrypted(LocalState& state, const std::string& room_id) {
  const auto event = state.state_event(room_id, "m.room.encryption", "");
  return event && !json_read::text_at(event->value("content", nlohmann::json::object()), "algorithm").empty();
}

std::vector<const DmRoomEntry*> pick_dm_per_partner(const std::vector<const DmRoomEntry*>& entries) {
  std::vector<const DmRoomEntry*> picked;
  // Maps a partner to its index in `picked`. The keys are views into the entries' own strings, so
  // the entries must outlive this call.
  std::unordered_map<std::string_view, std::size_t> at;
  for (const DmRoomEntry* entry : entries) {
    auto [found, added] = at.try_emplace(entry->partner, picked.size());
    if (added) {
      picked.push_back(entry);
    } else if (better(*entry, *picked[found->second])) {
      // Replaced in place, so the partner keeps the position of its first entry.
      picked[found->second] = entry;
    }
  }
  return picked;
}

std::vector<DmRoomEntry> pick_dm_per_partner(const std::vector<DmRoomEntry>& entries) {
  std::vector<const DmRoomEntry*> all;
  all.reserve(entries.size());
  // Only addresses are gathered here; the entries that win are the only ones copied.
  for (const DmRoomEntry& entry : entries) {
    all.push_back(&entry);
  }
  std::vector<DmRoomEntry> picked;
  for (const DmRoomEntry* entry : pick_dm_per_partner(all)) {
    picked.push_back(*entry);
  }
  return picked;
}

bool is_notes_room(LocalState& state, const std::string& room_id, const std::string& me,
                   const std::vector<std::string>& present_members) {
  auto marker = state.state_event(room_id, "org.zorv.brelk.dm", "");
  if (!marker || !json_read::is_true(*marker, "content", "saved")) {
    return false;
  }
  auto create = state.state_event(room_id, "m.room.create", "");
  if (!create || json_read::text_at(*create, "sender") != me) {
    return false;
  }
  // Compares the whole list, so an empty one fails as surely as one with a second member.
  return present_members == std::vector<std::string>{me};
}

bool member_has_joined(LocalState& state, const std::vector<std::string>& rooms, const std::string& user_id) {
  for (const std::string& room : rooms) {
    if (auto member = state.state_event(room, "m.room.member", user_id);
        member && json_read::string_at(*member, "content", "membership") == "join") {
      return true;
    }
  }
  return false;
}

}  // namespace brelk::rooms
