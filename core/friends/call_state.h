#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/friends/friends_env.h"
#include "core/people/people_state.h"

// Calls between friends and in groups: the call state every member writes into the room, and this
// client's record of the one call it shows.
namespace brelk::friends {

inline constexpr std::uint64_t kCallLifetimeMs = 45'000;

// {action, call_id, lifetime, ts, video only for a video "ring"}.
nlohmann::json call_content(const std::string& action, const std::string& call_id, std::uint64_t ts_ms,
                            bool video);

// Writes the call state under the user's own key; where the room does not allow it, the same content goes
// into the timeline, and that send's outcome is the result.
rt::Task<Result<void>> post_call_state(const FriendsEnv& env, std::string room_id, std::string action,
                                       std::string call_id, bool video);

// The name shown for a user: the first non-blank display name of a joined room's member record, else the
// cached profile's name, else the local part.
std::string user_display_name(const FriendsEnv& env, const std::map<std::string, nlohmann::json>& profiles,
                              const std::string& user_id);

// A group's title for its calls: its name, else up to four other members' names joined by ", "; none for
// a room that is no group.
std::optional<std::string> call_group_title(const FriendsEnv& env,
                                            const std::map<std::string, nlohmann::json>& profiles,
                                            const std::string& room_id);

// Sends one call action of the user ("ring", "answer", "decline", "cancel") and keeps the record: a ring
// makes the outgoing call current, anything else closes the call id and clears the current call.
rt::Task<Result<void>> send_call_action(const FriendsEnv& env, people::PeopleShared& people,
                                        std::map<std::string, nlohmann::json> profiles, std::string room_id,
                                        std::string action, bool video);

}  // namespace brelk::friends
