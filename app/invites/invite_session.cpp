/*
 * Keeps a signed-in session's invitations moving in the background. A loop sleeps, confirms that
 * the session is still the one it started with, and runs one watcher pass; the first pass does
 * extra repairs. Whatever a pass changes is published to the page, and each admitted user is also
 * announced with an event. Invitations addressed to the user take a separate path, straight to the
 * invite_links core.
 */
#include "app/invites/invite_session.h"

#include "base/records/link_events.h"
#include "base/text/json_read.h"
#include "core/invite_links/admission.h"
#include "core/invite_links/call_repairs.h"
#include "core/invite_links/upkeep.h"
#include "core/servers/link_service.h"

namespace brelk::app {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The wait comes before each pass, the first included, and the time a pass takes adds to the
// interval.
constexpr rt::Clock::Duration kPassWait = 8s;

// The lock is held just long enough to copy the shared pointer, which then keeps the client alive
// without blocking other users of the state.
rt::Task<std::shared_ptr<matrix::Client>> current_client(const state::Brelk& brelk) {
  auto state = co_await brelk->lock();
  co_return state->client;
}

rt::Task<std::optional<std::string>> current_voice_room(const state::Brelk& brelk) {
  auto state = co_await brelk->lock();
  co_return state->voice_room;
}

// The member's name in the server, else the local part of the id.
std::string member_name(const matrix::Client& client, const std::string& space, const std::string& user) {
  if (auto store = servers::local_state(client)) {
    if (auto member = store->state_event(space, servers::kMemberType, user)) {
      if (auto name = json_read::string_at(*member, "content", "displayname"); name && !name->empty()) {
        return *name;
      }
    }
  }
  // For "@dave:localhost" the colon is at 5, so four characters from index 1 give "dave". Without
  // a colon, everything after the first character is used.
  const auto colon = user.find(':');
  return user.substr(1, colon == std::string::npos ? std::string::npos : colon - 1);
}

}  // namespace

rt::Task<void> InviteSession::run_invites_task(state::Brelk brelk) {
  // Holding this pointer for the whole loop keeps the old client's address from being reused, so
  // comparing pointers reliably tells a new session from the old one.
  const std::shared_ptr<matrix::Client> session = co_await current_client(brelk);
  bool first = true;
  invite_links::HandledWelcomes welcomed;
  while (true) {
    co_await clock_.sleep_for(kPassWait);
    // Read again after the sleep, because the user may have signed out or switched accounts
    // meanwhile.
    auto client = co_await current_client(brelk);
    // A new session has its own watcher; a signed-out one has none.
    if (!client || client != session) {
      co_return;
    }
    std::optional<FirstPass> start;
    if (first) {
      // Taken after the wait, so it names the call in progress when the repairs run, not when the
      // task started.
      auto voice_room = co_await current_voice_room(brelk);
      start = FirstPass{std::move(voice_room)};
    }
    co_await watcher_pass(std::move(client), std::move(start), welcomed);
    first = false;
  }
}

rt::Task<void> InviteSession::watcher_pass(std::shared_ptr<matrix::Client> client,
                                           std::optional<FirstPass> first,
                                           invite_links::HandledWelcomes& welcomed) {
  const servers::ServerEnv env{client, clock_};
  if (first) {
    co_await invite_links::allow_dm_calls(env);
    co_await invite_links::clear_stale_call_members(env, std::move(first->voice_room));
    co_await servers::grant_link_bot_level(env, link_service_user_);
  }
  const auto lifted = co_await invite_links::expire_timeouts(env);
  if (!lifted.empty()) {
    co_await publisher_.publish();
  }
  if (co_await invite_links::welcome_to_channels(env, welcomed) > 0) {
    co_await publisher_.publish();
  }
  const auto admitted = co_await invite_links::admit_link_knocks(env);
  // The events go out before the single publish that covers all the admissions of this pass.
  for (const auto& entry : admitted) {
    records::emit_event<records::LinkJoinedEvent>(
        shell_, {.server_id = entry.space_id,
                 .user_id = entry.user_id,
                 .name = member_name(*client, entry.space_id, entry.user_id)});
  }
  if (!admitted.empty()) {
    co_await publisher_.publish();
  }
}

rt::Task<void> InviteSession::handle_own_invite(std::shared_ptr<matrix::Client> client, std::string room,
                                                nlohmann::json event,
                                                rt::UnboundedSender<state::ClientEvent> events) {
  const servers::ServerEnv env{std::move(client), clock_};
  co_await invite_links::handle_own_invite(env, friends_, std::move(room), std::move(event),
                                           std::move(events));
}

}  // namespace brelk::app
