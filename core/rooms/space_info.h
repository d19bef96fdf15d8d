#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "core/rooms/levels.h"
#include "core/rooms/local_state.h"

// What the server list and the channel order need of a server in one read of the local store, the
// deletion marker, and the members moderators muted in a voice channel. None of them fails.
namespace brelk::rooms {

struct SpaceInfo {
  std::string topic{};                              // "" when none
  std::optional<std::string> avatar{};              // none when absent or empty
  std::map<std::string, std::string> child_orders;  // child room id -> stored `order` text
  RoomLevels levels{};
  std::vector<std::string> creators{};
};

SpaceInfo load_space_info(LocalState& state, const std::string& space_id);

// Child ids whose m.space.child carries a non-empty `via` (the removed links left out), in the store's
// order.
std::vector<std::string> space_child_ids(LocalState& state, const std::string& space_id);

// The room carries a deletion marker (a non-empty object) from a sender strong enough: level 100 in a
// space, the smaller of `state_default` and 50 in a channel.
bool room_is_deleted(LocalState& state, const std::string& room_id);

// Adds the users muted by voice-mute events (state key "u:" + user, `muted` true) whose sender's level
// reaches the smaller of the kick level and 50.
void collect_voice_mutes(const StateEvents& events, const RoomLevels& levels, std::set<std::string>& out);
// The voice-mute sender rule alone.
bool may_voice_mute(const RoomLevels& levels, const std::string& sender);
// The members muted in a voice channel by moderators.
std::set<std::string> voice_muted_users(LocalState& state, const std::string& room_id);

}  // namespace brelk::rooms
