#include <openssl/rand.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "core/log/log.h"
#include "core/runtime/clock.h"
#include "core/runtime/thread_name.h"
#include "platform/mediaroom/e2ee/frame_cryptor.h"
#include "platform/mediaroom/media_room.h"
#include "platform/mediaroom/peer/peer_connection.h"
#include "platform/mediaroom/peer/rtp_codecs.h"
#include "platform/mediaroom/room/event_queue.h"
#include "platform/mediaroom/room/tracks.h"
#include "platform/mediaroom/room/wire_mapping.h"
#include "platform/mediaroom/signal/candidate.h"
#include "platform/mediaroom/signal/signal_client.h"

namespace brelk::mediaroom {
namespace {

constexpr std::string_view kLogTarget = "brelk_mediaroom::room";
namespace asio = boost::asio;
using namespace std::chrono_literals;
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
// A lost session is resumed, or else joined anew, in this many attempts: the first two at once, the
// others this far apart.
constexpr int kReconnectAttempts = 10;
constexpr auto kReconnectInterval = 5s;

Result<RtpCodec> sendable_codec(VideoCodec codec) {
  if (auto rtp = rtp_video_codec(codec))
    return *rtp;
  return fail("mediaroom: " + std::string(codec_mime(codec)) + " video cannot be sent here");
}

class Room final : public MediaRoom {
 public:
  Room(std::string url, std::string token, RoomOptions options)
      : url_(std::move(url)), token_(std::move(token)), options_(std::move(options)) {}

  ~Room() override { close(); }

  Result<void> connect() {
    thread_ = std::thread([this] { io_.run(); });
    auto join = join_session(false);
    if (!join)
      return std::unexpected(join.error());
    ping_interval_ = std::chrono::seconds(join->ping_interval() > 0 ? join->ping_interval() : 5);
    ping_timeout_ = std::chrono::seconds(join->ping_timeout() > 0 ? join->ping_timeout() : 15);
    asio::co_spawn(io_, ping_loop(), asio::detached);
    return wait_media_ready();
  }

  Participant local_participant() const override {
    std::lock_guard lock(state_mutex_);
    return local_;
  }

  std::vector<Participant> remote_participants() const override {
    std::lock_guard lock(state_mutex_);
    std::vector<Participant> out;
    for (const auto& [sid, p] : remotes_)
      out.push_back(p);
    return out;
  }

  std::string room_name() const override {
    std::lock_guard lock(state_mutex_);
    return room_name_;
  }

  Result<std::shared_ptr<LocalAudioTrack>> publish_audio(PublishAudioOptions options) override {
    std::lock_guard session(session_mutex_);
    const std::string cid = "TR_local_" + std::to_string(++cid_counter_);
    auto feed = audio_feed(cid, options);
    if (!feed)
      return std::unexpected(feed.error());
    auto info = request_track(cid, audio_request(options, false));
    if (!info)
      return std::unexpected(info.error());
    auto track = std::make_shared<AudioTrack>(info->sid(), *feed, std::move(options));
    track_published(*info, {cid, track, nullptr});
    return track;
  }

  Result<std::shared_ptr<LocalVideoTrack>> publish_video(PublishVideoOptions options) override {
    const auto codec = sendable_codec(options.codec);
    if (!codec)
      return std::unexpected(codec.error());
    if (options.width < 2 || options.height < 2 || options.max_bitrate <= 0 || !(options.max_framerate > 0))
      return fail("mediaroom: a video track needs a size, a bitrate and a frame rate");
    std::lock_guard session(session_mutex_);
    const std::string cid = "TR_local_" + std::to_string(++cid_counter_);
    auto feed = video_feed(cid, options);
    if (!feed)
      return std::unexpected(feed.error());
    auto info = request_track(cid, video_request(options, cid, **feed, false));
    if (!info)
      return std::unexpected(info.error());
    auto track = std::make_shared<VideoTrack>(info->sid(), *feed, std::move(options));
    track_published(*info, {cid, nullptr, track});
    return track;
  }

  // The sending side of an audio track on the current publisher.
  Result<std::shared_ptr<LocalAudioFeed>> audio_feed(const std::string& cid,
                                                     const PublishAudioOptions& options) {
    auto peer = publisher();
    if (!peer)
      return fail("mediaroom: not connected");
    return peer->add_audio_track({.stream_id = cid,
                                  .bitrate = options.bitrate,
                                  .dtx = options.dtx,
                                  .transform_sent = sender_encryption()});
  }

  static wire::AddTrackRequest audio_request(const PublishAudioOptions& options, bool muted) {
    wire::AddTrackRequest add;
    add.set_name(options.name);
    add.set_type(wire::AUDIO);
    add.set_source(source_to_wire(options.source));
    add.set_disable_dtx(!options.dtx);
    add.set_muted(muted);
    return add;
  }

  // The sending side of a video track on the current publisher: one encoding per simulcast layer.
  Result<std::shared_ptr<LocalVideoFeed>> video_feed(const std::string& cid,
                                                     const PublishVideoOptions& options) {
    const auto codec = sendable_codec(options.codec);
    if (!codec)
      return std::unexpected(codec.error());
    std::vector<VideoEncoding> encodings;
    if (options.simulcast) {
      for (const auto& layer : options.simulcast_layers) {
        encodings.push_back({.width = layer.width,
                             .height = layer.height,
                             .max_bitrate = layer.max_bitrate,
                             .max_framerate = layer.max_framerate});
      }
    }
    encodings.push_back({.width = options.width,
                         .height = options.height,
                         .max_bitrate = options.max_bitrate,
                         .max_framerate = options.max_framerate});
    if (encodings.size() > kLayerRids.size())
      return fail("mediaroom: at most two lower simulcast layers");
    for (std::size_t i = 0; i < encodings.size(); ++i)
      encodings[i].rid = rid_of_layer(i, encodings.size());
    std::function<FrameTransform()> encryption;
    if (options_.key_provider)
      encryption = [this, encoding = std::string(codec->encoding_name)] {
        return sender_encryption(encoding);
      };
    auto peer = publisher();
    if (!peer)
      return fail("mediaroom: not connected");
    return peer->add_video_track({.stream_id = cid,
                                  .codec = options.codec,
                                  .width = options.width,
                                  .height = options.height,
                                  .encodings = encodings,
                                  .make_transform_sent = std::move(encryption)});
  }

