#pragma once

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "core/servers/server_base.h"
#include "core/state/room_upkeep.h"
#include "core/state/session_hooks.h"

// The shape every community room must have, repaired once per session, and the watch for the user's
// call being taken over by another of the user's devices.
namespace brelk::voice {

inline constexpr std::chrono::seconds kVoiceElsewhereInterval{60};

// The joined rooms of one kind by their m.room.create type: servers (m.space) or voice channels.
std::vector<std::string> joined_spaces(const matrix::Client& client);
std::vector<std::string> joined_voice_channels(const matrix::Client& client);

// What a server's own repair writes, worked out from the local state alone. A server without an invite-link
// level gets the server's invite level for it, and, where the user may change the join rule, a rule that
// lets outsiders knock ("knock" and "public" stay; the other members of the rule's content, `allow` among
// them, are kept). Moderators may change the server's power levels (a time-out lowers a member): a level
// above 50 for m.room.power_levels becomes 50. Neither where the user may not change the levels.
struct ServerRepair {
  std::string space;
  std::optional<std::int64_t> link_level{};    // the invite level, for a server without an invite-link level
  std::optional<nlohmann::json> knock_rule{};  // the join rule to write with it
  bool raise_moderators = false;               // m.room.power_levels above the moderators' level
  std::vector<std::string> creators_dropped{};
};
ServerRepair plan_server_repair(rooms::LocalState& state, const std::string& space_id,
                                const std::string& own_user_id);
// What the repair wrote: the invite-link level, a changed moderators' level.
struct ServerRepaired {
  bool link_level = false;
  bool moderators = false;
};
// Both level edits in one fetch and one write of the levels, then the join rule.
rt::Task<Result<ServerRepaired>> repair_server(servers::ServerEnv env, ServerRepair repair);

// A room whose level for m.room.power_levels is above 50 and within the user's own, with the creators the
// creator rule drops from its levels' users.
struct RaisedRoom {
  std::string room;
  std::vector<std::string> creators_dropped;
};
// Of `rooms` in their order, those ensure_channels_mod_power fetches and writes, by their local state.
std::vector<RaisedRoom> rooms_to_raise_mod_power(rooms::LocalState& state,
                                                 const std::vector<std::string>& rooms,
                                                 const std::string& own_user_id);

// Moderators may change the power levels of a server's channels (a time-out lowers a member there): a
// level above 50 for m.room.power_levels becomes 50 where the user may. A channel that fails is logged and
// passed over. True when a room was written. The server's own levels are its repair's (repair_server).
rt::Task<Result<bool>> ensure_channels_mod_power(servers::ServerEnv env, std::string space_id);

// Both passes over the user's rooms: call membership in every voice channel, then the two server repairs,
// the servers' own levels of every server (a few servers at once) before those of any channel.
rt::Task<void> repair_community_rooms(servers::ServerEnv env);

// The session's upkeep task: the repair pass with a copy of the client (no state lock is held across its
// requests or rate-limit waits), then every 60 s the voice-elsewhere check of each voice channel, until no
// client is signed in.
class SessionUpkeep final : public state::RoomUpkeep {
 public:
  SessionUpkeep(rt::Clock& clock, state::VoiceLink& voice);
  rt::Task<void> run_session_upkeep(state::Brelk brelk) override;

 private:
  rt::Clock& clock_;
  state::VoiceLink& voice_;
};

}  // namespace brelk::voice
