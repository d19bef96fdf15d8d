/*
 * Marks rooms unread and clears that mark, locally and on the server. mark_unread() changes the
 * state under its lock, then pushes the update and sends the flag after the lock is released.
 * Clearing runs as a background session task, and both directions go through
 * set_room_marked_unread().
 */
#include "core/chat/unread_marks.h"

#include "base/records/room_id.h"
#include "core/chat/mention_text.h"
#include "core/markdown/markdown.h"
#include "platform/matrix/client.h"

namespace brelk::chat {

rt::Task<Result<void>> set_room_marked_unread(std::shared_ptr<matrix::Client> client,
                                              std::shared_ptr<RoomDirectory> rooms, std::string room,
                                              bool unread) {
  if (!rooms || !rooms->knows_room(room)) {
    co_return fail("unknown room " + room);
  }
  json content = {{"unread", unread}};
  auto set = co_await client->set_account_data("m.marked_unread", std::move(content), room);
  if (!set) {
    co_return fail(std::move(set.error()).context("marked unread"));
  }
  co_return Result<void>();
}

state::UnreadCounts count_unread_from(const state::AppState& state, const std::string& room,
                                      const std::string& event, const std::string& me) {
  state::UnreadCounts counts;
  auto list = state.messages.find(room);
  if (list != state.messages.end()) {
    auto from =
        std::ranges::find_if(list->second, [&](const state::MessageRecord& m) { return m.id == event; });
    for (auto it = from; it != list->second.end(); ++it) {
      if (it->author == me || it->deleted) {
        continue;
      }
      ++counts.count;
      if (it->ping || text_mentions_user(it->text, me)) {
        ++counts.mentions;
      }
    }
  }
  // With messages m1 to m4, `event` m2 and m3 written by the user, m2 and m4 count, giving 2. An
  // event missing from the list, or followed only by the user's own messages, gives 0; that
  // becomes 1 so the room still shows as unread.
  counts.count = std::max<std::uint32_t>(counts.count, 1);
  return counts;
}

rt::Task<Result<void>> mark_unread(EnvPtr env, std::string room, std::string event) {
  if (auto parsed = records::RoomId::parse(room); !parsed) {
    co_return fail(parsed.error());
  }
  std::shared_ptr<matrix::Client> client;
  std::shared_ptr<RoomDirectory> rooms;
  {
    auto state = co_await env->brelk->lock();
    if (!state->client) {
      co_return fail("not logged in");
    }
    env = for_session(env, *state);
    const std::string me = own_user_id(*state);
    state->unread[room] = count_unread_from(*state, room, event, me);
    state->marked_unread[room] = event;
    // Only the room on screen needs the keep mark; for another room, an existing one is left as it
    // is.
    if (state->open_room == room) {
      state->keep_unread = room;
    }
    update_unread_badge(*env, *state);
    // Copied out so that neither the push nor the server request runs with the state lock held.
    client = state->client;
    rooms = room_directory(*env, *state);
  }
  co_await push_update(env);
  (void)co_await set_room_marked_unread(std::move(client), std::move(rooms), std::move(room), true);
  co_return Result<void>();
}

std::optional<std::string> MessageSeams::markdown_to_html(const std::string& text) {
  return markdown::markdown_to_html(text);
}

void MessageSeams::spawn_clear_marked_unread(state::AppState& state, const std::string& room) {
  if (!state.client || !state.session_tasks || !records::RoomId::parse(room)) {
    return;
  }
  auto rooms = rooms_->rooms(state);
  // Relies on the flag as the store last saw it, so a room not flagged there causes no request.
  if (!rooms || !rooms->knows_room(room) || !rooms->marked_unread(room)) {
    return;
  }
  // The lambda captures nothing on purpose: the closure is gone once spawn() returns, while the
  // parameters live on in the coroutine's frame.
  state.session_tasks->spawn(
      [](std::shared_ptr<matrix::Client> client, std::shared_ptr<RoomDirectory> directory,
         std::string room_id) -> rt::Task<void> {
        (void)co_await set_room_marked_unread(std::move(client), std::move(directory), std::move(room_id),
                                              false);
      }(state.client, std::move(rooms), room),
      "clear marked unread");
}

}  // namespace brelk::chat
