/*
 * Opens a command by copying the session out under the state lock. The room text is parsed and
 * looked up only after that lock is gone, so these checks run on shared pointers the command holds
 * itself.
 */
#include "core/chat/signed_in.h"

#include "base/error/coded.h"
#include "base/records/room_id.h"

namespace brelk::chat {

rt::Task<Result<SignedIn>> signed_in(EnvPtr env) {
  auto state = co_await env->brelk->lock();
  if (!state->client) {
    co_return fail("not logged in");
  }
  co_return SignedIn{state->client, room_directory(*env, *state), for_session(env, *state)};
}

// The room text is held by reference across the await, so the caller's string must outlive the
// task.
rt::Task<Result<SignedIn>> signed_in_room(EnvPtr env, const std::string& room) {
  auto session = co_await signed_in(std::move(env));
  if (!session) {
    co_return fail(session.error());
  }
  // Parsing comes first, so malformed text gets the parser's error instead of "unknown room".
  if (auto parsed = parsed_room_id(room); !parsed) {
    co_return fail(parsed.error());
  }
  if (auto known = known_room(session->rooms, room); !known) {
    co_return fail(ui_error_text(known.error()));
  }
  co_return std::move(*session);
}

Result<void> known_room(const std::shared_ptr<RoomDirectory>& rooms, const std::string& room) {
  // A null directory counts as one that knows no room.
  if (!rooms || !rooms->knows_room(room)) {
    return fail("unknown room " + room);
  }
  return {};
}

Result<std::string> parsed_room_id(const std::string& text) {
  auto parsed = records::RoomId::parse(text);
  if (!parsed) {
    return fail(parsed.error());
  }
  return parsed->str();
}

}  // namespace brelk::chat
