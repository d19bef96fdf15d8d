/*
 * Takes client events off the session's channel one at a time and applies each to the shared state
 * under its lock. Every kind of event goes through one visitor, whose bool says whether the change
 * is worth an outbox save and a publish. Closing an ended session and asking for a publish happen
 * after the lock is released. The loop runs until the channel's senders are gone, which is why an
 * ended session has to drop its handlers.
 */
#include "core/session/client_event_pump.h"

#include <algorithm>

#include "base/records/session_events.h"
#include "base/text/base64.h"
#include "base/text/text.h"
#include "core/state/apply_client_event.h"
#include "core/state/room_history.h"
#include "platform/matrix/client.h"
#include "platform/matrix/sync_context.h"

namespace brelk::session {

namespace {

using state::AppState;

// A text that does not decode stores nothing and leaves an earlier key in place, but the volumes
// are applied again either way. The running call gets the key only when it is the call of that
// room; other rooms' keys wait in the state.
void store_media_key(AppState& state, const state::SessionHost& host, const state::MediaKeyEvent& event) {
  auto key = decode_key32(event.key);
  if (key) {
    const std::string identity = json_string_pair(event.sender, event.member_id);
    state.media_key_owners[identity] = event.sender;
    state.media_keys[identity] = state::MediaKey{event.index, *key};
    if (state.voice_room == event.room && state.voice) {
      host.voice.set_participant_media_key(state, event.sender, event.member_id, event.index, *key);
    }
  }
  host.voice.apply_user_volumes(state);
}

// Holds references only, to be used while the state lock is held. Events with an overload of their
// own pick it; the rest fall to the template and go to the general apply function. The result
// tells the pump whether to save and publish.
struct Applier {
  const state::Brelk& brelk;
  AppState& state;
  const state::SessionHost& host;
  state::MessageHooks& messages;
  const std::string& me;

  bool operator()(const state::MessageEvent& message) const {
    if (auto typing = state.typing.find(message.room); typing != state.typing.end()) {
      // A message ends its sender's typing in that room, without waiting for the next typing list.
      std::erase(typing->second, message.sender);
    }
    return messages.notify_new_message(state, me, message);
  }
  bool operator()(const state::MediaKeyEvent& key) const {
    // Our own key coming back through the sync is no news. With no user id known, `me` is empty
    // and nothing is taken for our own.
    if (!me.empty() && key.sender == me) {
      return false;
    }
    store_media_key(state, host, key);
    return true;
  }
  bool operator()(const state::AddedToRoomEvent& added) const {
    messages.notify_added_to_room(state, added.room);
    return true;
  }
  bool operator()(const state::RedactedEvent& redacted) const {
    // Both calls run before the results are joined: the id may belong to a reaction or a message,
    // and `||` on the calls themselves would skip the second once the first succeeded.
    const bool reaction = state::forget_reaction(state, redacted.room, redacted.event_id);
    const bool message = apply(redacted);
    return reaction || message;
  }
  bool operator()(const state::RoomActivityEvent& activity) const {
    return state::handle_history_gap(brelk, state, host, activity.room, activity.prev_batch, activity.ts);
  }
  bool operator()(const state::InviteJoinedRoomEvent&) const { return true; }
  bool operator()(const state::RoomMarksEvent&) const { return true; }
  bool operator()(const state::InviteJoinedServerEvent&) const { return true; }
  bool operator()(const state::InvitePendingEvent&) const { return true; }
  bool operator()(const state::InviteDeclinedEvent&) const { return true; }
  bool operator()(const state::TypingEvent& typing) const {
    state.typing[typing.room] = typing.users;
    return true;
  }
  bool operator()(const state::VerificationEvent& verification) const {
    // Goes straight to the window as an event and leaves the state alone, so no publish follows.
    records::emit_event<records::VerifyEvent>(host.shell, verification.flow);
    return false;
  }
  bool operator()(const state::ReactionEvent& e) const { return social(e); }
  bool operator()(const state::PresenceEvent& e) const { return social(e); }
  bool operator()(const state::CallMembersEvent& e) const { return social(e); }
  template <class E>
  bool operator()(const E& event) const {
    return apply(event);
  }

  template <class E>
  bool apply(const E& event) const {
    return state::apply_client_event(brelk, state, host, messages, state::ClientEvent(event));
  }
  template <class E>
  bool social(const E& event) const {
    return state::apply_social_event(brelk, state, host, state::ClientEvent(event));
  }
};

}  // namespace

Result<std::array<std::uint8_t, 32>> decode_key32(std::string_view text) {
  const std::string_view trimmed = text::trim_white_space(text);
  // Padding is required: 32 bytes make 44 characters with the closing "=", and the 43 without it
  // fail the length check.
  auto bytes = trimmed.size() % 4 == 0 ? base64::decode(trimmed) : std::nullopt;
  if (!bytes) {
    return fail("invalid base64");
  }
  if (bytes->size() != 32) {
    return fail("bad key length " + std::to_string(bytes->size()));
  }
  std::array<std::uint8_t, 32> key{};
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return key;
}

std::string json_string_pair(const std::string& a, const std::string& b) {
  // Quoting keeps pairs apart that plain joining would merge, such as ("a,b", "c") and ("a",
  // "b,c").
  return nlohmann::json::array({a, b}).dump();
}

// The arguments are taken by value because the coroutine outlives the call that starts it.
rt::Task<void> run_client_event_pump(state::Brelk brelk, rt::UnboundedReceiver<state::ClientEvent> events,
                                     std::shared_ptr<const state::SessionHost> host,
                                     std::shared_ptr<state::MessageHooks> messages) {
  while (auto event = co_await events.receive()) {
    bool changed = false;
    std::shared_ptr<matrix::Client> ended_client;
    {
      auto state = co_await brelk->lock();
      const std::string me = state->client ? state->client->user_id().value_or("") : "";
      if (auto* connection = std::get_if<state::ConnectionEvent>(&*event);
          connection && connection->status.state == "session_ended") {
        // Taken before the event is applied, since applying it drops the client from the state;
        // this pointer keeps it alive until its sync context is closed below.
        ended_client = state->client;
      }
      changed = std::visit(Applier{brelk, *state, *host, *messages, me}, *event);
      // An event that ended the session has left no client, so the outbox is not saved under an
      // empty device.
      if (changed && state->client) {
        const std::string device = state->client->session() ? state->client->session()->device_id : "";
        state->outbox_files->save(me, device, state->outbox);
      }
    }
    if (ended_client) {
      // The handlers go with the session, and with them their hold on its channel.
      if (auto sync = ended_client->sync_context()) {
        sync->close();
      }
    }
    // A sync delivers a burst of events (a sign-in, every room of the account): the update pump turns
    // the burst into one publish per window instead of one per event.
    if (changed && host->shell.main_window_exists()) {
      host->publisher.request();
    }
  }
}

}  // namespace brelk::session
