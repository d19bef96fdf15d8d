#pragma once

#include <optional>
#include <string>

#include "base/error/error.h"
#include "core/chat/env.h"
#include "core/state/outbox_commands.h"

namespace brelk::chat {

// `brelk_send`: queues the text ("queued" while the connection is down, else "sending"), shows it, then
// starts its delivery; answers the local id.
rt::Task<Result<std::string>> send_message(EnvPtr env, state::SendRequest request);

// `brelk_retry_send`: the item goes out again with its counters cleared; "no such message".
rt::Task<Result<void>> retry_send(EnvPtr env, std::string id);

// `brelk_discard`: the item leaves the outbox (a running delivery is not stopped).
rt::Task<void> discard(EnvPtr env, std::string id);

// `brelk_mark_read`: the user's explicit read also ends the room's keep-unread state.
rt::Task<void> mark_read(EnvPtr env, std::string room);

// `brelk_take_open_room`: the room a notification click asked for, once.
rt::Task<std::optional<std::string>> take_pending_open_room(EnvPtr env);

}  // namespace brelk::chat
