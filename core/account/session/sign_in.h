#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "core/account/session/account_context.h"

namespace brelk::account {

struct SignInRequest {
  std::string homeserver;  // as typed
  std::string user;        // as typed: user name, full Matrix ID or e-mail address
  std::string password;    // used exactly as typed
  bool remember = true;
};

// Signs in with a password on a new device and starts the session. The account folder is emptied only
// once the homeserver has accepted the password, so a typo never costs the previous device's keys.
// Errors are the page's texts ("login: …", "clean store …", …).
rt::Task<Result<records::SessionStart>> log_in(const AccountContext& context, state::Brelk brelk,
                                               std::string homeserver_url, std::string user,
                                               std::string password, std::string store_pass);

// The sign-in command: the saved session is kept (remember) or forgotten as soon as the homeserver has
// accepted the password, then the session starts.
rt::Task<Result<records::SessionStart>> sign_in(const AccountContext& context, state::Brelk brelk,
                                                SignInRequest request);

}  // namespace brelk::account
