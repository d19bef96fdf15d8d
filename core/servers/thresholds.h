#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "core/servers/server_base.h"

// The levels a server asks for each right, written into the space and every channel at once.
namespace brelk::servers {

// Permission key to level; unknown keys are ignored, values clamped to the key's range.
using Thresholds = std::map<std::string, std::int64_t>;

// Applies the thresholds to one room's power-level content.
void apply_thresholds(const Thresholds& thresholds, bool is_space, bool is_private, nlohmann::json& content);

rt::Task<Result<void>> set_space_thresholds(ServerEnv env, std::string space_id, Thresholds thresholds);

// "closed", "community", anything else counts as open.
rt::Task<Result<void>> set_server_mode(ServerEnv env, std::string space_id, std::string mode);

}  // namespace brelk::servers