  static wire::AddTrackRequest video_request(const PublishVideoOptions& options, const std::string& cid,
                                             const LocalVideoFeed& feed, bool muted) {
    wire::AddTrackRequest add;
    add.set_name(options.name);
    add.set_type(wire::VIDEO);
    add.set_source(source_to_wire(options.source));
    add.set_width(static_cast<std::uint32_t>(options.width));
    add.set_height(static_cast<std::uint32_t>(options.height));
    add.set_stream(options.stream);
    add.set_muted(muted);
    auto* simulcast = add.add_simulcast_codecs();
    simulcast->set_codec(std::string(rtp_video_codec(options.codec)->encoding_name));
    simulcast->set_cid(cid);
    for (const auto& e : feed.encodings()) {
      auto* layer = add.add_layers();
      layer->set_quality(static_cast<wire::VideoQuality>(quality_of_rid(e.rid)));
      layer->set_width(static_cast<std::uint32_t>(e.width));
      layer->set_height(static_cast<std::uint32_t>(e.height));
      layer->set_bitrate(static_cast<std::uint32_t>(e.max_bitrate));
      layer->set_ssrc(e.ssrc);
      layer->set_rid(e.rid);
    }
    return add;
  }

  // Asks the server to publish a track whose feed is in place; removes the feed when it will not.
  Result<wire::TrackInfo> request_track(const std::string& cid, wire::AddTrackRequest add) {
    add.set_cid(cid);
    add.set_encryption(options_.key_provider ? wire::Encryption::GCM : wire::Encryption::NONE);
    auto published = std::make_shared<std::promise<wire::TrackInfo>>();
    auto result = published->get_future();
    asio::post(io_, [this, cid, add = std::move(add), published] {
      pending_publish_[cid] = published;
      wire::SignalRequest request;
      *request.mutable_add_track() = add;
      send(request);
    });
    const bool answered = result.wait_for(options_.connect_timeout) == std::future_status::ready;
    try {
      if (answered)
        return result.get();
    } catch (const std::future_error&) {
      // The session ended before the server answered.
    }
    asio::post(io_, [this, cid] { pending_publish_.erase(cid); });
    if (auto peer = publisher())
      peer->remove_track(cid);
    return fail("mediaroom: the server did not confirm the track");
  }

  void track_published(const wire::TrackInfo& info, LocalTrackEntry entry) {
    const std::string cid = entry.cid;
    {
      std::lock_guard lock(state_mutex_);
      local_tracks_[info.sid()] = std::move(entry);
      local_.tracks.push_back(publication_from_wire(info));
    }
    asio::post(io_, [this, cid] {
      published_cids_.push_back(cid);
      negotiate_publisher();
    });
  }

  Result<void> unpublish(const std::string& track_sid) override {
    std::lock_guard session(session_mutex_);
    std::string cid;
    {
      std::lock_guard lock(state_mutex_);
      auto it = local_tracks_.find(track_sid);
      if (it == local_tracks_.end())
        return fail("mediaroom: no such local track");
      cid = it->second.cid;
      local_tracks_.erase(it);
      std::erase_if(local_.tracks, [&](const auto& t) { return t.sid == track_sid; });
    }
    if (auto peer = publisher())
      peer->remove_track(cid);
    asio::post(io_, [this, cid] {
      std::erase(published_cids_, cid);
      negotiate_publisher();
    });
    return {};
  }

  Result<void> set_muted(const std::string& track_sid, bool muted) override {
    std::lock_guard session(session_mutex_);
    {
      std::lock_guard lock(state_mutex_);
      auto it = local_tracks_.find(track_sid);
      if (it == local_tracks_.end())
        return fail("mediaroom: no such local track");
      it->second.set_muted(muted);
      it->second.muted = muted;
      for (auto& t : local_.tracks) {
        if (t.sid == track_sid)
          t.muted = muted;
      }
    }
    wire::SignalRequest request;
    request.mutable_mute()->set_sid(track_sid);
    request.mutable_mute()->set_muted(muted);
    send(request);
    return {};
  }

  Result<void> set_subscribed(const std::string& track_sid, bool subscribed) override {
    wire::SignalRequest request;
    request.mutable_subscription()->add_track_sids(track_sid);
    request.mutable_subscription()->set_subscribe(subscribed);
    remember(track_sid, "subscription", request);
    send(request);
    return {};
  }

  Result<void> set_subscription_permissions(bool all_participants,
                                            std::vector<TrackPermission> permissions) override {
    wire::SignalRequest request;
    auto* perm = request.mutable_subscription_permission();
    perm->set_all_participants(all_participants);
    for (const auto& p : permissions) {
      auto* tp = perm->add_track_permissions();
      tp->set_participant_identity(p.participant_identity);
      tp->set_all_tracks(p.all_tracks);
      for (const auto& sid : p.track_sids)
        tp->add_track_sids(sid);
    }
    {
      std::lock_guard lock(state_mutex_);
      permission_request_ = request;
    }
    send(request);
    return {};
  }

