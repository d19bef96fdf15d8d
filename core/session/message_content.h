#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/records/attachment.h"
#include "core/state/client_event.h"

// How the session reads the content of a room message for the UI. Readers never fail on the shape of
// the JSON: a missing or wrongly typed member counts as absent.
namespace brelk::session {

// "m.mentions" "user_ids": the strings, in order, at most 500.
std::vector<std::string> json_get_mentions(const nlohmann::json& content);
// "org.zorv.poll" when its "q" is a string and its "a" an array of two or more answers.
std::optional<nlohmann::json> json_get_poll(const nlohmann::json& content);
// The thread root: "m.relates_to" "event_id" when "rel_type" is "m.thread".
std::optional<std::string> json_get_relates_to(const nlohmann::json& content);
// The message a reply answers: "m.in_reply_to" "event_id" of a plain reply, and of a thread message that
// answers someone in the thread; a thread message whose "m.in_reply_to" only falls back for clients
// without threads ("is_falling_back" true) and any other relation answer nothing.
std::optional<std::string> reply_target_of(const nlohmann::json& content);
// "org.zorv.forwarded" "sender" when it is a user id.
std::optional<std::string> read_forwarded_info(const nlohmann::json& content);
// The body without its leading quoted reply-fallback lines ("> ...") and the blank line after them.
std::string strip_reply_fallback(std::string_view body);
// The media details the UI shows beside an attachment (playing time, voice and its waveform, video note,
// album, sticker, picture size, place); null when none applies.
nlohmann::json message_content_json(const nlohmann::json& content);
// The attachment of a file message (m.image, m.video, m.audio, m.file): its kind by the message type, the
// MIME type "application/octet-stream" when none is given, its extra the media details.
std::optional<records::FileMeta> attachment_of(const nlohmann::json& content);

// What a message shows: the body of a text or notice, "* " and the body of an emote, the caption of a file
// (its body when that differs from its file name) with the file, or the bracketed type of any other message.
// Content without a message type shows its body, as history does.
struct MessageDescription {
  std::string text{};
  std::optional<records::FileMeta> file{};
};
MessageDescription describe_message_content(const nlohmann::json& content);

// A room message event of a timeline as a client event: `MessageEdited` for an edit ("m.replace"),
// else `Message`; nothing when it is not a room message.
std::optional<state::ClientEvent> timeline_event_to_message(const std::string& room,
                                                            const nlohmann::json& event, bool encrypted);

}  // namespace brelk::session
