/*
 * Edits and deletes messages that were already sent. The two commands first take the client and
 * the room directory out of the shared state, then hand them to the routines that check the ids
 * and send the request. The cache is not touched here, so a change becomes visible when the sync
 * brings it back.
 */
#include "core/chat/message_changes.h"

#include "base/records/event_id.h"
#include "base/records/room_id.h"
#include "platform/matrix/client.h"
#include "platform/matrix/encryption.h"

namespace brelk::chat {

using json = nlohmann::json;

namespace {

// Without a directory there is nothing to check against, and the room is let through.
Result<void> known_room(const std::shared_ptr<RoomDirectory>& rooms, const std::string& room_id) {
  if (rooms && !rooms->knows_room(room_id)) {
    return fail("unknown room " + room_id);
  }
  return {};
}

struct Signedin {
  std::shared_ptr<matrix::Client> client;
  std::shared_ptr<RoomDirectory> rooms;
};

// Copies both pointers under the lock and lets go of it before anything else, so no request runs
// with the state locked. The login is checked before the room id, which decides the error a caller
// sees when both are wrong. `room_id` is a reference, so the caller's string has to outlive the
// await.
rt::Task<Result<Signedin>> signed_in(EnvPtr env, const std::string& room_id) {
  Signedin found;
  {
    auto state = co_await env->brelk->lock();
    found = Signedin{state->client, room_directory(*env, *state)};
  }
  if (!found.client) {
    co_return fail("not logged in");
  }
  if (auto room = records::RoomId::parse(room_id); !room) {
    co_return fail(room.error());
  }
  co_return found;
}

}  // namespace

rt::Task<Result<void>> edit_message(std::shared_ptr<matrix::Client> client,
                                    std::shared_ptr<RoomDirectory> rooms, std::string room_id,
                                    std::string event_id, std::string text, MarkdownRenderer markdown) {
  if (auto known = known_room(rooms, room_id); !known) {
    co_return known;
  }
  if (auto event = records::EventId::parse(event_id); !event) {
    co_return fail(event.error());
  }
  json content = {{"msgtype", "m.text"}, {"body", text}};
  // An empty renderer is allowed and gives the same result as text without markup: no formatted
  // body.
  if (auto html = markdown ? markdown(text) : std::nullopt) {
    content["format"] = "org.matrix.custom.html";
    content["formatted_body"] = *html;
  }
  // The outer body is what clients without edit support display, so the "* " prefix goes into this
  // copy alone. For "first" the outer body is "* first", while m.new_content keeps "first".
  json replacement = content;
  replacement["body"] = "* " + text;
  if (replacement.contains("formatted_body")) {
    replacement["formatted_body"] = "* " + replacement["formatted_body"].get<std::string>();
  }
  replacement["m.new_content"] = content;
  replacement["m.relates_to"] = {{"rel_type", "m.replace"}, {"event_id", event_id}};
  auto sent = co_await matrix::send_room_event(client, room_id, "m.room.message", std::move(replacement));
  if (!sent) {
    // The context leads the error text, as in "edit: [429 / ...".
    co_return fail(std::move(sent.error()).context("edit"));
  }
  co_return Result<void>();
}

rt::Task<Result<void>> redact_message(std::shared_ptr<matrix::Client> client,
                                      std::shared_ptr<RoomDirectory> rooms, std::string room_id,
                                      std::string event_id) {
  if (auto known = known_room(rooms, room_id); !known) {
    co_return known;
  }
  if (auto event = records::EventId::parse(event_id); !event) {
    co_return fail(event.error());
  }
  auto redacted = co_await client->redact(room_id, event_id, std::nullopt);
  if (!redacted) {
    co_return fail(std::move(redacted.error()).context("redact"));
  }
  co_return Result<void>();
}

rt::Task<Result<void>> brelk_edit(EnvPtr env, std::string room_id, std::string event_id, std::string text) {
  auto found = co_await signed_in(env, room_id);
  if (!found) {
    co_return fail(found.error());
  }
  // Named: g++ 12 may destroy a temporary argument of a coroutine called inside co_await twice.
  MarkdownRenderer markdown = [env](const std::string& plain) {
    return env->neighbours->markdown_to_html(plain);
  };
  // The ids are moved only now, after signed_in has finished with its reference to `room_id`.
  co_return co_await edit_message(found->client, found->rooms, std::move(room_id), std::move(event_id),
                                  std::move(text), std::move(markdown));
}

rt::Task<Result<void>> brelk_delete(EnvPtr env, std::string room_id, std::string event_id) {
  auto found = co_await signed_in(env, room_id);
  if (!found) {
    co_return fail(found.error());
  }
  co_return co_await redact_message(found->client, found->rooms, std::move(room_id), std::move(event_id));
}

}  // namespace brelk::chat