  std::shared_ptr<RemoteAudioStream> remote_audio(const std::string& track_sid) override {
    std::lock_guard lock(media_mutex_);
    return stream_of(streams_, track_sid);
  }

  std::shared_ptr<RemoteVideoStream> remote_video(const std::string& track_sid) override {
    std::lock_guard lock(media_mutex_);
    return stream_of(video_streams_, track_sid);
  }

  Result<void> set_video_quality(const std::string& track_sid, VideoQuality quality) override {
    wire::SignalRequest request;
    request.mutable_track_setting()->add_track_sids(track_sid);
    request.mutable_track_setting()->set_quality(static_cast<wire::VideoQuality>(quality));
    request.mutable_track_setting()->set_disabled(quality == VideoQuality::off);
    remember(track_sid, "setting", request);
    send(request);
    return {};
  }

  Result<void> set_track_enabled(const std::string& track_sid, bool enabled) override {
    wire::SignalRequest request;
    request.mutable_track_setting()->add_track_sids(track_sid);
    request.mutable_track_setting()->set_disabled(!enabled);
    request.mutable_track_setting()->set_quality(wire::HIGH);
    remember(track_sid, "setting", request);
    send(request);
    return {};
  }

  Result<void> send_data(DataMessage message) override {
    wire::DataPacket packet;
    packet.set_kind(message.reliable ? wire::DataPacket::RELIABLE : wire::DataPacket::LOSSY);
    auto* user = packet.mutable_user();
    user->set_payload(message.payload);
    if (message.topic)
      user->set_topic(*message.topic);
    for (const auto& id : message.destination_identities) {
      user->add_destination_identities(id);
      packet.add_destination_identities(id);
    }
    const std::string bytes = packet.SerializeAsString();
    const auto peer = publisher();
    if (!peer ||
        !peer->send_data(message.reliable ? "_reliable" : "_lossy",
                         std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))) {
      return fail("mediaroom: the data channel is not open");
    }
    return {};
  }

  std::optional<RoomEvent> next_event(std::chrono::milliseconds timeout) override {
    return events_.pop(timeout);
  }

  Result<std::vector<TrackStats>> stats() override {
    std::vector<TrackStats> out;
    struct Local {
      std::string sid;
      std::string rid;
      TrackKind kind;
      std::string mime_type;
    };
    std::map<std::uint32_t, Local> local_by_ssrc;
    {
      std::lock_guard lock(state_mutex_);
      for (const auto& [sid, t] : local_tracks_) {
        const auto publication = std::find_if(local_.tracks.begin(), local_.tracks.end(),
                                              [&](const auto& p) { return p.sid == sid; });
        const std::string mime = publication == local_.tracks.end() ? "" : publication->mime_type;
        for (const auto& [ssrc, rid] : t.ssrcs())
          local_by_ssrc[ssrc] = {sid, rid, t.video ? TrackKind::video : TrackKind::audio, mime};
      }
    }
    const auto publishing = publisher();
    const auto receiving = subscriber();
    if (!publishing || !receiving)
      return fail("mediaroom: not connected");
    for (auto* peer : {publishing.get(), receiving.get()}) {
      auto entries = peer->stats();
      if (!entries)
        return std::unexpected(entries.error());
      for (const auto& e : *entries) {
        TrackStats s;
        s.ssrc = e.ssrc;
        s.packets = e.packets;
        s.bytes = e.bytes;
        s.packets_lost = e.packets_lost;
        s.jitter_seconds = e.jitter_seconds;
        if (e.kind == RtpStreamStats::Kind::outbound && peer == publishing.get()) {
          auto it = local_by_ssrc.find(e.ssrc);
          if (it == local_by_ssrc.end())
            continue;
          s.track_sid = it->second.sid;
          s.rid = it->second.rid;
          s.kind = it->second.kind;
          s.mime_type = it->second.mime_type;
          s.outbound = true;
          if (s.kind == TrackKind::video)
            s.quality_limitation = QualityLimitation::none;
        } else if (e.kind == RtpStreamStats::Kind::inbound && peer == receiving.get()) {
          {
            std::lock_guard lock(media_mutex_);
            auto mid = ssrc_to_mid_.find(e.ssrc);
            if (mid == ssrc_to_mid_.end())
              continue;
            auto sid = mid_to_track_.find(mid->second);
            s.track_sid = sid == mid_to_track_.end() ? "" : sid->second;
            s.kind = video_streams_.contains(mid->second) ? TrackKind::video : TrackKind::audio;
          }
          s.mime_type = remote_mime_type(s.track_sid);
          s.outbound = false;
        } else {
          continue;
        }
        if (e.video && s.kind == TrackKind::video)
          add_video_figures(s, *e.video);
        out.push_back(s);
      }
    }
    return out;
  }

  void close() override {
    if (closed_.exchange(true))
      return;
    {
      std::lock_guard lock(state_mutex_);
      ready_cv_.notify_all();
    }
    // A reconnect in progress stops at its next step; its wait between attempts ends here.
    if (thread_.joinable()) {
      on_io([this] { retry_cancel_.emit(asio::cancellation_type::terminal); });
      if (reconnect_thread_.joinable())
        reconnect_thread_.join();
    }
    if (auto client = signal()) {
      wire::SignalRequest leave;
      leave.mutable_leave()->set_reason(wire::CLIENT_INITIATED);
      leave.mutable_leave()->set_action(wire::LeaveRequest::DISCONNECT);
      send(leave);
      client->close();
      // The leave goes out before the socket closes; give it a moment.
      for (int i = 0; i < 100 && !client->is_closed(); ++i)
        std::this_thread::sleep_for(5ms);
    }
    // The signalling thread first: it drives the peers.
    io_.stop();
    if (thread_.joinable())
      thread_.join();
    for (const auto& peer : {publisher(), subscriber()}) {
      if (peer)
        peer->close();
    }
    {
      std::lock_guard lock(media_mutex_);
      for (auto& [mid, stream] : streams_)
        stream->end();
      for (auto& [mid, stream] : video_streams_)
        stream->end();
    }
    emit(event::Disconnected{DisconnectReason::client_initiated});
    events_.close();
  }

