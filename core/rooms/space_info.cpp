/*
 * Derives facts about spaces and channels from the local state: the space's description and links,
 * whether a room counts as deleted, and who is voice-muted. The first two go through kept_reading
 * with a private reader. Deletion markers and mutes are not taken at face value: the sender's
 * power level, looked up in the room's present levels, must reach a threshold, so the answer can
 * change when levels do, without a new marker or mute.
 */
#include "core/rooms/space_info.h"

#include <algorithm>

#include "base/text/json_read.h"

namespace brelk::rooms {

namespace {

using nlohmann::json;

constexpr std::int64_t kSpaceDeleteLevel = 100;
constexpr std::int64_t kModeratorLevel = 50;

SpaceInfo read_space_info(LocalState& state, const std::string& space_id) {
  SpaceInfo info;
  if (auto topic = state.state_event(space_id, "m.room.topic", "")) {
    info.topic = json_read::text_at(*topic, "content", "topic");
  }
  if (auto avatar = state.state_event(space_id, "m.room.avatar", "")) {
    if (auto url = json_read::string_at(*avatar, "content", "url"); url && !url->empty()) {
      info.avatar = std::move(*url);
    }
  }
  // Orders are taken without looking at `via`, so a removed link that still has an `order` appears
  // here too; presence in this map does not mean the child is linked.
  for (const rooms::StateEvent& stored : state.state_events(space_id, "m.space.child")) {
    const nlohmann::json& child = *stored;
    auto key = json_read::string_at(child, "state_key");
    auto order = json_read::string_at(child, "content", "order");
    if (key && order) {
      info.child_orders[*key] = *order;
    }
  }
  info.levels = load_room_levels(state, space_id);
  info.creators = room_creators(state, space_id);
  return info;
}

std::vector<std::string> read_space_child_ids(LocalState& state, const std::string& space_id) {
  std::vector<std::string> children;
  for (const rooms::StateEvent& stored : state.state_events(space_id, "m.space.child")) {
    const nlohmann::json& event = *stored;
    auto key = json_read::string_at(event, "state_key");
    // A link is removed by emptying its content, as state events stay in place; the empty `via` is
    // what tells it apart.
    if (key && !json_read::array_at(event, "content", "via").empty()) {
      children.push_back(std::move(*key));
    }
  }
  return children;
}

bool read_room_is_deleted(LocalState& state, const std::string& room_id) {
  auto marker = state.state_event(room_id, "org.zorv.brelk.deleted", "");
  // An emptied marker counts as none, which is how a deletion is taken back.
  if (!marker || json_read::object_at(*marker, "content").empty()) {
    return false;
  }
  const std::string sender = json_read::text_at(*marker, "sender");
  const RoomLevels levels = load_room_levels(state, room_id);
  // For a channel, a `state_default` of 0 asks for 0 and one of 100 asks for 50; a space asks for
  // 100 whatever its levels say.
  const std::int64_t needed = room_is_space(state, room_id)
                                  ? kSpaceDeleteLevel
                                  : std::min<std::int64_t>(levels.state_default, kModeratorLevel);
  return levels.user_level(sender) >= needed;
}

}  // namespace

SpaceInfo load_space_info(LocalState& state, const std::string& space_id) {
  return kept_reading<&read_space_info>(state, space_id);
}

std::vector<std::string> space_child_ids(LocalState& state, const std::string& space_id) {
  return kept_reading<&read_space_child_ids>(state, space_id);
}

bool room_is_deleted(LocalState& state, const std::string& room_id) {
  return kept_reading<&read_room_is_deleted>(state, room_id);
}

bool may_voice_mute(const RoomLevels& levels, const std::string& sender) {
  // The threshold is capped at 50: a kick level of 30 lets level 30 mute, while one of 80 still
  // lets level 50 do it.
  return levels.user_level(sender) >= std::min<std::int64_t>(levels.kick, kModeratorLevel);
}

void collect_voice_mutes(const StateEvents& events, const RoomLevels& levels, std::set<std::string>& out) {
  for (const StateEvent& stored : events) {
    const json& event = *stored;
    const auto key = json_read::string_at(event, "state_key");
    // The key is tested for presence before its prefix is read. An event with `muted` false is
    // skipped; it does not take out a user already in `out`.
    if (!json_read::is_true(event, "content", "muted") || !key || !key->starts_with("u:") ||
        !may_voice_mute(levels, json_read::text_at(event, "sender"))) {
      continue;
    }
    // Cuts the two-character prefix: "u:@ann:x" gives "@ann:x".
    out.insert(key->substr(2));
  }
}

std::set<std::string> voice_muted_users(LocalState& state, const std::string& room_id) {
  std::set<std::string> muted;
  const auto events = state.state_events(room_id, "org.zorv.brelk.voice_mute");
  // Levels are loaded only when there are mute events to judge.
  if (!events.empty()) {
    collect_voice_mutes(events, load_room_levels(state, room_id), muted);
  }
  return muted;
}

}  // namespace brelk::rooms
