/*
 * Turns what the server says on the signalling socket into changes of the room's state and events
 * for its user. The read loop takes one response at a time from its client and hands it to the
 * dispatcher, whose result decides whether the loop goes on. A failed receive starts a reconnect,
 * while an ended session sets closed_by_server_, which keeps connection_lost() from starting one.
 * State shared with other threads is touched under state_mutex_.
 */
#include "base/log/log.h"
#include "platform/mediaroom/room/room_state.h"
#include "platform/mediaroom/room/wire_mapping.h"
#include "platform/mediaroom/signal/candidate.h"

namespace brelk::mediaroom {

// Returns false when the session is over.
bool Room::dispatch(const wire::SignalResponse& r) {
  using R = wire::SignalResponse;
  // The lock ends with this block, because several cases below take the same mutex, which is not
  // recursive.
  if (r.message_case() != R::kUpdate) {
    // The server sends its full list right after the resume, or not at all: only that list counts.
    std::lock_guard lock(state_mutex_);
    pending_reconcile_.reset();
  }
  switch (r.message_case()) {
    case R::kOffer:
      subscriber_offer(r.offer());
      break;
    case R::kAnswer:
      publisher_answer(r.answer());
      break;
    case R::kTrickle: {
      auto candidate = candidate_from_json(r.trickle().candidateinit());
      if (!candidate)
        break;
      // Null once end_session() has moved the peers out; the candidate is then dropped.
      auto peer = r.trickle().target() == wire::PUBLISHER ? publisher() : subscriber();
      if (peer)
        peer->add_ice_candidate(candidate->sdp_mline_index, candidate->candidate);
      break;
    }
    case R::kUpdate:
      participant_update(r.update());
      break;
    case R::kTrackPublished:
      // The promise is found by the cid the track was requested under and erased once set, since
      // it takes a single value: a repeated answer finds nothing.
      if (auto it = pending_publish_.find(r.track_published().cid()); it != pending_publish_.end()) {
        it->second->set_value(r.track_published().track());
        pending_publish_.erase(it);
      }
      break;
    case R::kLeave:
      if (r.leave().action() == wire::LeaveRequest::DISCONNECT) {
        LOG_INFO("mediaroom: the server ended the session (reason {})", static_cast<int>(r.leave().reason()));
        emit(event::Disconnected{reason_from_wire(r.leave().reason())});
        return false;
      }
      // The server wants us on a new socket (resume), or in a new session (reconnect): dropping this
      // socket starts either.
      if (r.leave().action() == wire::LeaveRequest::RECONNECT) {
        LOG_INFO("mediaroom: the server asks us to join again");
        // Set before the socket closes, so that the reconnect this leads to already sees it and
        // skips the resume.
        full_reconnect_ = true;
      } else {
        LOG_INFO("mediaroom: the server asks us to reconnect");
      }
      if (auto client = signal())
        client->close();
      break;
    case R::kSubscribedQualityUpdate:
      subscribed_qualities(r.subscribed_quality_update());
      break;
    case R::kTrackUnpublished:
      local_track_removed(r.track_unpublished().track_sid());
      break;
    case R::kSpeakersChanged: {
      std::lock_guard lock(state_mutex_);
      // The message carries changes: a speaker it leaves out keeps the last level. With A at 0.2
      // and B at 0.7, an update of A to 0.9 gives A, B; B going inactive then leaves A.
      for (const auto& s : r.speakers_changed().speakers()) {
        if (s.active()) {
          active_speakers_[s.sid()] = s.level();
        } else {
          active_speakers_.erase(s.sid());
        }
      }
      std::vector<std::pair<float, std::string>> loudest;
      // identity_of() runs with state_mutex_ held, here and in the cases below, so it must not
      // lock it.
      for (const auto& [sid, level] : active_speakers_)
        loudest.emplace_back(level, identity_of(sid));
      std::sort(loudest.begin(), loudest.end(),
                [](const auto& a, const auto& b) { return a.first > b.first; });
      event::ActiveSpeakersChanged e;
      for (auto& [level, identity] : loudest)
        e.identities.push_back(std::move(identity));
      emit(std::move(e));
      break;
    }
    case R::kConnectionQuality: {
      std::lock_guard lock(state_mutex_);
      for (const auto& q : r.connection_quality().updates()) {
        emit(event::ConnectionQualityChanged{identity_of(q.participant_sid()),
                                             quality_from_wire(q.quality())});
      }
      break;
    }
    case R::kSubscriptionPermissionUpdate: {
      std::lock_guard lock(state_mutex_);
      const auto& u = r.subscription_permission_update();
      emit(
          event::SubscriptionPermissionChanged{identity_of(u.participant_sid()), u.track_sid(), u.allowed()});
      break;
    }
    case R::kRefreshToken: {
      std::lock_guard lock(state_mutex_);
      token_ = r.refresh_token();
      break;
    }
    case R::kPongResp:
    case R::kPong:
      last_pong_ = std::chrono::steady_clock::now();
      break;
    case R::kRoomMoved:
      room_moved(r.room_moved());
      break;
    case R::kRequestResponse:
      // A refused change leaves the participant as the room knows it, which the next participant update
      // shows; only the refusal itself is ours to tell.
      if (r.request_response().reason() != wire::RequestResponse::OK) {
        LOG_WARN("mediaroom: the server refused request {} ({}): {}", r.request_response().request_id(),
                 wire::RequestResponse::Reason_Name(r.request_response().reason()),
                 r.request_response().message());
      }
      break;
    default:
      break;
  }
  // Also true after a request to reconnect: the loop's next receive on the closed socket leads to
  // connection_lost().
  return true;
}

// Taking the pointer by value keeps the client alive in the coroutine after set_signal() replaces
// it.
asio::awaitable<void> Room::read_loop(std::shared_ptr<SignalClient> client) {
  for (;;) {
    // The session may change while this waits, so the check comes before the result is looked at:
    // a replaced socket's failure must not start another reconnect.
    auto response = co_await client->receive();
    // Closed, or the socket of a session a full reconnect replaced.
    if (closed_ || client != signal())
      co_return;
    if (!response) {
      connection_lost();
      co_return;
    }
    if (!dispatch(*response)) {
      closed_by_server_ = true;
      co_return;
    }
  }
}

}  // namespace brelk::mediaroom
