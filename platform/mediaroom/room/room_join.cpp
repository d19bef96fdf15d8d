/*
 * Brings a session up and keeps its signalling alive. connect() starts the io thread, joins
 * through the signalling client, builds the two peer connections and blocks until media and data
 * are ready. Peer callbacks report progress by setting flags under state_mutex_ and notifying
 * ready_cv_, on which wait_media_ready() sleeps. The read loop, ping loop and first offer run on
 * io_. join_session() also serves a full reconnect, so anything it sets must be right for a second
 * session too.
 */
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/log/log.h"
#include "platform/mediaroom/peer/rtp_codecs.h"
#include "platform/mediaroom/room/room_state.h"
#include "platform/mediaroom/room/wire_mapping.h"
#include "platform/mediaroom/signal/candidate.h"

namespace brelk::mediaroom {

namespace {

// Makes a co_await return the error code as a value; a cancelled timer would otherwise throw
// inside the coroutine.
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

}  // namespace

Result<void> Room::connect() {
  // Must run before join_session(), which uses the results of work done on io_ and would have
  // nothing to carry it out.
  thread_ = std::thread([this] { io_.run(); });
  auto join = join_session(false);
  if (!join)
    return std::unexpected(join.error());
  // A missing or zero value from the server falls back to 5 seconds between pings and, below, 15
  // seconds without an answer.
  ping_interval_ = std::chrono::seconds(join->ping_interval() > 0 ? join->ping_interval() : 5);
  ping_timeout_ = std::chrono::seconds(join->ping_timeout() > 0 ? join->ping_timeout() : 15);
  asio::co_spawn(io_, ping_loop(), asio::detached);
  return wait_media_ready();
}

// Signalling up and answered, the room as the join answer has it, both peer connections made and the
// publisher's negotiation started. `again`: a full reconnect, which announces everyone it finds.
Result<wire::JoinResponse> Room::join_session(bool again) {
  {
    // A new session makes new connections: the start bitrate may go into the new publisher's offer.
    std::lock_guard lock(state_mutex_);
    // publisher_connected() measures the set-up time from here, so signalling counts towards it.
    session_started_ = clock().now();
    start_bitrate_.connection_setup.reset();
    start_bitrate_.applied = false;
  }
  auto connected = run_on_io(SignalClient::connect(io_.get_executor(), signal_options(std::nullopt)));
  if (!connected)
    return std::unexpected(connected.error());
  // Two layers of result: the outer one is from running the coroutine, the inner one from the
  // connection attempt. Both must hold before the client is used.
  if (!*connected)
    return std::unexpected((*connected).error());
  auto client = (*connected)->client;
  const auto& first = (*connected)->first;
  if (!first.has_join()) {
    client->close();
    return fail("mediaroom: the server did not answer the join");
  }
  const wire::JoinResponse join = first.join();
  if (!join.alternative_url().empty()) {
    client->close();
    return fail("mediaroom: the server sent us elsewhere");
  }
  // Set before the peers exist, because trickle() sends their ICE candidates through signal().
  set_signal(client);
  {
    std::lock_guard lock(state_mutex_);
    room_name_ = join.room().name();
    local_ = participant_from_wire(join.participant());
    // A reconnect goes through apply_participants(), called with state_mutex_ held. A first join
    // fills the map directly and emits no events here.
    if (again) {
      apply_participants(join.other_participants());
    } else {
      for (const auto& other : join.other_participants())
        remotes_[other.sid()] = participant_from_wire(other);
    }
  }
  std::vector<IceServer> ice;
  for (const auto& server : join.ice_servers()) {
    ice.push_back({{server.urls().begin(), server.urls().end()}, server.username(), server.credential()});
  }
  if (auto ok = open_peers(std::move(ice)); !ok)
    return std::unexpected(ok.error());
  // Before the read loop, so every request of this session sees its mode.
  on_io([this, fast = join.fast_publish()] { fast_publish_ = fast; });
  asio::co_spawn(io_, read_loop(client), asio::detached);
  // The publisher connection carries our data channels: open it now so data can go at once.
  asio::post(io_, [this] {
    // Restarts the silence count for the new socket, so time spent joining is not held against it.
    last_pong_ = std::chrono::steady_clock::now();
    if (auto sent = send_offer(); !sent)
      LOG_ERROR("failed to negotiate the publisher: {}", sent.error().chain_text());
  });
  return join;
}

// Both connections up and the data channels open both ways.
Result<void> Room::wait_media_ready() {
  std::unique_lock lock(state_mutex_);
  // The wait releases state_mutex_, which the callbacks need to set these flags. Success takes all
  // three: the subscriber connected, our reliable channel open and the server's reliable channel
  // open. Failure or closing ends the wait early.
  if (!ready_cv_.wait_for(lock, options_.connect_timeout, [&] {
        return (subscriber_up_ && reliable_open_ && incoming_open_) || failed_ || closed_;
      })) {
    return fail("mediaroom: timed out connecting the media");
  }
  // Tested before failed_, so a room closed during the wait reports the closing even if a
  // connection failed too.
  if (closed_)
    return fail("mediaroom: closed");
  if (failed_)
    return fail("mediaroom: the media connection failed");
  return {};
}

// With a `resume_sid` the options ask to resume that session; join_session() passes nullopt to
// start a new one. The token is read under the lock, while url_ and the options are read without
// it.
SignalConnectOptions Room::signal_options(std::optional<std::string> resume_sid) {
  SignalConnectOptions o;
  o.server_url = url_;
  {
    std::lock_guard lock(state_mutex_);
    o.params.token = token_;
  }
  o.params.auto_subscribe = options_.auto_subscribe;
  o.params.adaptive_stream = options_.adaptive_stream;
  o.params.resume_sid = std::move(resume_sid);
  o.timeout = options_.connect_timeout;
  return o;
}

PeerSettings Room::peer_settings(std::string name, std::vector<IceServer> ice) const {
  PeerSettings s;
  s.name = std::move(name);
  s.ice_servers = std::move(ice);
  s.relay_only = options_.relay_only;
  s.loopback_only = options_.loopback_only;
  s.jitter_latency_ms = options_.jitter_latency_ms;
  s.audio_jitter_floor_ms = options_.audio_jitter_floor_ms;
  s.sink_sync = options_.sink_sync;
  s.audio_sink_sync = options_.audio_sink_sync;
  return s;
}

// Both peer connections of a new session. Their callbacks carry the session's generation: whatever
// an older session's engine still reports is dropped.
Result<void> Room::open_peers(std::vector<IceServer> ice) {
  // Captured by value in the callbacks: once generation_ moves on, stale(gen) is true for this
  // session's callbacks and they return early.
  const unsigned gen = generation_.load();
  PeerCallbacks pub;
  pub.on_ice_candidate = [this, gen](unsigned mline, std::string candidate) {
    if (!stale(gen))
      trickle(wire::PUBLISHER, mline, std::move(candidate));
  };
  pub.on_data_open = [this, gen](const std::string& label) {
    // Just the reliable channel counts towards readiness; the lossy one opening changes nothing
    // here.
    if (label != "_reliable" || stale(gen))
      return;
    std::lock_guard lock(state_mutex_);
    reliable_open_ = true;
    ready_cv_.notify_all();
  };
  pub.on_state = [this, gen](PeerState s) {
    if (stale(gen))
      return;
    if (s == PeerState::connected)
      publisher_connected(gen);
    peer_state(s);
  };
  auto publishing = PeerConnection::create(peer_settings("publisher", ice), std::move(pub));
  if (!publishing)
    return std::unexpected(publishing.error());
  std::shared_ptr<PeerConnection> publisher = std::move(*publishing);
  // The channels are created before join_session() posts the first offer, so that offer already
  // includes them.
  if (auto ok = publisher->create_data_channel("_reliable", true, std::nullopt); !ok)
    return ok;
  if (auto ok = publisher->create_data_channel("_lossy", false, 0); !ok)
    return ok;

  PeerCallbacks sub;
  sub.on_ice_candidate = [this, gen](unsigned mline, std::string candidate) {
    if (!stale(gen))
      trickle(wire::SUBSCRIBER, mline, std::move(candidate));
  };
  sub.on_state = [this, gen](PeerState s) {
    if (stale(gen))
      return;
    if (s == PeerState::connected) {
      std::lock_guard lock(state_mutex_);
      subscriber_up_ = true;
      ready_cv_.notify_all();
    }
    peer_state(s);
  };
  sub.on_data = [this, gen](const std::string& label, std::string bytes) {
    if (!stale(gen))
      data_received(label, std::move(bytes));
  };
  // The server's data reaches us on the channels it opens on this connection.
  sub.on_data_open = [this, gen](const std::string& label) {
    if (label != "_reliable" || stale(gen))
      return;
    std::lock_guard lock(state_mutex_);
    incoming_open_ = true;
    ready_cv_.notify_all();
  };
  sub.on_remote_track = [this, gen](const std::string& mid, const std::string& stream_id, std::uint32_t ssrc,
                                    const std::string& encoding) {
    if (stale(gen))
      return;
    {
      std::lock_guard lock(media_mutex_);
      // Filled in on this callback, before track_subscribed() is posted, so the stream is there by
      // the time the subscription is handled. try_emplace keeps the stream already held for a mid.
      // An encoding that names no video codec is treated as audio.
      ssrc_to_mid_[ssrc] = mid;
      if (video_codec_named(encoding)) {
        // Only the newest picture is worth showing.
        video_streams_.try_emplace(mid, std::make_shared<VideoStreams>());
      } else {
        streams_.try_emplace(mid, std::make_shared<AudioStream>(options_.remote_audio_queue_frames));
      }
    }
    // Moves the subscription to the io thread. The arguments are copied because the callback's
    // references may be gone by then, and staleness is tested again because the session may have
    // changed while this was queued.
    asio::post(io_, [this, mid, stream_id, gen] {
      if (!stale(gen))
        track_subscribed(mid, stream_id);
    });
  };
  if (options_.key_provider) {
    // Set only with a key provider, which decrypt_received() relies on.
    sub.transform_received = [this](const std::string& mid, const std::string& encoding,
                                    std::span<const std::uint8_t> frame) {
      return decrypt_received(mid, encoding, frame);
    };
  }
  sub.on_video_frame = [this](const std::string& mid, VideoFrame frame) {
    deliver(video_streams_, mid, std::move(frame));
  };
  sub.on_audio_frame = [this](const std::string& mid, AudioFrame frame) {
    deliver(streams_, mid, std::move(frame));
  };
  auto receiving = PeerConnection::create(peer_settings("subscriber", ice), std::move(sub));
  if (!receiving)
    return std::unexpected(receiving.error());
  // Both pointers change under one lock and only after both connections were made; an earlier
  // return leaves the previous pair in place.
  std::lock_guard lock(peers_mutex_);
  publisher_ = std::move(publisher);
  subscriber_ = std::move(*receiving);
  return {};
}

// The session's set-up time, once per session: how far the start bitrate of its video may go at first.
void Room::publisher_connected(unsigned gen) {
  std::lock_guard lock(state_mutex_);
  // A publisher that drops and connects again within a session must not overwrite the first
  // measurement with a much longer time.
  if (setup_measured_of_ == gen)
    return;
  setup_measured_of_ = gen;
  // Clamped at zero in case the clock reads earlier than the session start.
  const auto took = std::max(clock().now() - session_started_, rt::Clock::Duration::zero());
  LOG_INFO("connection setup took {} ms",
           std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
  start_bitrate_.connection_setup = std::chrono::duration_cast<std::chrono::nanoseconds>(took);
}

// Called for both connections. Only `failed` has an effect: it wakes wait_media_ready(), which
// then returns an error.
void Room::peer_state(PeerState s) {
  if (s == PeerState::failed) {
    LOG_WARN("mediaroom: a peer connection failed");
    std::lock_guard lock(state_mutex_);
    failed_ = true;
    ready_cv_.notify_all();
  }
}

// The target tells the server which of the two connections the candidate belongs to. The mid stays
// empty, so the media section is identified by its line index alone.
void Room::trickle(wire::SignalTarget target, unsigned mline, std::string candidate) {
  wire::SignalRequest request;
  request.mutable_trickle()->set_target(target);
  request.mutable_trickle()->set_candidateinit(
      candidate_to_json({.candidate = std::move(candidate), .sdp_mid = "", .sdp_mline_index = mline}));
  send(request);
}

asio::awaitable<void> Room::ping_loop() {
  asio::steady_timer timer(io_);
  last_pong_ = std::chrono::steady_clock::now();
  while (!closed_ && !closed_by_server_) {
    timer.expires_after(ping_interval_);
    auto [ec] = co_await timer.async_wait(kTuple);
    if (ec || closed_)
      co_return;
    // Checked once per interval, so silence is noticed up to about one interval late: with 5 s
    // pings and a 15 s limit, some 15 to 20 s after the last answer.
    if (std::chrono::steady_clock::now() - last_pong_ > ping_timeout_) {
      // No answer for too long: drop the socket; the read loop resumes.
      signal()->close();
      // Gives the resumed connection a full time-out; without this the next round would close the
      // socket again at once.
      last_pong_ = std::chrono::steady_clock::now();
      continue;
    }
    wire::SignalRequest ping;
    // The timestamp sent is wall-clock time in milliseconds, while the silence check uses the
    // steady clock, so a system clock change cannot trigger a time-out.
    ping.mutable_ping_req()->set_timestamp(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::system_clock::now().time_since_epoch())
                                               .count());
    send(ping);
  }
}

}  // namespace brelk::mediaroom
