#pragma once

#include <string>

#include "base/error/error.h"
#include "core/chat/env.h"

namespace brelk::chat {

// `brelk_react`: toggles the user's reaction `key` on `target`. A reaction the room's list holds as the
// user's is redacted, otherwise one is sent; the list changes by the reaction's event id, then the UI is
// updated. While a toggle of the same room, target and key waits for the server, another one sends nothing.
// Fails with "not logged in", the room id parser's text, or the page's text of "unknown room <id>", the
// event id parser's text, "redact: ..." or "react: ...".
rt::Task<Result<void>> toggle_reaction(EnvPtr env, std::string room, std::string target, std::string key);

}  // namespace brelk::chat
