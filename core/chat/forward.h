#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "core/chat/env.h"

namespace brelk::chat {

// HTML for a text that uses markdown, nullopt for plain text.
using RenderMarkdown = std::function<std::optional<std::string>(const std::string&)>;

// The content of a forwarded copy of the message `event` (a whole m.room.message event) of `room`: an
// attachment keeps its content less its relation, edit and earlier marker; any other message is rebuilt
// from `text` (else its body without the reply quote), an emote or notice keeping its kind. The copy
// mentions nobody and names its first author, the source room and event. Fails with "not a message" or
// "message deleted".
Result<nlohmann::json> forwarded_content(const nlohmann::json& event, const std::string& room,
                                         const std::string& event_id, const std::optional<std::string>& text,
                                         const RenderMarkdown& markdown);

// Fetches the message once and sends its copy to each target in turn; the first failure ends the call.
// An encrypted room's file is never forwarded into a room without encryption, whose server would get the
// file's key in clear.
rt::Task<Result<void>> forward_message(std::shared_ptr<matrix::Client> client,
                                       std::shared_ptr<RoomDirectory> rooms, RenderMarkdown markdown,
                                       std::string room, std::string event_id, std::vector<std::string> to,
                                       std::optional<std::string> text);

// `brelk_forward`: every target and the source room must parse before anything is fetched.
rt::Task<Result<void>> forward_command(EnvPtr env, std::string room, std::string event_id,
                                       std::vector<std::string> to, std::optional<std::string> text);

}  // namespace brelk::chat
