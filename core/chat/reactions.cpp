/*
 * Toggles a reaction in three stages. Under the state lock it decides between sending and
 * redacting and claims the toggle in reactions_in_flight; then it talks to the server with the
 * lock released; then it locks again, drops the claim and brings the room's list in line. The
 * claim covers the stage without the lock, where a second click would otherwise act on the same
 * old list.
 */
#include "core/chat/reactions.h"

#include <algorithm>

#include "base/error/coded.h"
#include "base/records/room_id.h"
#include "core/chat/message_changes.h"
#include "core/state/room_history.h"
#include "platform/matrix/client.h"
#include "platform/matrix/encryption.h"

namespace brelk::chat {
namespace {

rt::Task<Result<std::string>> send_reaction(std::shared_ptr<matrix::Client> client,
                                            std::shared_ptr<RoomDirectory> rooms, std::string room,
                                            std::string target, std::string key) {
  // A missing directory counts as an unknown room, so nothing is sent without one.
  if (!rooms || !rooms->knows_room(room)) {
    co_return fail("unknown room " + room);
  }
  json content = {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", target}, {"key", key}}}};
  auto sent = co_await matrix::send_room_event(client, room, "m.reaction", std::move(content));
  if (!sent) {
    co_return fail(std::move(sent.error()).context("react"));
  }
  co_return std::move(*sent);
}

}  // namespace

rt::Task<Result<void>> toggle_reaction(EnvPtr env, std::string room, std::string target, std::string key) {
  // Built once from the arguments, so the claim and its later release use the same key.
  const auto toggle = std::make_tuple(room, target, key);
  std::shared_ptr<matrix::Client> client;
  std::shared_ptr<RoomDirectory> rooms;
  std::optional<std::string> existing;
  {
    auto state = co_await env->brelk->lock();
    if (!state->client) {
      co_return fail("not logged in");
    }
    const std::string me = own_user_id(*state);
    if (auto list = state->room_reactions.find(room); list != state->room_reactions.end()) {
      auto own = std::ranges::find_if(list->second, [&](const state::RoomReaction& r) {
        return r.target_id == target && r.key == key && r.sender == me;
      });
      if (own != list->second.end()) {
        // The id is copied because the list may change while the lock is released.
        existing = own->event_id;
      }
    }
    // Parsed before the claim is made, so a bad room id leaves no entry behind.
    if (auto parsed = records::RoomId::parse(room); !parsed) {
      co_return fail(parsed.error());
    }
    // insert reports false when the same toggle is already waiting, and the call then ends as a
    // success. After this point nothing may return before the second lock, because a leftover
    // entry would turn later toggles into no-ops.
    if (!state->reactions_in_flight.insert(toggle).second) {
      co_return Result<void>();
    }
    env = for_session(env, *state);
    client = state->client;
    rooms = room_directory(*env, *state);
  }

  Result<void> outcome;
  std::optional<std::string> sent;
  if (existing) {
    outcome = co_await redact_message(client, rooms, room, *existing);
  } else {
    auto reaction = co_await send_reaction(client, rooms, room, target, key);
    if (reaction) {
      sent = std::move(*reaction);
    } else {
      outcome = fail(std::move(reaction.error()));
    }
  }

  {
    auto state = co_await env->brelk->lock();
    if (state->client != client) {
      // A new session's state knows nothing of this toggle.
      co_return outcome ? Result<void>() : fail(ui_error_text(outcome.error()));
    }
    // Released before the outcome is looked at, so a failed toggle can be tried again.
    state->reactions_in_flight.erase(toggle);
    if (!outcome) {
      co_return fail(ui_error_text(outcome.error()));
    }
    if (existing) {
      state::forget_reaction(*state, room, *existing);
    } else {
      auto& list = state->room_reactions[room];
      // The list may have gained this event while the lock was free; the id check keeps it from
      // being listed twice.
      if (std::ranges::none_of(list, [&](const state::RoomReaction& r) { return r.event_id == *sent; })) {
        list.push_back({*sent, target, key, own_user_id(*state)});
      }
    }
  }
  co_await push_update(env);
  co_return Result<void>();
}

}  // namespace brelk::chat
