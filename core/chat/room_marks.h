#pragma once

#include <optional>
#include <string>

#include "base/error/error.h"
#include "core/chat/env.h"

namespace brelk::chat {

// `brelk_set_archived`: sets (then drops a favourite tag the room carries) or removes the user's
// m.lowpriority tag, then publishes. Fails with "not logged in", the id parser's text, "unknown room <id>"
// or the client's error text.
rt::Task<Result<void>> set_archived(EnvPtr env, std::string room, bool on);

// `brelk_set_favourite`: the same for m.favourite (with its order), keeping the chosen order for the list
// of favourites: removed when unpinned, replaced when an order is given.
rt::Task<Result<void>> set_favourite(EnvPtr env, std::string room, bool on, std::optional<double> order);

// `brelk_clear_history`: stores the moment of the clear in the room's account data, then hides up to it.
rt::Task<Result<void>> clear_history(EnvPtr env, std::string room);

}  // namespace brelk::chat
