/*
 * Changes the user's own marks on a room: archived, favourite, and the moment its history was
 * cleared. Each command checks the session and the room, then writes to the homeserver, then
 * changes local state where there is some to change, and publishes an update last. A failed step
 * returns at once, so local state and the update are reached after the server has accepted the
 * change.
 */
#include "core/chat/room_marks.h"

#include "base/error/coded.h"
#include "core/chat/signed_in.h"
#include "platform/matrix/client.h"

namespace brelk::chat {
namespace {

// The two tags are treated as opposites: switching one on takes the other off.
constexpr const char* kFavourite = "m.favourite";
constexpr const char* kLowPriority = "m.lowpriority";

// Sets `tag` and then drops `opposite` when the room carries it; or removes `tag`.
rt::Task<Result<void>> switch_tag(const SignedIn& session, const std::string& room, const std::string& tag,
                                  const std::string& opposite, bool on, std::optional<double> order) {
  // Switching off leaves `opposite` alone and does not ask whether the room carries `tag`; the
  // server decides what removing an absent tag means.
  if (!on) {
    co_return co_await session.client->remove_tag(room, tag);
  }
  // The new tag goes on first, so a refused request returns with the opposite tag still in place.
  if (auto set = co_await session.client->set_tag(room, tag, order); !set) {
    co_return set;
  }
  if (session.rooms->has_tag(room, opposite)) {
    co_return co_await session.client->remove_tag(room, opposite);
  }
  co_return Result<void>();
}

}  // namespace

rt::Task<Result<void>> set_archived(EnvPtr env, std::string room, bool on) {
  // `env` is moved away here, so the rest of the function must go through `session->env`.
  auto session = co_await signed_in_room(std::move(env), room);
  if (!session) {
    co_return fail(session.error());
  }
  if (auto tagged = co_await switch_tag(*session, room, kLowPriority, kFavourite, on, std::nullopt);
      !tagged) {
    co_return fail(tagged.error().chain_text());
  }
  co_await push_update(session->env);
  co_return Result<void>();
}

rt::Task<Result<void>> set_favourite(EnvPtr env, std::string room, bool on, std::optional<double> order) {
  auto session = co_await signed_in_room(std::move(env), room);
  if (!session) {
    co_return fail(session.error());
  }
  if (auto tagged = co_await switch_tag(*session, room, kFavourite, kLowPriority, on, order); !tagged) {
    co_return fail(tagged.error().chain_text());
  }
  {
    // The inner block releases the lock before push_update is awaited.
    auto state = co_await session->env->brelk->lock();
    if (!on) {
      state->favourite_order.erase(room);
    } else if (order) {
      // Without an order the stored one stays: after 0.2, switching on again with no order keeps
      // 0.2, while 0.3 replaces it.
      state->favourite_order[room] = *order;
    }
  }
  co_await push_update(session->env);
  co_return Result<void>();
}

rt::Task<Result<void>> clear_history(EnvPtr env, std::string room) {
  // `env` is copied, not moved, because its clock is read below.
  auto session = co_await signed_in_room(env, room);
  if (!session) {
    co_return fail(session.error());
  }
  // The time is read once, so the server and `cleared_at` hold the same millisecond value.
  const std::uint64_t now = state::now_ms(env->clock->system_now());
  json content = {{"ts", now}};
  auto stored =
      co_await session->client->set_account_data("org.zorv.brelk.cleared", std::move(content), room);
  if (!stored) {
    co_return fail(stored.error().chain_text());
  }
  {
    auto state = co_await session->env->brelk->lock();
    state->cleared_at[room] = now;
  }
  co_await push_update(session->env);
  co_return Result<void>();
}

}  // namespace brelk::chat
