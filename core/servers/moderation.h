#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/servers/server_base.h"

// Bans, kicks and unbans across a server: its channels first, the space last. A channel that refuses is
// passed over; only the space's refusal is the caller's failure.
namespace brelk::servers {

inline constexpr std::uint32_t kLongestPurgeHours = 168;

// An empty reason is sent as none.
rt::Task<Result<void>> ban_member(ServerEnv env, std::string space_id, std::string user_id,
                                  std::string reason);
rt::Task<Result<void>> kick_member(ServerEnv env, std::string space_id, std::string user_id,
                                   std::string reason);
rt::Task<Result<void>> unban_member(ServerEnv env, std::string space_id, std::string user_id);

// Redacts what the member posted into the server's channels within the window before now; answers how
// many of those were not reactions.
rt::Task<Result<std::uint64_t>> purge_member_messages(ServerEnv env, std::string space_id,
                                                      std::string user_id, std::chrono::milliseconds window);

}  // namespace brelk::servers
