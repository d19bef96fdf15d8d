/*
 * Turns a `TextMessage` into Matrix event content and sends it as an `m.room.message`. The room
 * check runs first, so an unknown room fails before a request is made. The coroutine takes its
 * arguments by value, which keeps them alive across the `co_await`.
 */
#include "core/chat/message_send.h"

#include <algorithm>

#include "base/text/json_read.h"
#include "core/chat/env.h"
#include "platform/matrix/client.h"
#include "platform/matrix/encryption.h"

namespace brelk::chat {
namespace {

// A null directory skips the check, so the caller then vouches for the room.
Result<void> check_room(const std::shared_ptr<RoomDirectory>& rooms, const std::string& room_id) {
  if (rooms && !rooms->knows_room(room_id)) {
    return fail("unknown room " + room_id);
  }
  return {};
}

}  // namespace

bool is_call_line(std::string_view text) {
  return text.starts_with(kCallLinePrefix);
}

json text_message_content(const TextMessage& message) {
  const bool silent = std::ranges::find(message.mentions, "@silent") != message.mentions.end();
  const bool call_line = is_call_line(message.text);
  json content = {{"msgtype", silent || call_line ? "m.notice" : "m.text"}, {"body", message.text}};
  if (message.html && !call_line) {
    content["format"] = "org.matrix.custom.html";
    content["formatted_body"] = *message.html;
  }
  // An explicit array, so a message without mentions carries `[]` and not null.
  json users = json::array();
  bool room = false;
  // Order and duplicates are kept: "@u:x", "@room", "@u:x" gives two user ids and the room flag.
  for (const auto& entry : message.mentions) {
    if (entry == "@room") {
      room = true;
    } else if (entry != "@silent") {
      users.push_back(entry);
    }
  }
  content["m.mentions"] = {{"user_ids", std::move(users)}};
  if (room) {
    content["m.mentions"]["room"] = true;
  }
  // A thread message has a reply target in either case. With thread "$root" and no reply it points
  // at "$root" and `is_falling_back` is true; with reply "$a" it points at "$a" and the flag is
  // false.
  if (message.thread) {
    content["m.relates_to"] = {{"rel_type", "m.thread"},
                               {"event_id", *message.thread},
                               {"is_falling_back", !message.reply_to.has_value()},
                               {"m.in_reply_to", {{"event_id", message.reply_to.value_or(*message.thread)}}}};
  } else if (message.reply_to) {
    content["m.relates_to"] = {{"m.in_reply_to", {{"event_id", *message.reply_to}}}};
  }
  return content;
}

rt::Task<Result<std::string>> send_text_message(std::shared_ptr<matrix::Client> client,
                                                std::shared_ptr<RoomDirectory> rooms, TextMessage message,
                                                std::string transaction_id) {
  if (auto known = check_room(rooms, message.room_id); !known) {
    co_return fail(known.error());
  }
  auto sent = co_await matrix::send_room_event(client, message.room_id, "m.room.message",
                                               text_message_content(message), transaction_id);
  if (!sent) {
    co_return fail(std::move(sent.error()).context("send"));
  }
  co_return std::move(*sent);
}

}  // namespace brelk::chat
