#pragma once

#include <functional>
#include <nlohmann/json.hpp>

#include "app/commands/dispatcher.h"
#include "core/account/session/account_context.h"

namespace brelk::app {

// The snapshot the page loads after a sign-in; fails with "not logged in" while nobody is signed in.
using BuildSnapshot = std::function<rt::Task<Result<nlohmann::json>>(state::Brelk)>;
// The least snapshot: who is signed in.
rt::Task<Result<nlohmann::json>> signed_in_snapshot(state::Brelk brelk);

struct AccountCommandDeps {
  account::AccountContext context;
  BuildSnapshot build_snapshot = signed_in_snapshot;
};

// The program's account context: the desktop keyring, HTTP on the runtime, the default homeserver.
AccountCommandDeps program_account_deps();

// Sign-in, restore, sign-out, registration, e-mail verification, password reset, the account's e-mail
// addresses, the snapshot command and the recovery-key file.
Result<void> bind_account_commands(commands::CommandTable& table, AccountCommandDeps deps);

}  // namespace brelk::app
