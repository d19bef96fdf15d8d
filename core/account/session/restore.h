#pragma once

#include <nlohmann/json.hpp>

#include "core/account/session/account_context.h"

namespace brelk::account {

// Signs back in from the saved session. Answers none when there is nothing to restore (or a client is
// signed in already, or the saved session was unreadable or had lost its store folder and has been
// forgotten), else the session-start record. Only a rejected token, a missing store folder or an
// unreadable record ends a saved session; a server or network failure keeps it for the next start and
// is the error. A token the homeserver refused (M_UNKNOWN_TOKEN) ends the saved session and is
// the error too, so that the user learns the session has ended.
rt::Task<Result<std::optional<records::SessionStart>>> restore_session(const AccountContext& context,
                                                                       state::Brelk brelk);

}  // namespace brelk::account
