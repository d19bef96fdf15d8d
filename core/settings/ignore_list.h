#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "base/runtime/executor.h"
#include "platform/matrix/client.h"

namespace brelk::settings {

// A name the user typed as a user id: blanks around and leading "@"s dropped, the own server added when
// no server is named; the server must know the user. Errors: "bad user id", "no such user".
rt::Task<Result<std::string>> resolve_user_id(matrix::Client& client, std::string typed);

// The account's `m.ignored_user_list` content: from the server, else the copy synced before.
rt::Task<Result<nlohmann::json>> read_ignored_users(matrix::Client& client);

// The ignored user ids, in the list's order.
rt::Task<Result<std::vector<std::string>>> ignored_users(matrix::Client& client);

// Blocks the user a typed name resolves to; answers the user id.
rt::Task<Result<std::string>> ignore_user(matrix::Client& client, std::string who);
// Unblocks a user given by full id; writes only when the user was on the list.
rt::Task<Result<void>> unignore_user(matrix::Client& client, std::string user_id);

}  // namespace brelk::settings
