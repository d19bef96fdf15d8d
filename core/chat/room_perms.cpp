/*
 * Works out whether the signed-in user may pin, redact and mention the whole room, from the room's
 * power levels. room_perms checks the login and the id, fetches the levels from the room store,
 * and hands them to perms_from_levels, which does the comparing without touching any session.
 * Missing data yields no rights instead of an error.
 */
#include "core/chat/room_perms.h"

#include <algorithm>

#include "base/text/json_read.h"
#include "core/chat/signed_in.h"
#include "core/rooms/levels.h"
#include "platform/matrix/client.h"

namespace brelk::chat {
namespace {

// Gives `fallback` when the container is not an object, the key is absent or the value cannot be
// read as an integer, so malformed content never throws here.
std::int64_t level_at(const json& object, const std::string& key, std::int64_t fallback) {
  if (!object.is_object()) {
    return fallback;
  }
  auto found = object.find(key);
  return found == object.end() ? fallback : rooms::json_int_or(*found, fallback);
}

}  // namespace

RoomPerms perms_from_levels(const json& content, const std::string& user_id,
                            const std::vector<std::string>& outranking_creators) {
  // Comes before any level is read, so a creator passes even without an entry under "users".
  if (std::ranges::find(outranking_creators, user_id) != outranking_creators.end()) {
    return {true, true, true};
  }
  const json& events = json_read::object_at(content, "events");
  // The user's own entry wins, then "users_default", then 0.
  const std::int64_t level =
      level_at(json_read::object_at(content, "users"), user_id, level_at(content, "users_default", 0));
  // Pinning is a state event and falls back to "state_default" or 50; a redaction is not, and
  // falls back to "events_default" or 0.
  const std::int64_t pin = level_at(events, "m.room.pinned_events", level_at(content, "state_default", 50));
  const std::int64_t redaction = level_at(events, "m.room.redaction", level_at(content, "events_default", 0));
  const std::int64_t redact = level_at(content, "redact", 50);
  const std::int64_t room = level_at(json_read::object_at(content, "notifications"), "room", 50);
  // Redacting needs both levels: a user at 40 with the event at 30 and "redact" at 45 fails.
  return {level >= pin, level >= redaction && level >= redact, level >= room};
}

rt::Task<Result<RoomPerms>> room_perms(EnvPtr env, std::string room) {
  auto session = co_await signed_in(env);
  if (!session) {
    co_return fail(session.error());
  }
  // Parsing comes before the lookup, so a malformed id is an error while a well-formed unknown one
  // gives all false.
  if (auto parsed = parsed_room_id(room); !parsed) {
    co_return fail(parsed.error());
  }
  if (!session->rooms || !session->rooms->knows_room(room)) {
    co_return RoomPerms{};
  }
  auto levels = session->rooms->state_event(room, "m.room.power_levels", "");
  if (!levels) {
    co_return RoomPerms{};
  }
  co_return perms_from_levels(json_read::object_at(*levels, "content"),
                              session->client->user_id().value_or(""),
                              session->rooms->outranking_creators(room));
}

}  // namespace brelk::chat
