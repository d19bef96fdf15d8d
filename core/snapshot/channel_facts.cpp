/*
 * Reads from the account's store what a channel entry shows of one room: its levels become the
 * flags, and its state events give the voice status and limit or the forum mark.
 * read_channel_facts turns away an unreadable room first, then reads the events of the kind asked
 * for and leaves the other kind's field at its default.
 */
#include "core/snapshot/channel_facts.h"

#include <algorithm>

#include "base/records/room_id.h"
#include "base/text/json_read.h"
#include "core/rooms/levels.h"
#include "core/rooms/space_assets.h"
#include "core/snapshot/json_helpers.h"

namespace brelk::snapshot {
namespace {

using nlohmann::json;

// Ids come from the store's own listing; one that does not parse (or a room that has left the store
// meanwhile) is skipped rather than failing the whole snapshot.
bool readable_room(AccountSource& source, const std::string& id) {
  // The parse comes first, so an id that is not a room id is never looked up.
  return records::RoomId::parse(id).has_value() && source.room(id).has_value();
}

// A copy: the event is a temporary of the caller's.
json content_member(const rooms::StateEvent& event, const char* key) {
  return event ? json_read::at(*event, "content", key) : json();
}

VoiceMeta read_voice_meta(AccountSource& source, const std::string& room_id) {
  VoiceMeta meta;
  if (auto status = json_read::as_string(content_member(
          rooms::voice_meta_state_json(source, room_id, "org.zorv.brelk.voice_status"), "status"))) {
    meta.status = std::move(*status);
  }
  const json limit =
      content_member(rooms::voice_meta_state_json(source, room_id, "org.zorv.brelk.voice_limit"), "limit");
  // A limit of 150 becomes 99, and one that is absent or does not read as a number becomes 0.
  meta.limit = std::min<std::uint64_t>(json_read::as_u64(limit).value_or(0), 99);
  return meta;
}

}  // namespace

std::optional<ChannelFacts> read_channel_facts(AccountSource& source, const std::string& room_id,
                                               bool voice) {
  if (!readable_room(source, room_id)) {
    return std::nullopt;
  }
  const rooms::RoomLevels levels = rooms::load_room_levels(source, room_id);
  const auto min_level = rooms::channel_min_level(source, room_id);
  const std::int64_t own = levels.user_level(source.own_user_id());
  // With a message level of 50, `read_only` is true whoever the user is, while `can_send` is true
  // for an own level of 50 and false for 0. `is_private` follows from a minimum level being set,
  // whatever its value.
  ChannelFacts facts{.flags = {.is_private = min_level.has_value(),
                               .read_only = levels.message > 0,
                               .can_send = own >= levels.message,
                               .min_level = min_level.value_or(0)},
                     .forum = false,
                     .meta = {}};
  if (voice) {
    facts.meta = read_voice_meta(source, room_id);
  } else {
    facts.forum =
        json_read::as_bool(content_member(source.state_event(room_id, "org.zorv.brelk.forum", ""), "on"))
            .value_or(false);
  }
  return facts;
}

}  // namespace brelk::snapshot