 private:
  // Hands a received frame to its track's stream (on an engine thread).
  template <class Streams, class Frame>
  void deliver(Streams& streams, const std::string& mid, Frame frame) {
    typename Streams::mapped_type stream;
    {
      std::lock_guard lock(media_mutex_);
      auto it = streams.find(mid);
      if (it == streams.end())
        return;
      stream = it->second;
    }
    stream->push(std::move(frame));
  }

  static void add_video_figures(TrackStats& s, const VideoFigures& v) {
    s.frame_width = v.width;
    s.frame_height = v.height;
    s.frames_per_second = v.frames_per_second;
    s.frames = v.frames;
    s.implementation = v.implementation;
    s.power_efficient = v.power_efficient;
    if (s.outbound) {
      s.total_encode_seconds = v.total_encode_seconds;
      s.target_bitrate = v.target_bitrate;
    }
  }

  std::string remote_mime_type(const std::string& track_sid) const {
    std::lock_guard lock(state_mutex_);
    for (const auto& [psid, p] : remotes_) {
      for (const auto& t : p.tracks) {
        if (t.sid == track_sid)
          return t.mime_type;
      }
    }
    return {};
  }

  // Under media_mutex_: the stream of a subscribed track.
  template <class Streams>
  typename Streams::mapped_type stream_of(const Streams& streams, const std::string& track_sid) const {
    for (const auto& [mid, sid] : mid_to_track_) {
      if (sid == track_sid) {
        auto it = streams.find(mid);
        if (it != streams.end())
          return it->second;
      }
    }
    return nullptr;
  }

  template <class T>
  Result<T> run_on_io(asio::awaitable<T> task) {
    auto future = asio::co_spawn(io_, std::move(task), asio::use_future);
    if (future.wait_for(options_.connect_timeout) != std::future_status::ready) {
      return fail("mediaroom: timed out");
    }
    return future.get();
  }

  // Runs `fn` on the signalling thread and waits for it. Never from that thread.
  template <class Fn>
  void on_io(Fn fn) {
    std::promise<void> done;
    auto finished = done.get_future();
    asio::post(io_, [&] {
      fn();
      done.set_value();
    });
    finished.wait();
  }

