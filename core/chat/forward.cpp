/*
 * Forwards a room message by sending a copy of its content to other rooms. forward_command checks
 * the session and the ids, then hands over to forward_message, which fetches the event, has
 * forwarded_content build one copy and sends that copy to the targets in order. Media is not
 * uploaded again: the copy refers to the same upload. Everything that can be refused early is
 * checked before the first send, because messages already sent are not taken back when a later
 * target fails.
 */
#include "core/chat/forward.h"

#include <array>

#include "base/error/coded.h"
#include "base/records/event_id.h"
#include "base/text/json_read.h"
#include "core/chat/fetch_event.h"
#include "core/chat/message_send.h"
#include "core/chat/signed_in.h"
#include "core/session/message_content.h"
#include "platform/matrix/encryption.h"

namespace brelk::chat {
namespace {

// Types whose content is copied whole, so that the address, info and any keys survive; other types
// are rebuilt from their text.
constexpr std::array<std::string_view, 4> kMediaTypes = {"m.image", "m.video", "m.audio", "m.file"};
constexpr const char* kForwardedKey = "org.zorv.forwarded";

bool is_media(const std::string& msgtype) {
  return std::ranges::find(kMediaTypes, msgtype) != kMediaTypes.end();
}

// Whether the room encrypts its messages: as the device's encryption knows it, else by its stored state.
rt::Task<Result<bool>> encrypts(const std::shared_ptr<matrix::Client>& client, RoomDirectory& rooms,
                                const std::string& room) {
  if (auto encryption = matrix::device_encryption(client)) {
    co_return co_await encryption->room_is_encrypted(room);
  }
  // No stored state counts as unencrypted here.
  co_return rooms.state_event(room, "m.room.encryption", "").has_value();
}

}  // namespace

// `text` replaces the body of a text message only; for media it is ignored.
Result<json> forwarded_content(const json& event, const std::string& room, const std::string& event_id,
                               const std::optional<std::string>& text, const RenderMarkdown& markdown) {
  if (json_read::text_at(event, "type") != "m.room.message") {
    return fail("not a message");
  }
  const json& source = json_read::object_at(event, "content");
  // A redacted event keeps its type but loses its content, which is how a deletion is recognised.
  if (source.empty()) {
    return fail("message deleted");
  }
  const std::string msgtype = json_read::string_at(source, "msgtype").value_or("m.text");
  json copy;
  if (is_media(msgtype)) {
    copy = source;
    // A reply or thread relation names an event of the source room and would point nowhere in the
    // target.
    copy.erase("m.relates_to");
    copy.erase("m.new_content");
    copy.erase(kForwardedKey);
  } else {
    TextMessage message;
    // The quoted reply fallback is stripped only from the original body; a given text is used as
    // it is.
    message.text = text ? *text : session::strip_reply_fallback(json_read::text_at(source, "body"));
    message.html = markdown ? markdown(message.text) : std::nullopt;
    copy = text_message_content(message);
    if (msgtype == "m.emote" || msgtype == "m.notice") {
      copy["msgtype"] = msgtype;
    }
  }
  // An empty object tells clients that the copy mentions nobody, so people named in the text are
  // not notified again.
  copy["m.mentions"] = json::object();
  // The sender is carried over from an earlier forward: if Bob forwards Alice's message and Carol
  // forwards Bob's, it still names Alice. The room and event id are those of the latest source. It
  // reads `source`, as the mark is already erased from a media copy.
  copy[kForwardedKey] = {
      {"sender", session::read_forwarded_info(source).value_or(json_read::text_at(event, "sender"))},
      {"room", room},
      {"event_id", event_id}};
  return copy;
}

rt::Task<Result<void>> forward_message(std::shared_ptr<matrix::Client> client,
                                       std::shared_ptr<RoomDirectory> rooms, RenderMarkdown markdown,
                                       std::string room, std::string event_id, std::vector<std::string> to,
                                       std::optional<std::string> text) {
  if (auto known = known_room(rooms, room); !known) {
    co_return fail(known.error());
  }
  if (auto parsed = records::EventId::parse(event_id); !parsed) {
    co_return fail(parsed.error());
  }
  auto event = co_await fetch_room_event(client, room, event_id);
  if (!event) {
    co_return fail(std::move(event.error()).context("event"));
  }
  auto content = forwarded_content(*event, room, event_id, text, markdown);
  if (!content) {
    co_return fail(content.error());
  }
  // "file" holds the decryption key, which a room without encryption would show to the server. All
  // known targets are checked first, so a refusal leaves nothing sent.
  if (content->contains("file")) {
    for (const std::string& target : to) {
      if (!rooms->knows_room(target)) {
        continue;  // told in order below
      }
      auto encrypted = co_await encrypts(client, *rooms, target);
      if (!encrypted) {
        co_return fail(std::move(encrypted.error()).context("send"));
      }
      if (!*encrypted) {
        co_return fail("an encrypted file cannot be forwarded into a room without encryption: " + target);
      }
    }
  }
  // Stops at the first failure; earlier targets keep their message, so repeating the whole call
  // would send it to them twice.
  for (const std::string& target : to) {
    if (auto known = known_room(rooms, target); !known) {
      co_return fail(known.error());
    }
    auto sent = co_await matrix::send_room_event(client, target, "m.room.message", *content);
    if (!sent) {
      co_return fail(std::move(sent.error()).context("send"));
    }
  }
  co_return Result<void>();
}

rt::Task<Result<void>> forward_command(EnvPtr env, std::string room, std::string event_id,
                                       std::vector<std::string> to, std::optional<std::string> text) {
  auto session = co_await signed_in(env);
  if (!session) {
    co_return fail(session.error());
  }
  // One malformed target refuses the whole command before anything is fetched.
  for (const std::string& target : to) {
    if (auto parsed = parsed_room_id(target); !parsed) {
      co_return fail(parsed.error());
    }
  }
  if (auto parsed = parsed_room_id(room); !parsed) {
    co_return fail(parsed.error());
  }
  auto neighbours = session->env->neighbours;
  // Captures its own copy of the pointer, since the renderer is moved into another coroutine.
  RenderMarkdown markdown = [neighbours](const std::string& body) {
    return neighbours->markdown_to_html(body);
  };
  auto forwarded =
      co_await forward_message(session->client, session->rooms, std::move(markdown), std::move(room),
                               std::move(event_id), std::move(to), std::move(text));
  if (!forwarded) {
    co_return fail(ui_error_text(forwarded.error()));
  }
  co_return Result<void>();
}

}  // namespace brelk::chat
