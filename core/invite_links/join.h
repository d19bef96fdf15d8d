#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "core/invite_links/link_service_calls.h"
#include "core/invite_links/payload.h"
#include "core/rooms/server_rooms.h"
#include "core/servers/server_base.h"

// Joining a server through an invite link: directly when the join rule lets the user in, else by knocking
// with the link's proof and keeping the space in the knock record, so the invitation that answers the
// knock is joined by itself.
namespace brelk::invite_links {

inline const std::string kKnocksType = "org.zorv.brelk.knocks";
inline constexpr std::uint64_t kKnockRecordLifeMs = 30ULL * 24 * 3600 * 1000;

// The knock record as the local store holds it; {"rooms": {}} when there is none or it does not parse.
nlohmann::json read_knocks(const matrix::Client& client);

// The record with `space_id` knocked on at `now_ms`: entries that are no non-negative integer or at least
// 30 days old are dropped; a record without a `rooms` object starts again.
nlohmann::json knocks_with(nlohmann::json knocks, const std::string& space_id, std::uint64_t now_ms);

// Adds the space to the knock record on the server; a failure is dropped.
rt::Task<void> record_knock(matrix::Client& client, std::string space_id, std::uint64_t now_ms);

// The reason a knock carries: {"k": key, "zorv_link": link id}, compact.
std::string knock_reason(const LinkPayload& payload);

// The server names to knock through: everything after the room id's first ":" (a port included), when
// it is a server name.
std::vector<std::string> knock_via(const std::string& room_id);

// The user is in the space once this succeeds, or has knocked on it. `link` in any accepted form. A space
// joined here has its channels joined by a task of `joined_rooms`.
rt::Task<Result<LinkPayload>> join_by_invite_link(servers::ServerEnv env, http::Sender& http,
                                                  std::string link, LinkSettings settings,
                                                  rooms::JoinedRoomTasks& joined_rooms);

}  // namespace brelk::invite_links