  // Signalling up and answered, the room as the join answer has it, both peer connections made and the
  // publisher's negotiation started. `again`: a full reconnect, which announces everyone it finds.
  Result<wire::JoinResponse> join_session(bool again) {
    auto connected = run_on_io(SignalClient::connect(io_.get_executor(), signal_options(std::nullopt)));
    if (!connected)
      return std::unexpected(connected.error());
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
    set_signal(client);
    {
      std::lock_guard lock(state_mutex_);
      room_name_ = join.room().name();
      local_ = participant_from_wire(join.participant());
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
    asio::co_spawn(io_, read_loop(client), asio::detached);
    // The publisher connection carries our data channels: open it now so data can go at once.
    asio::post(io_, [this] {
      last_pong_ = std::chrono::steady_clock::now();
      negotiate_publisher();
    });
    return join;
  }

  // Both connections up and the data channels open both ways.
  Result<void> wait_media_ready() {
    std::unique_lock lock(state_mutex_);
    if (!ready_cv_.wait_for(lock, options_.connect_timeout, [&] {
          return (subscriber_up_ && reliable_open_ && incoming_open_) || failed_ || closed_;
        })) {
      return fail("mediaroom: timed out connecting the media");
    }
    if (closed_)
      return fail("mediaroom: closed");
    if (failed_)
      return fail("mediaroom: the media connection failed");
    return {};
  }

  SignalConnectOptions signal_options(std::optional<std::string> resume_sid) {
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

  void emit(RoomEvent e) { events_.push(std::move(e)); }

  bool stale(unsigned gen) const { return gen != generation_.load(); }

  std::shared_ptr<PeerConnection> publisher() const {
    std::lock_guard lock(peers_mutex_);
    return publisher_;
  }
  std::shared_ptr<PeerConnection> subscriber() const {
    std::lock_guard lock(peers_mutex_);
    return subscriber_;
  }

  std::shared_ptr<SignalClient> signal() {
    std::lock_guard lock(signal_mutex_);
    return signal_;
  }
  void set_signal(std::shared_ptr<SignalClient> client) {
    std::lock_guard lock(signal_mutex_);
    signal_ = std::move(client);
    // A loss reported before this was of an older socket.
    lost_again_ = false;
  }
  void send(const wire::SignalRequest& request) {
    if (auto client = signal())
      client->send(request);
  }

  PeerSettings peer_settings(std::string name, std::vector<IceServer> ice) const {
    PeerSettings s;
    s.name = std::move(name);
    s.ice_servers = std::move(ice);
    s.relay_only = options_.relay_only;
    s.loopback_only = options_.loopback_only;
    s.jitter_latency_ms = options_.jitter_latency_ms;
    s.sink_sync = options_.sink_sync;
    return s;
  }

  // Both peer connections of a new session. Their callbacks carry the session's generation: whatever
  // an older session's engine still reports is dropped.
  Result<void> open_peers(std::vector<IceServer> ice) {
    const unsigned gen = generation_.load();
    PeerCallbacks pub;
    pub.on_ice_candidate = [this, gen](unsigned mline, std::string candidate) {
      if (!stale(gen))
        trickle(wire::PUBLISHER, mline, std::move(candidate));
    };
    pub.on_data_open = [this, gen](const std::string& label) {
      if (label != "_reliable" || stale(gen))
        return;
      std::lock_guard lock(state_mutex_);
      reliable_open_ = true;
      ready_cv_.notify_all();
    };
    pub.on_state = [this, gen](PeerState s) {
      if (!stale(gen))
        peer_state(s);
    };
    auto publishing = PeerConnection::create(peer_settings("publisher", ice), std::move(pub));
    if (!publishing)
      return std::unexpected(publishing.error());
    std::shared_ptr<PeerConnection> publisher = std::move(*publishing);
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
    sub.on_data = [this, gen](const std::string&, std::string bytes) {
      if (!stale(gen))
        data_received(std::move(bytes));
    };
    // The server's data reaches us on the channels it opens on this connection.
    sub.on_data_open = [this, gen](const std::string& label) {
      if (label != "_reliable" || stale(gen))
        return;
      std::lock_guard lock(state_mutex_);
      incoming_open_ = true;
      ready_cv_.notify_all();
    };
    sub.on_remote_track = [this, gen](const std::string& mid, const std::string&, std::uint32_t ssrc,
                                      const std::string& encoding) {
      if (stale(gen))
        return;
      {
        std::lock_guard lock(media_mutex_);
        ssrc_to_mid_[ssrc] = mid;
        if (video_codec_named(encoding)) {
          // Only the newest picture is worth showing.
          video_streams_.try_emplace(mid, std::make_shared<VideoStream>(1));
        } else {
          streams_.try_emplace(mid, std::make_shared<AudioStream>(options_.remote_audio_queue_frames));
        }
      }
      asio::post(io_, [this, mid, gen] {
        if (!stale(gen))
          track_subscribed(mid);
      });
    };
    if (options_.key_provider) {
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
    std::lock_guard lock(peers_mutex_);
    publisher_ = std::move(publisher);
    subscriber_ = std::move(*receiving);
    return {};
  }

  // Encrypts our frames with our identity's current key; frames go unsent while we have no key.
  FrameTransform sender_encryption(std::string encoding = std::string(kOpusRtp.encoding_name)) {
    if (!options_.key_provider)
      return {};
    std::array<std::uint8_t, 4> salt{};
    RAND_bytes(salt.data(), salt.size());
    return [this, salt, encoding, counter = std::uint64_t{0}](
               std::span<const std::uint8_t> frame) mutable -> std::optional<std::vector<std::uint8_t>> {
      const std::string identity = local_participant().identity;
      const auto index = options_.key_provider->current_index(identity);
      const auto key = index ? options_.key_provider->key(identity, *index) : std::nullopt;
      if (!key) {
        encryption_state(identity, EncryptionState::missing_key);
        return std::nullopt;
      }
      // A per-track random prefix and a frame counter: never the same IV twice under one key.
      std::array<std::uint8_t, 12> iv{};
      std::copy(salt.begin(), salt.end(), iv.begin());
      ++counter;
      for (int i = 0; i < 8; ++i)
        iv[4 + i] = static_cast<std::uint8_t>(counter >> (56 - 8 * i));
      encryption_state(identity, EncryptionState::ok);
      return encrypt_frame(frame, *key, *index, iv, frame_layout(encoding, frame));
    };
  }

  std::optional<std::vector<std::uint8_t>> decrypt_received(const std::string& mid,
                                                            const std::string& encoding,
                                                            std::span<const std::uint8_t> frame) {
    // What we cannot tell the readable part of in an encrypted room is dropped.
    if (!rtp_codec_named(encoding))
      return std::nullopt;
    std::string track_sid;
    {
      std::lock_guard lock(media_mutex_);
      auto it = mid_to_track_.find(mid);
      if (it == mid_to_track_.end())
        return std::nullopt;
      track_sid = it->second;
    }
    std::string identity;
    {
      std::lock_guard lock(state_mutex_);
      for (const auto& [sid, p] : remotes_) {
        for (const auto& t : p.tracks) {
          if (t.sid == track_sid)
            identity = p.identity;
        }
      }
    }
    if (identity.empty())
      return std::nullopt;
    const auto index = frame_key_index(frame);
    const auto key = index ? options_.key_provider->key(identity, *index) : std::nullopt;
    if (!key) {
      encryption_state(identity, EncryptionState::missing_key);
      return std::nullopt;
    }
    auto plain = decrypt_frame(frame, *key, frame_layout(encoding, frame));
    if (!plain) {
      encryption_state(identity, EncryptionState::decryption_failed);
      return std::nullopt;
    }
    encryption_state(identity, EncryptionState::ok);
    return std::move(*plain);
  }

  // Reports a participant's encryption state when it changes.
  void encryption_state(const std::string& identity, EncryptionState state) {
    {
      std::lock_guard lock(encryption_mutex_);
      auto [it, added] = encryption_states_.try_emplace(identity, state);
      if (!added && it->second == state)
        return;
      it->second = state;
    }
    emit(event::EncryptionStateChanged{identity, state});
  }

  void peer_state(PeerState s) {
    if (s == PeerState::failed) {
      LOG_WARN("mediaroom: a peer connection failed");
      std::lock_guard lock(state_mutex_);
      failed_ = true;
      ready_cv_.notify_all();
    }
  }

  void trickle(wire::SignalTarget target, unsigned mline, std::string candidate) {
    wire::SignalRequest request;
    request.mutable_trickle()->set_target(target);
    request.mutable_trickle()->set_candidateinit(
        candidate_to_json({.candidate = std::move(candidate), .sdp_mid = "", .sdp_mline_index = mline}));
    send(request);
  }

  // The publishing negotiation: one offer at a time; a change while an offer is out is negotiated
  // again when its answer comes.
  void negotiate_publisher() {
    if (publisher_offer_out_) {
      publisher_again_ = true;
      return;
    }
    const auto peer = publisher();
    if (!peer)
      return;
    auto offer = peer->create_offer();
    if (!offer)
      return;
    std::string sdp = options_.offer_rewrite ? options_.offer_rewrite(*offer) : *offer;
    if (!peer->set_local_description(SdpType::offer, sdp))
      return;
    publisher_offer_out_ = true;
    wire::SignalRequest request;
    auto* description = request.mutable_offer();
    description->set_type("offer");
    description->set_sdp(sdp);
    description->set_id(++offer_id_);
    {
      std::lock_guard lock(state_mutex_);
      for (const auto& [sid, entry] : local_tracks_) {
        for (const auto& mid : entry.mids())
          (*description->mutable_mid_to_track_id())[mid] = entry.cid;
        offered_.push_back(entry);
      }
    }
    send(request);
  }

  void publisher_answer(const wire::SessionDescription& answer) {
    if (auto peer = publisher())
      peer->set_remote_description(SdpType::answer, answer.sdp());
    publisher_offer_out_ = false;
    for (const auto& entry : offered_)
      entry.release();
    offered_.clear();
    if (publisher_again_) {
      publisher_again_ = false;
      negotiate_publisher();
    }
  }

  void subscriber_offer(const wire::SessionDescription& offer) {
    {
      std::lock_guard lock(media_mutex_);
      for (const auto& [mid, track_sid] : offer.mid_to_track_id())
        mid_to_track_[mid] = track_sid;
    }
    const auto peer = subscriber();
    if (!peer || !peer->set_remote_description(SdpType::offer, offer.sdp()))
      return;
    auto answer = peer->create_answer();
    if (!answer || !peer->set_local_description(SdpType::answer, *answer))
      return;
    wire::SignalRequest request;
    request.mutable_answer()->set_type("answer");
    request.mutable_answer()->set_sdp(*answer);
    request.mutable_answer()->set_id(offer.id());
    send(request);
  }

  void track_subscribed(const std::string& mid) {
    std::string track_sid;
    {
      std::lock_guard lock(media_mutex_);
      auto it = mid_to_track_.find(mid);
      if (it == mid_to_track_.end())
        return;
      track_sid = it->second;
    }
    std::lock_guard lock(state_mutex_);
    for (const auto& [psid, p] : remotes_) {
      for (const auto& t : p.tracks) {
        if (t.sid == track_sid) {
          emit(event::TrackSubscribed{p.identity, t});
          return;
        }
      }
    }
  }

  void data_received(std::string bytes) {
    wire::DataPacket packet;
    if (!packet.ParseFromString(bytes) || !packet.has_user())
      return;
    DataMessage message;
    message.payload = packet.user().payload();
    if (packet.user().has_topic())
      message.topic = packet.user().topic();
    message.reliable = packet.kind() == wire::DataPacket::RELIABLE;
    message.sender_identity = packet.participant_identity().empty() ? packet.user().participant_identity()
                                                                    : packet.participant_identity();
    emit(event::DataReceived{std::move(message)});
  }

  void participant_update(const wire::ParticipantUpdate& update) {
    std::lock_guard lock(state_mutex_);
    if (pending_reconcile_) {
      for (const auto& info : update.participants())
        pending_reconcile_->insert(info.identity());
    }
    apply_participants(update.participants());
    // The first update after a resume names everyone still in the room.
    if (pending_reconcile_) {
      auto seen = std::move(*pending_reconcile_);
      pending_reconcile_.reset();
      drop_absent(seen);
    }
  }

  // Under state_mutex_.
  template <class Infos>
  void apply_participants(const Infos& infos) {
    for (const auto& info : infos) {
      if (info.sid() == local_.sid)
        continue;
      auto incoming = participant_from_wire(info);
      auto it = remotes_.find(info.sid());
      if (info.state() == wire::ParticipantInfo::DISCONNECTED) {
        if (it != remotes_.end())
          participant_left(it, reason_from_wire(info.disconnect_reason()));
        continue;
      }
      if (it == remotes_.end()) {
        emit(event::ParticipantConnected{incoming});
        for (const auto& t : incoming.tracks)
          emit(event::TrackPublished{incoming.identity, t});
        remotes_[info.sid()] = std::move(incoming);
        continue;
      }
      auto& known = it->second;
      for (const auto& t : incoming.tracks) {
        auto old = std::find_if(known.tracks.begin(), known.tracks.end(),
                                [&](const auto& k) { return k.sid == t.sid; });
        if (old == known.tracks.end()) {
          emit(event::TrackPublished{incoming.identity, t});
        } else if (old->muted != t.muted) {
          emit(event::TrackMuted{incoming.identity, t.sid, t.muted});
        }
      }
      for (const auto& k : known.tracks) {
        if (std::none_of(incoming.tracks.begin(), incoming.tracks.end(),
                         [&](const auto& t) { return t.sid == k.sid; })) {
          remote_track_gone(incoming.identity, k.sid);
        }
      }
      known = std::move(incoming);
    }
  }

  // Under state_mutex_: a remote participant left; its tracks go first.
  void participant_left(std::map<std::string, Participant>::iterator it, DisconnectReason reason) {
    Participant gone = std::move(it->second);
    remotes_.erase(it);
    active_speakers_.erase(gone.sid);
    for (const auto& t : gone.tracks)
      remote_track_gone(gone.identity, t.sid);
    emit(event::ParticipantDisconnected{std::move(gone), reason});
  }

  // Under state_mutex_: every remote participant whose identity is not in `present` left while we
  // could not hear of it.
  void drop_absent(const std::set<std::string>& present) {
    for (auto it = remotes_.begin(); it != remotes_.end();) {
      auto next = std::next(it);
      if (!present.contains(it->second.identity)) {
        LOG_INFO("synthesizing disconnect for absent participant: {}", it->second.identity);
        participant_left(it, DisconnectReason::unknown);
      }
      it = next;
    }
  }

  // A remote track is no longer published: its stream ends, so readers see the end.
  void remote_track_gone(const std::string& identity, const std::string& track_sid) {
    {
      std::lock_guard lock(media_mutex_);
      for (auto it = mid_to_track_.begin(); it != mid_to_track_.end(); ++it) {
        if (it->second != track_sid)
          continue;
        if (auto stream = streams_.find(it->first); stream != streams_.end()) {
          stream->second->end();
          streams_.erase(stream);
        }
        if (auto stream = video_streams_.find(it->first); stream != video_streams_.end()) {
          stream->second->end();
          video_streams_.erase(stream);
        }
        mid_to_track_.erase(it);
        break;
      }
    }
    emit(event::TrackUnpublished{identity, track_sid});
  }

  // The server moved us into another room: take its token and its participant list as the truth.
  void room_moved(const wire::RoomMovedResponse& moved) {
    std::lock_guard lock(state_mutex_);
    if (!moved.token().empty())
      token_ = moved.token();
    if (moved.has_participant()) {
      auto tracks = std::move(local_.tracks);
      local_ = participant_from_wire(moved.participant());
      if (local_.tracks.empty())
        local_.tracks = std::move(tracks);
    }
    std::set<std::string> present;
    for (const auto& other : moved.other_participants())
      present.insert(other.identity());
    drop_absent(present);
    apply_participants(moved.other_participants());
    if (moved.has_room())
      room_name_ = moved.room().name();
    emit(event::RoomMoved{room_name_});
  }

  // The server says which layers of one of our simulcast tracks anybody receives.
  void subscribed_qualities(const wire::SubscribedQualityUpdate& update) {
    if (!options_.dynacast)
      return;
    std::shared_ptr<VideoTrack> track;
    {
      std::lock_guard lock(state_mutex_);
      auto it = local_tracks_.find(update.track_sid());
      if (it == local_tracks_.end() || !it->second.video)
        return;
      track = it->second.video;
    }
    auto encodings = track->encodings();
    for (const auto& q : update.subscribed_qualities()) {
      const auto rid = rid_of_quality(static_cast<int>(q.quality()));
      for (auto& e : encodings) {
        if (e.rid == rid)
          e.active = q.enabled();
      }
    }
    if (auto ok = track->set_encodings(encodings); !ok)
      LOG_WARN("mediaroom: could not follow the server's layers: {}", ok.error().chain_text());
  }

  // The server took one of our tracks away: stop sending it, as if we had unpublished it.
  void local_track_removed(const std::string& track_sid) {
    std::string cid;
    std::string identity;
    {
      std::lock_guard lock(state_mutex_);
      auto it = local_tracks_.find(track_sid);
      if (it == local_tracks_.end())
        return;
      cid = it->second.cid;
      local_tracks_.erase(it);
      std::erase_if(local_.tracks, [&](const auto& t) { return t.sid == track_sid; });
      identity = local_.identity;
    }
    LOG_INFO("mediaroom: the server unpublished our track {}", track_sid);
    if (auto peer = publisher())
      peer->remove_track(cid);
    std::erase(published_cids_, cid);
    negotiate_publisher();
    emit(event::TrackUnpublished{identity, track_sid});
  }

  std::string identity_of(const std::string& sid) {
    if (sid == local_.sid)
      return local_.identity;
    auto it = remotes_.find(sid);
    return it == remotes_.end() ? std::string() : it->second.identity;
  }

  // Returns false when the session is over.
  bool dispatch(const wire::SignalResponse& r) {
    using R = wire::SignalResponse;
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
        auto peer = r.trickle().target() == wire::PUBLISHER ? publisher() : subscriber();
        if (peer)
          peer->add_ice_candidate(candidate->sdp_mline_index, candidate->candidate);
        break;
      }
      case R::kUpdate:
        participant_update(r.update());
        break;
      case R::kTrackPublished:
        if (auto it = pending_publish_.find(r.track_published().cid()); it != pending_publish_.end()) {
          it->second->set_value(r.track_published().track());
          pending_publish_.erase(it);
        }
        break;
      case R::kLeave:
        if (r.leave().action() == wire::LeaveRequest::DISCONNECT) {
          LOG_INFO("mediaroom: the server ended the session (reason {})",
                   static_cast<int>(r.leave().reason()));
          emit(event::Disconnected{reason_from_wire(r.leave().reason())});
          return false;
        }
        // The server wants us on a new socket (resume), or in a new session (reconnect): dropping this
        // socket starts either.
        if (r.leave().action() == wire::LeaveRequest::RECONNECT) {
          LOG_INFO("mediaroom: the server asks us to join again");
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
        for (const auto& s : r.speakers_changed().speakers()) {
          if (s.active()) {
            active_speakers_[s.sid()] = s.level();
          } else {
            active_speakers_.erase(s.sid());
          }
        }
        std::vector<std::pair<float, std::string>> loudest;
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
        emit(event::SubscriptionPermissionChanged{identity_of(u.participant_sid()), u.track_sid(),
                                                  u.allowed()});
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
      default:
        break;
    }
    return true;
  }

  asio::awaitable<void> read_loop(std::shared_ptr<SignalClient> client) {
    for (;;) {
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

  // On the signalling thread: the session's socket went down. The reconnect runs on a thread of its own,
  // since it waits for the engine and the server as the first connect does.
  void connection_lost() {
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

  // Resumes the session when the server still has it; otherwise, or when the server asks for it, joins
  // the room anew. Stops when the room is closed.
  void reconnect() {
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
  bool wait_before_retry() {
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
  Result<void> resume_session() {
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
  Result<void> restart_session() {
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
  Result<void> republish(LocalTrackEntry entry) {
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
  void restore_requests() {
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

  void remember(const std::string& track_sid, std::string kind, const wire::SignalRequest& request) {
    std::lock_guard lock(state_mutex_);
    track_requests_[{track_sid, std::move(kind)}] = request;
  }

  // Every remote participant leaves with the old session (their tracks first).
  void drop_remote_participants() {
    std::lock_guard lock(state_mutex_);
    while (!remotes_.empty())
      participant_left(remotes_.begin(), DisconnectReason::unknown);
    active_speakers_.clear();
    pending_reconcile_.reset();
  }

  // On the signalling thread, so nothing the old session says comes in between: closes its socket and
  // peer connections and forgets what belonged to them. Our tracks wait to be published again.
  void end_session() {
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
    publisher_offer_out_ = false;
    publisher_again_ = false;
    offered_.clear();
    published_cids_.clear();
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

  asio::awaitable<void> ping_loop() {
    asio::steady_timer timer(io_);
    last_pong_ = std::chrono::steady_clock::now();
    while (!closed_ && !closed_by_server_) {
      timer.expires_after(ping_interval_);
      auto [ec] = co_await timer.async_wait(kTuple);
      if (ec || closed_)
        co_return;
      if (std::chrono::steady_clock::now() - last_pong_ > ping_timeout_) {
        // No answer for too long: drop the socket; the read loop resumes.
        signal()->close();
        last_pong_ = std::chrono::steady_clock::now();
        continue;
      }
      wire::SignalRequest ping;
      ping.mutable_ping_req()->set_timestamp(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::system_clock::now().time_since_epoch())
                                                 .count());
      send(ping);
    }
  }

  std::string url_;
  std::string token_;
  RoomOptions options_;
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
  std::thread thread_;
  std::mutex signal_mutex_;
  std::shared_ptr<SignalClient> signal_;  // replaced when a session resumes
  // Replaced by a full reconnect; shared, so a call in progress keeps the one it started with.
  mutable std::mutex peers_mutex_;
  std::shared_ptr<PeerConnection> publisher_;
  std::shared_ptr<PeerConnection> subscriber_;
  BlockingQueue<RoomEvent> events_;
  std::atomic<bool> closed_{false};
  std::atomic<int> cid_counter_{0};

  // Set by the signalling thread or the reconnect: no more reconnecting.
  std::atomic<bool> closed_by_server_{false};
  std::atomic<bool> reconnecting_{false};
  std::atomic<bool> lost_again_{false};
  // The next reconnect joins anew instead of resuming.
  std::atomic<bool> full_reconnect_{false};
  // Counts sessions: a callback of an older session's peers is dropped.
  std::atomic<unsigned> generation_{0};
  std::thread reconnect_thread_;  // started and joined on the signalling thread, or joined by close()
  asio::cancellation_signal retry_cancel_;  // on the signalling thread
  // Held while tracks are published or changed and while a full reconnect swaps the session.
  std::mutex session_mutex_;
  std::vector<LocalTrackEntry> to_republish_;  // under session_mutex_

  // On the signalling thread only.
  bool publisher_offer_out_ = false;
  bool publisher_again_ = false;
  std::uint32_t offer_id_ = 0;
  std::vector<std::string> published_cids_;
  std::vector<LocalTrackEntry> offered_;  // in the offer that is out
  std::map<std::string, std::shared_ptr<std::promise<wire::TrackInfo>>> pending_publish_;
  std::chrono::seconds ping_interval_{5};
  std::chrono::seconds ping_timeout_{15};
  std::chrono::steady_clock::time_point last_pong_{};

  mutable std::mutex state_mutex_;
  std::condition_variable ready_cv_;
  bool subscriber_up_ = false;
  bool reliable_open_ = false;
  bool incoming_open_ = false;
  bool failed_ = false;
  std::string room_name_;
  Participant local_;
  std::map<std::string, Participant> remotes_;
  std::map<std::string, LocalTrackEntry> local_tracks_;
  std::map<std::string, float> active_speakers_;
  // What we asked about remote tracks (by sid and kind of request) and who may have ours: sent again
  // after a full reconnect.
  std::map<std::pair<std::string, std::string>, wire::SignalRequest> track_requests_;
  std::optional<wire::SignalRequest> permission_request_;
  // Between a resume and the server's first participant update after it: who that update names.
  std::optional<std::set<std::string>> pending_reconcile_;

  std::mutex encryption_mutex_;
  std::map<std::string, EncryptionState> encryption_states_;

  std::mutex media_mutex_;  // what the engine's threads touch
  std::map<std::string, std::string> mid_to_track_;
  std::map<std::uint32_t, std::string> ssrc_to_mid_;
  std::map<std::string, std::shared_ptr<AudioStream>> streams_;
  std::map<std::string, std::shared_ptr<VideoStream>> video_streams_;
};

}  // namespace

Result<std::unique_ptr<MediaRoom>> connect_room(std::string server_url, std::string token,
                                                RoomOptions options) {
  auto room = std::make_unique<Room>(std::move(server_url), std::move(token), std::move(options));
  if (auto ok = room->connect(); !ok) {
    return std::unexpected(ok.error().context("mediaroom: could not join the room"));
  }
  return room;
}

}  // namespace brelk::mediaroom
