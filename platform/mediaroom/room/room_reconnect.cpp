#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/detached.hpp>

#include "base/log/log.h"
#include "base/runtime/clock.h"
#include "base/runtime/thread_name.h"
#include "platform/mediaroom/room/room_state.h"

namespace brelk::mediaroom {

namespace {

using namespace std::chrono_literals;
// A lost session is resumed, or else joined anew, in this many attempts: the first two at once, the
// others this far apart.
constexpr int kReconnectAttempts = 10;
constexpr auto kReconnectInterval = 5s;

}  // namespace

// On the signalling thread: the session's socket went down. The reconnect runs on a thread of its own,
// since it waits for the engine and the server as the first connect does.
void Room::connection_lost() {
  if (closed_ || closed_by_server_)
    return;
  if (reconnecting_.exchange(true)) {
    // The new session's socket, lost before the reconnect finished: it goes again once it has.
    lost_again_ = true;
    return;
  }
  // A finished reconnect clears the flag as its last step: joining it takes no time.
  if (reconnect_thread_.joinable())
    reconnect_thread_.join();
  reconnect_thread_ = std::thread([this] {
    rt::set_current_thread_name("brelk-mediaroom-reconnect");
    reconnect();
    reconnecting_ = false;
    if (lost_again_.exchange(false) && !closed_)
      asio::post(io_, [this] { connection_lost(); });
  });
}

// As the server's own request to join again: dropping the socket starts the reconnect.
void Room::rejoin() {
  asio::post(io_, [this] {
    if (closed_ || closed_by_server_ || reconnecting_)
      return;
    LOG_INFO("mediaroom: joining the room again on request");
    full_reconnect_ = true;
    if (auto client = signal())
      client->close();
  });
}

// Resumes the session when the server still has it; otherwise, or when the server asks for it, joins
// the room anew. Stops when the room is closed.
void Room::reconnect() {
  LOG_INFO("mediaroom: signalling lost, reconnecting");
  emit(event::Reconnecting{});
  for (int attempt = 0; attempt < kReconnectAttempts && !closed_; ++attempt) {
    if (attempt >= 2 && !wait_before_retry())
      return;
    if (!full_reconnect_) {
      auto resumed = resume_session();
      if (resumed) {
        LOG_INFO("mediaroom: session resumed");
        emit(event::Reconnected{});
        return;
      }
      // The server no longer has the session (or cannot be reached): only a new join can help.
      LOG_WARN("mediaroom: resume failed ({}), joining the room again", resumed.error().chain_text());
      full_reconnect_ = true;
      continue;
    }
    auto restarted = restart_session();
    if (restarted) {
      full_reconnect_ = false;
      LOG_INFO("mediaroom: joined the room again");
      emit(event::Reconnected{});
      return;
    }
    LOG_WARN("mediaroom: joining the room again failed (attempt {}): {}", attempt + 1,
             restarted.error().chain_text());
  }
  if (closed_)
    return;
  LOG_WARN("mediaroom: could not reconnect after {} attempts", kReconnectAttempts);
  closed_by_server_ = true;
  {
    // Nothing of a half-made session stays connected.
    std::lock_guard session(session_mutex_);
    on_io([this] { end_session(); });
  }
  emit(event::Disconnected{DisconnectReason::signal_close});
}

// Waits between attempts on the room's clock; false when the room closed meanwhile.
bool Room::wait_before_retry() {
  rt::Clock& clock = options_.clock ? *options_.clock : rt::real_clock();
  std::future<void> waited;
  on_io([&] {
    // close() cancels through the same thread, after setting closed_: either it sees this wait or
    // this sees closed_.
    if (!closed_) {
      waited = asio::co_spawn(io_, clock.sleep_for(kReconnectInterval),
                              asio::bind_cancellation_slot(retry_cancel_.slot(), asio::use_future));
    }
  });
  if (!waited.valid())
    return false;
  try {
    waited.get();
  } catch (const std::exception&) {
    return false;
  }
  return !closed_;
}

// The same session on a new socket; the media stays up.
Result<void> Room::resume_session() {
  auto connected =
      run_on_io(SignalClient::connect(io_.get_executor(), signal_options(local_participant().sid)));
  if (!connected)
    return std::unexpected(connected.error());
  if (!*connected)
    return std::unexpected((*connected).error());
  auto client = (*connected)->client;
  if (!(*connected)->first.has_reconnect()) {
    client->close();
    return fail("mediaroom: the server did not resume the session");
  }
  {
    std::lock_guard lock(state_mutex_);
    pending_reconcile_.emplace();
  }
  set_signal(client);
  on_io([this, client] {
    last_pong_ = std::chrono::steady_clock::now();
    asio::co_spawn(io_, read_loop(client), asio::detached);
  });
  return {};
}

// A new session: new signalling, new peer connections, our tracks published again and what we had
// asked of the others' tracks asked again. Everyone in the room is new to it.
Result<void> Room::restart_session() {
  std::lock_guard session(session_mutex_);
  on_io([this] { end_session(); });
  if (closed_)
    return fail("mediaroom: closed");
  if (auto join = join_session(true); !join)
    return std::unexpected(join.error());
  if (auto ready = wait_media_ready(); !ready)
    return ready;
  while (!to_republish_.empty()) {
    if (auto ok = republish(to_republish_.front()); !ok)
      return ok;
    to_republish_.erase(to_republish_.begin());
  }
  restore_requests();
  return {};
}

// Under session_mutex_: the track goes out again on the new publisher, under the sid the server gives.
Result<void> Room::republish(LocalTrackEntry entry) {
  Result<wire::TrackInfo> info;
  if (entry.audio) {
    auto feed = audio_feed(entry.cid, entry.audio->options());
    if (!feed)
      return std::unexpected(feed.error());
    (*feed)->set_muted(entry.muted);
    info = request_track(entry.cid, audio_request(entry.audio->options(), entry.muted));
    if (!info)
      return std::unexpected(info.error());
    entry.audio->rebind(info->sid(), *feed);
  } else {
    auto feed = video_feed(entry.cid, entry.video->options());
    if (!feed)
      return std::unexpected(feed.error());
    (*feed)->set_muted(entry.muted);
    info = request_track(entry.cid, video_request(entry.video->options(), entry.cid, **feed, entry.muted));
    if (!info)
      return std::unexpected(info.error());
    entry.video->rebind(info->sid(), *feed);
  }
  track_published(*info, std::move(entry));
  return {};
}

// Our requests about the others' tracks (and who may have ours), sent again to a new session. Tracks
// that are gone are left out.
void Room::restore_requests() {
  std::vector<wire::SignalRequest> again;
  {
    std::lock_guard lock(state_mutex_);
    if (permission_request_)
      again.push_back(*permission_request_);
    std::set<std::string> present;
    for (const auto& [psid, p] : remotes_) {
      for (const auto& t : p.tracks)
        present.insert(t.sid);
    }
    std::erase_if(track_requests_, [&](const auto& kv) { return !present.contains(kv.first.first); });
    for (const auto& [key, request] : track_requests_)
      again.push_back(request);
  }
  for (const auto& request : again)
    send(request);
}

// Every remote participant leaves with the old session (their tracks first).
void Room::drop_remote_participants() {
  std::lock_guard lock(state_mutex_);
  while (!remotes_.empty())
    participant_left(remotes_.begin(), DisconnectReason::unknown);
  active_speakers_.clear();
  pending_reconcile_.reset();
}

// On the signalling thread, so nothing the old session says comes in between: closes its socket and
// peer connections and forgets what belonged to them. Our tracks wait to be published again.
void Room::end_session() {
  ++generation_;
  if (auto client = signal())
    client->close();
  std::shared_ptr<PeerConnection> publishing;
  std::shared_ptr<PeerConnection> receiving;
  {
    std::lock_guard lock(peers_mutex_);
    publishing = std::move(publisher_);
    receiving = std::move(subscriber_);
  }
  for (const auto& peer : {publishing, receiving}) {
    if (peer)
      peer->close();
  }
  drop_remote_participants();
  reset_negotiation();
  pending_publish_.clear();
  {
    std::lock_guard lock(media_mutex_);
    for (auto& [mid, stream] : streams_)
      stream->end();
    for (auto& [mid, stream] : video_streams_)
      stream->end();
    streams_.clear();
    video_streams_.clear();
    mid_to_track_.clear();
    ssrc_to_mid_.clear();
  }
  std::lock_guard lock(state_mutex_);
  subscriber_up_ = false;
  reliable_open_ = false;
  incoming_open_ = false;
  failed_ = false;
  for (auto& [sid, entry] : local_tracks_)
    to_republish_.push_back(std::move(entry));
  local_tracks_.clear();
  local_.tracks.clear();
}

}  // namespace brelk::mediaroom
