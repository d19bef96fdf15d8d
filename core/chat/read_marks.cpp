/*
 * Clears a room's unread state at once and moves the server's read markers afterwards in a
 * background task. The local changes and the choice of event happen under one state lock, and what
 * the task needs is copied out, so the request runs without it. The result of that request is
 * dropped, so a failure leaves the local state cleared.
 */
#include "core/chat/read_marks.h"

#include "base/records/event_id.h"
#include "base/records/room_id.h"
#include "platform/matrix/client.h"

namespace brelk::chat {
bool usable_event_id(const std::string& id) {
  // Looks at the first character alone; send_read_receipt parses the whole id before anything is
  // sent.
  return id.starts_with('$');
}

std::optional<std::string> newest_foreign_event(const state::AppState& state, const std::string& room,
                                                const std::string& me) {
  auto list = state.messages.find(room);
  if (list == state.messages.end()) {
    return std::nullopt;
  }
  // Walks from the back, so the list has to be in order from oldest to newest.
  for (auto it = list->second.rbegin(); it != list->second.rend(); ++it) {
    if (it->author != me && usable_event_id(it->id)) {
      return it->id;
    }
  }
  return std::nullopt;
}

rt::Task<void> mark_room_read(EnvPtr env, std::string room, std::optional<std::string> event,
                              std::optional<bool> public_receipt) {
  bool changed = false;
  std::shared_ptr<matrix::Client> client;
  std::shared_ptr<RoomDirectory> rooms;
  std::optional<std::string> target;
  bool receipt_public = true;
  {
    auto state = co_await env->brelk->lock();
    if (state->keep_unread == room) {
      co_return;
    }
    env = for_session(env, *state);
    if (auto unread = state->unread.find(room); unread != state->unread.end()) {
      // An entry whose count is 0 is erased too, but does not count as a change and causes no
      // update.
      changed = unread->second.count != 0;
      state->unread.erase(unread);
    }
    if (state->marked_unread.erase(room) > 0) {
      changed = true;
    }
    env->neighbours->spawn_clear_marked_unread(*state, room);
    const std::string me = own_user_id(*state);
    // A given id that is unusable falls back to the cache like a missing one. If the cache has no
    // match either, no receipt is sent.
    target = event && usable_event_id(*event) ? event : newest_foreign_event(*state, room, me);
    // Runs after both erasures so that the badge reflects them.
    update_unread_badge(*env, *state);
    client = state->client;
    rooms = room_directory(*env, *state);
    receipt_public = public_receipt.value_or(state->prefs.receipts);
  }
  if (changed) {
    co_await push_update(env);
  }
  if (client && target && records::RoomId::parse(room)) {
    // The lambda captures nothing and takes its values as parameters, which live in the
    // coroutine's frame. Captures would live in the temporary closure and be gone while the task
    // still runs.
    spawn_task(
        env,
        [](std::shared_ptr<matrix::Client> c, std::shared_ptr<RoomDirectory> r, std::string room_id,
           std::string event_id, bool is_public) -> rt::Task<void> {
          (void)co_await send_read_receipt(std::move(c), std::move(r), std::move(room_id),
                                           std::move(event_id), is_public);
        }(std::move(client), std::move(rooms), room, std::move(*target), receipt_public),
        "read receipt");
  }
}

rt::Task<Result<void>> send_read_receipt(std::shared_ptr<matrix::Client> client,
                                         std::shared_ptr<RoomDirectory> rooms, std::string room,
                                         std::string event, bool public_receipt) {
  // Without a directory the room check is skipped, not failed.
  if (rooms && !rooms->knows_room(room)) {
    co_return fail("unknown room " + room);
  }
  if (!records::EventId::parse(event)) {
    co_return Result<void>();
  }
  // Exactly one of the two gets the event, so the call carries either a public or a private
  // receipt.
  std::optional<std::string> read;
  std::optional<std::string> read_private;
  (public_receipt ? read : read_private) = event;
  auto marked = co_await client->read_markers(room, event, read, read_private);
  if (!marked) {
    co_return fail(std::move(marked.error()).context("receipt"));
  }
  co_return Result<void>();
}

}  // namespace brelk::chat
