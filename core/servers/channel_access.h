#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/servers/server_base.h"

// A channel's access: private with a minimum server level, read-only, and the member pass that brings
// its membership in line; forum mode.
namespace brelk::servers {

struct AccessChange {
  std::string space_id{};
  std::string channel_id{};
  std::optional<bool> is_private{};
  std::optional<bool> read_only{};
  std::optional<std::int64_t> min_level{};
};

// The minimum level a private channel stores: the requested one clamped to 1..100, 50 when none.
std::int64_t stored_min_level(std::optional<std::int64_t> requested);

// A voice channel is never made read-only: members must still send their call's media key.
rt::Task<Result<void>> set_channel_access(ServerEnv env, AccessChange change);

rt::Task<Result<void>> set_channel_forum(ServerEnv env, std::string channel_id, bool on);

}  // namespace brelk::servers
