#include "app/program/voice_call_exit.h"

#include "core/friends/call_state.h"

namespace brelk::app {

rt::Task<Result<void>> VoiceCallExit::leave_current_call() {
  std::shared_ptr<matrix::Client> client;
  std::shared_ptr<snapshot::AccountSource> account;
  std::optional<std::string> room;
  std::shared_ptr<state::VoiceSessionHandle> call;
  {
    auto state = co_await voice_.brelk->lock();
    client = state->client;
    account = state->account;
    // A call still joining is left as well: the friend rung for it stops ringing.
    room = state->voice_room ? state->voice_room : state->voice_pending;
    // Out of voice before anything is sent, so a slow cancel holds neither the page nor a join in flight.
    call = take_voice_out(voice_, *state);
  }
  auto outgoing = people_.update([&](people::PeopleState& s) -> std::optional<people::CallRecord> {
    if (!room || !s.call || s.call->incoming || s.call->room != *room) {
      return std::nullopt;
    }
    s.handled_calls.insert(s.call->call_id);
    return std::exchange(s.call, std::nullopt);
  });
  if (outgoing && client && account) {
    const friends::FriendsEnv env{client, account, voice_.clock, direct_};
    const std::string cancel = "cancel";
    (void)co_await friends::post_call_state(env, outgoing->room, cancel, outgoing->call_id, false);
  }
  co_return co_await end_taken_call(voice_, std::move(call));
}

}  // namespace brelk::app
