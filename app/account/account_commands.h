#pragma once

#include <functional>
#include <nlohmann/json.hpp>

#include "app/commands/dispatcher.h"
#include "core/account/session/account_context.h"
#include "core/account/session/early_restore.h"
#include "core/state/app_state.h"

namespace brelk::app {

struct AccountCommandDeps {
  account::AccountContext context;
  // The restore begun as the program starts, whose answer the page's first restore takes.
  std::shared_ptr<account::EarlyRestore> early_restore = std::make_shared<account::EarlyRestore>();
};

// The program's account context: the desktop keyring, HTTP on the runtime, the default homeserver, the
// program's session start, the way a sign-out leaves a running call, and the router that follows the
// session's homeserver.
AccountCommandDeps program_account_deps(account::StartSession start_session, account::LeaveVoice leave_voice,
                                        state::RouterLink& router);

// Sign-in, restore, sign-out, registration, e-mail verification, password reset, the account's e-mail
// addresses and the recovery-key file.
Result<void> bind_account_commands(commands::CommandTable& table, state::Brelk brelk,
                                   AccountCommandDeps deps);

}  // namespace brelk::app
