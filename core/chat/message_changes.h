#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/error/error.h"
#include "core/chat/env.h"

namespace brelk::chat {

using MarkdownRenderer = std::function<std::optional<std::string>(const std::string&)>;

// Replaces the text of a sent message (an m.replace relation). Fails with "unknown room <id>", the event
// id parser's text, or the context "edit".
rt::Task<Result<void>> edit_message(std::shared_ptr<matrix::Client> client,
                                    std::shared_ptr<RoomDirectory> rooms, std::string room_id,
                                    std::string event_id, std::string text, MarkdownRenderer markdown);

// Redacts a sent message without a reason. Fails with "unknown room <id>", the event id parser's text, or
// the context "redact".
rt::Task<Result<void>> redact_message(std::shared_ptr<matrix::Client> client,
                                      std::shared_ptr<RoomDirectory> rooms, std::string room_id,
                                      std::string event_id);

// The commands: "not logged in", the room id parser's text, then the routines above. The UI learns the
// outcome through the sync.
rt::Task<Result<void>> brelk_edit(EnvPtr env, std::string room_id, std::string event_id, std::string text);
rt::Task<Result<void>> brelk_delete(EnvPtr env, std::string room_id, std::string event_id);

}  // namespace brelk::chat
