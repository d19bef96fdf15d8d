#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/rooms/community_records.h"
#include "core/servers/server_base.h"

// A server's name, topic, channel order and categories.
namespace brelk::servers {

inline constexpr int kReadBackPasses = 30;
inline constexpr std::chrono::milliseconds kReadBackStep{200};

// Name (trimmed; blank skipped) then topic (trimmed; empty clears).
rt::Task<Result<void>> update_space_profile(ServerEnv env, std::string space_id,
                                            std::optional<std::string> name,
                                            std::optional<std::string> topic);

// Rewrites the order texts of the children outside the longest run already in the wanted order, then
// waits (bounded) until the local store shows them. `wanted` holds room ids.
rt::Task<Result<void>> set_channel_order(ServerEnv env, std::string space_id,
                                         std::vector<std::string> wanted);

// The categories content: named categories (trimmed, cut to 40 characters), and the channel map entries
// that name one of them.
nlohmann::json categories_content(const std::vector<rooms::CategoryRecord>& categories,
                                  const std::map<std::string, std::string>& of);

// Writes the categories, then waits (bounded) until the local store shows them.
rt::Task<Result<void>> set_space_categories(ServerEnv env, std::string space_id,
                                            std::vector<rooms::CategoryRecord> categories,
                                            std::map<std::string, std::string> of);

}  // namespace brelk::servers
