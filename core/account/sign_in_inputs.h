#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/error/error.h"

namespace brelk::account {

// The homeserver URL for an address as typed: blank → the default; with "://" → as it is without
// trailing slashes; otherwise "https://" + the address without trailing slashes.
std::string normalize_homeserver_url(std::string_view typed, std::string_view default_url);

// The m.login.password identifier: an e-mail address (not starting with "@", an "@" whose last part has
// a ".") as m.id.thirdparty in lower case, anything else as m.id.user, trimmed.
nlohmann::json login_identifier(std::string_view user);

// 32 random bytes in unpadded standard base64 (43 characters): store passphrases and similar secrets.
Result<std::string> random_base64_token();

}  // namespace brelk::account
