/*
 * Reads one page of the public room directory into records, asking the caller's joined function
 * about each room that has an id.
 */
#include "core/rooms/directory.h"

#include "base/text/json_read.h"

namespace brelk::rooms {

std::vector<records::DirectoryEntry> public_room_list(const nlohmann::json& page,
                                                      const std::function<bool(const std::string&)>& joined) {
  std::vector<records::DirectoryEntry> entries;
  const nlohmann::json& chunk = json_read::at(page, "chunk");
  // A page without a usable chunk gives an empty list, not an error.
  if (!chunk.is_array()) {
    return entries;
  }
  for (const nlohmann::json& room : chunk) {
    const std::string room_id = json_read::text_at(room, "room_id");
    // Without an id there is nothing to ask joined about, so the room is dropped before the call.
    if (room_id.empty()) {
      continue;
    }
    // Missing details do not drop a room: the member count falls back to 0, and the avatar stays
    // an optional value.
    entries.push_back(
        records::DirectoryEntry{.room_id = room_id,
                                .name = json_read::text_at(room, "name"),
                                .topic = json_read::text_at(room, "topic"),
                                .members = json_read::u64_at(room, "num_joined_members").value_or(0),
                                .avatar = json_read::string_at(room, "avatar_url"),
                                .joined = joined(room_id)});
  }
  return entries;
}

}  // namespace brelk::rooms
