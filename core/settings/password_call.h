#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/runtime/executor.h"
#include "platform/matrix/client.h"

namespace brelk::settings {

// The user's words for a refused password: wrong, too weak or rate-limited; any other text unchanged.
std::string password_error_text(std::string_view text);

// The error text of a password-confirmed call whose authenticated retry failed: `uia_answer` is the
// server's interactive-authentication answer to the retry, when the failure was one.
std::string password_call_error(const std::optional<nlohmann::json>& uia_answer, std::string_view failure);

// Sends `request` as it is; when the server asks for interactive authentication, sends it once more with
// the password (`m.login.password` for the signed-in user, in the server's session). The password goes
// only into that second request. Errors carry the user's text only.
rt::Task<Result<void>> call_with_password(matrix::Client& client, matrix::ApiRequest request,
                                          std::string password);

}  // namespace brelk::settings
