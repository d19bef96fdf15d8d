#pragma once

#include "core/account/session/account_context.h"

namespace brelk::account {

// Signs out on this device: the saved session is forgotten first, the state is reset (tray and
// preferences kept), a call is left, the homeserver session ended and the saved account's stores
// removed. The local part always completes; a failed homeserver logout is the error ("logout: …").
rt::Task<Result<void>> sign_out(const AccountContext& context, state::Brelk brelk);

}  // namespace brelk::account
