/*
 * Carries out the message commands in a fixed pattern: change the state under the lock, release
 * it, then show the change and start what follows from it.
 */
#include "core/chat/message_commands.h"

#include "core/chat/delivery.h"
#include "core/chat/desktop_notify.h"
#include "core/chat/read_marks.h"

namespace brelk::chat {
namespace {

// Shows the change, then starts the item's delivery when it is "sending": the UI sees the item in its
// new status before its delivery can change it.
rt::Task<Result<void>> show_then_deliver(EnvPtr env, Result<state::OutboxChange> change) {
  // A refused change is returned at once, with no update pushed and no delivery started.
  if (!change) {
    co_return fail(change.error());
  }
  co_await push_update(env);
  if (change->deliver) {
    start_delivery(env, change->id);
  }
  co_return Result<void>();
}

}  // namespace

rt::Task<Result<std::string>> send_message(EnvPtr env, state::SendRequest request) {
  const std::string id = state::new_local_id();
  Result<state::OutboxChange> change;
  {
    auto state = co_await env->brelk->lock();
    change = state::queue_message(*state, request, id, state::now_ms(env->clock->system_now()));
    // Bound to the session while the lock is still held, so the update and the delivery belong to
    // the session that queued the item.
    env = for_session(env, *state);
  }
  if (auto shown = co_await show_then_deliver(env, std::move(change)); !shown) {
    co_return fail(shown.error());
  }
  // The id is returned once delivery has been started, not when it has finished; retry_send and
  // discard take such an id.
  co_return id;
}

rt::Task<Result<void>> retry_send(EnvPtr env, std::string id) {
  Result<state::OutboxChange> change;
  {
    auto state = co_await env->brelk->lock();
    change = state::requeue_message(*state, id);
    env = for_session(env, *state);
  }
  co_return co_await show_then_deliver(env, std::move(change));
}

rt::Task<void> discard(EnvPtr env, std::string id) {
  {
    auto state = co_await env->brelk->lock();
    state::discard_message(*state, id);
  }
  co_await push_update(env);
}

rt::Task<void> mark_read(EnvPtr env, std::string room) {
  {
    auto state = co_await env->brelk->lock();
    // A mark that keeps a different room unread stays in place.
    if (state->keep_unread == room) {
      state->keep_unread.reset();
    }
    env = for_session(env, *state);
  }
  co_await mark_room_read(env, std::move(room), std::nullopt, std::nullopt);
}

rt::Task<std::optional<std::string>> take_pending_open_room(EnvPtr env) {
  // The lock is held until the value has been taken, so two callers cannot interleave here.
  auto state = co_await env->brelk->lock();
  co_return take_open_room(*state);
}

}  // namespace brelk::chat
