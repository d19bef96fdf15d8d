#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "base/records/account.h"
#include "core/chat/env.h"

namespace brelk::chat {

using records::RoomPerms;

// The user's rights under an m.room.power_levels content; a creator listed in `outranking_creators` passes
// every test.
RoomPerms perms_from_levels(const nlohmann::json& content, const std::string& user_id,
                            const std::vector<std::string>& outranking_creators);

// `brelk_room_perms`: all false for a room the stores do not know or without readable power levels. Fails
// with "not logged in" or the id parser's text.
rt::Task<Result<RoomPerms>> room_perms(EnvPtr env, std::string room);

}  // namespace brelk::chat
