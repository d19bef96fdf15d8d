#include <openssl/rand.h>

#include <boost/asio/as_tuple.hpp>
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
constexpr int kResumeAttempts = 5;
constexpr auto kResumeBackoff = 300ms;

class Room final : public MediaRoom {
 public:
  Room(std::string url, std::string token, RoomOptions options)
      : url_(std::move(url)), token_(std::move(token)), options_(std::move(options)) {}

  ~Room() override { close(); }

  Result<void> connect() {
    thread_ = std::thread([this] { io_.run(); });
    auto connected = run_on_io(SignalClient::connect(io_.get_executor(), signal_options(std::nullopt)));
    if (!connected)
      return std::unexpected(connected.error());
    if (!*connected)
      return std::unexpected((*connected).error());
    auto& first = (*connected)->first;
    if (!first.has_join())
      return fail("mediaroom: the server did not answer the join");
    set_signal((*connected)->client);
    const auto& join = first.join();
    if (!join.alternative_url().empty())
      return fail("mediaroom: the server sent us elsewhere");
    {
      std::lock_guard lock(state_mutex_);
      room_name_ = join.room().name();
      local_ = participant_from_wire(join.participant());
      for (const auto& other : join.other_participants()) {
        remotes_[other.sid()] = participant_from_wire(other);
      }
    }
    ping_interval_ = std::chrono::seconds(join.ping_interval() > 0 ? join.ping_interval() : 5);
    ping_timeout_ = std::chrono::seconds(join.ping_timeout() > 0 ? join.ping_timeout() : 15);
    std::vector<IceServer> ice;
    for (const auto& server : join.ice_servers()) {
      ice.push_back({{server.urls().begin(), server.urls().end()}, server.username(), server.credential()});
    }
    if (auto ok = open_peers(std::move(ice)); !ok)
      return ok;
    asio::co_spawn(io_, read_loop(signal()), asio::detached);
    asio::co_spawn(io_, ping_loop(), asio::detached);
    // The publisher connection carries our data channels: open it now so data can go at once.
    asio::post(io_, [this] { negotiate_publisher(); });
    std::unique_lock lock(state_mutex_);
    if (!ready_cv_.wait_for(lock, options_.connect_timeout, [&] {
          return (subscriber_up_ && reliable_open_ && incoming_open_) || failed_;
        })) {
      return fail("mediaroom: timed out connecting the media");
    }
    if (failed_)
      return fail("mediaroom: the media connection failed");
    return {};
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
    const std::string cid = "TR_local_" + std::to_string(++cid_counter_);
    auto feed = publisher_->add_audio_track({.stream_id = cid,
                                             .bitrate = options.bitrate,
                                             .dtx = options.dtx,
                                             .transform_sent = sender_encryption()});
    if (!feed)
      return std::unexpected(feed.error());
    wire::AddTrackRequest add;
    add.set_name(options.name);
    add.set_type(wire::AUDIO);
    add.set_source(source_to_wire(options.source));
    add.set_disable_dtx(!options.dtx);
    auto info = request_track(cid, std::move(add));
    if (!info)
      return std::unexpected(info.error());
    auto track = std::make_shared<AudioTrack>(info->sid(), *feed);
    track_published(*info, {cid, track, nullptr});
    return track;
  }

  Result<std::shared_ptr<LocalVideoTrack>> publish_video(PublishVideoOptions options) override {
    const auto codec = rtp_video_codec(options.codec);
    if (!codec)
      return fail("mediaroom: " + std::string(codec_mime(options.codec)) + " video cannot be sent here");
    if (options.width < 2 || options.height < 2 || options.max_bitrate <= 0 || !(options.max_framerate > 0))
      return fail("mediaroom: a video track needs a size, a bitrate and a frame rate");
    const std::string cid = "TR_local_" + std::to_string(++cid_counter_);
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
    auto feed = publisher_->add_video_track({.stream_id = cid,
                                             .codec = options.codec,
                                             .width = options.width,
                                             .height = options.height,
                                             .encodings = encodings,
                                             .make_transform_sent = std::move(encryption)});
    if (!feed)
      return std::unexpected(feed.error());
    wire::AddTrackRequest add;
    add.set_name(options.name);
    add.set_type(wire::VIDEO);
    add.set_source(source_to_wire(options.source));
    add.set_width(static_cast<std::uint32_t>(options.width));
    add.set_height(static_cast<std::uint32_t>(options.height));
    add.set_stream(options.stream);
    auto* simulcast = add.add_simulcast_codecs();
    simulcast->set_codec(std::string(codec->encoding_name));
    simulcast->set_cid(cid);
    for (const auto& e : (*feed)->encodings()) {
      auto* layer = add.add_layers();
      layer->set_quality(static_cast<wire::VideoQuality>(quality_of_rid(e.rid)));
      layer->set_width(static_cast<std::uint32_t>(e.width));
      layer->set_height(static_cast<std::uint32_t>(e.height));
      layer->set_bitrate(static_cast<std::uint32_t>(e.max_bitrate));
      layer->set_ssrc(e.ssrc);
      layer->set_rid(e.rid);
    }
    auto info = request_track(cid, std::move(add));
    if (!info)
      return std::unexpected(info.error());
    auto track = std::make_shared<VideoTrack>(info->sid(), *feed, options);
    track_published(*info, {cid, nullptr, track});
    return track;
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
    if (result.wait_for(options_.connect_timeout) != std::future_status::ready) {
      asio::post(io_, [this, cid] { pending_publish_.erase(cid); });
      publisher_->remove_track(cid);
      return fail("mediaroom: the server did not confirm the track");
    }
    return result.get();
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
    publisher_->remove_track(cid);
    asio::post(io_, [this, cid] {
      std::erase(published_cids_, cid);
      negotiate_publisher();
    });
    return {};
  }

  Result<void> set_muted(const std::string& track_sid, bool muted) override {
    {
      std::lock_guard lock(state_mutex_);
      auto it = local_tracks_.find(track_sid);
      if (it == local_tracks_.end())
        return fail("mediaroom: no such local track");
      it->second.set_muted(muted);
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
    send(request);
    return {};
  }

  Result<void> set_track_enabled(const std::string& track_sid, bool enabled) override {
    wire::SignalRequest request;
    request.mutable_track_setting()->add_track_sids(track_sid);
    request.mutable_track_setting()->set_disabled(!enabled);
    request.mutable_track_setting()->set_quality(wire::HIGH);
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
    if (!publisher_->send_data(
            message.reliable ? "_reliable" : "_lossy",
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
    };
    std::map<std::uint32_t, Local> local_by_ssrc;
    {
      std::lock_guard lock(state_mutex_);
      for (const auto& [sid, t] : local_tracks_) {
        for (const auto& [ssrc, rid] : t.ssrcs())
          local_by_ssrc[ssrc] = {sid, rid, t.video ? TrackKind::video : TrackKind::audio};
      }
    }
    for (auto* peer : {publisher_.get(), subscriber_.get()}) {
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
        if (e.kind == RtpStreamStats::Kind::outbound && peer == publisher_.get()) {
          auto it = local_by_ssrc.find(e.ssrc);
          if (it == local_by_ssrc.end())
            continue;
          s.track_sid = it->second.sid;
          s.rid = it->second.rid;
          s.kind = it->second.kind;
          s.outbound = true;
        } else if (e.kind == RtpStreamStats::Kind::inbound && peer == subscriber_.get()) {
          std::lock_guard lock(media_mutex_);
          auto mid = ssrc_to_mid_.find(e.ssrc);
          if (mid == ssrc_to_mid_.end())
            continue;
          auto sid = mid_to_track_.find(mid->second);
          s.track_sid = sid == mid_to_track_.end() ? "" : sid->second;
          s.kind = video_streams_.contains(mid->second) ? TrackKind::video : TrackKind::audio;
          s.outbound = false;
        } else {
          continue;
        }
        out.push_back(s);
      }
    }
    return out;
  }

  void close() override {
    if (closed_.exchange(true))
      return;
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
    if (publisher_)
      publisher_->close();
    if (subscriber_)
      subscriber_->close();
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

  SignalConnectOptions signal_options(std::optional<std::string> resume_sid) {
    SignalConnectOptions o;
    o.server_url = url_;
    o.params.token = token_;
    o.params.auto_subscribe = options_.auto_subscribe;
    o.params.adaptive_stream = options_.adaptive_stream;
    o.params.resume_sid = std::move(resume_sid);
    o.timeout = options_.connect_timeout;
    return o;
  }

  void emit(RoomEvent e) { events_.push(std::move(e)); }

  std::shared_ptr<SignalClient> signal() {
    std::lock_guard lock(signal_mutex_);
    return signal_;
  }
  void set_signal(std::shared_ptr<SignalClient> client) {
    std::lock_guard lock(signal_mutex_);
    signal_ = std::move(client);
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

  Result<void> open_peers(std::vector<IceServer> ice) {
    PeerCallbacks pub;
    pub.on_ice_candidate = [this](unsigned mline, std::string candidate) {
      trickle(wire::PUBLISHER, mline, std::move(candidate));
    };
    pub.on_data_open = [this](const std::string& label) {
      if (label != "_reliable")
        return;
      std::lock_guard lock(state_mutex_);
      reliable_open_ = true;
      ready_cv_.notify_all();
    };
    pub.on_state = [this](PeerState s) { peer_state(s); };
    auto publisher = PeerConnection::create(peer_settings("publisher", ice), std::move(pub));
    if (!publisher)
      return std::unexpected(publisher.error());
    publisher_ = std::move(*publisher);
    if (auto ok = publisher_->create_data_channel("_reliable", true, std::nullopt); !ok)
      return ok;
    if (auto ok = publisher_->create_data_channel("_lossy", false, 0); !ok)
      return ok;

    PeerCallbacks sub;
    sub.on_ice_candidate = [this](unsigned mline, std::string candidate) {
      trickle(wire::SUBSCRIBER, mline, std::move(candidate));
    };
    sub.on_state = [this](PeerState s) {
      if (s == PeerState::connected) {
        std::lock_guard lock(state_mutex_);
        subscriber_up_ = true;
        ready_cv_.notify_all();
      }
      peer_state(s);
    };
    sub.on_data = [this](const std::string&, std::string bytes) { data_received(std::move(bytes)); };
    // The server's data reaches us on the channels it opens on this connection.
    sub.on_data_open = [this](const std::string& label) {
      if (label != "_reliable")
        return;
      std::lock_guard lock(state_mutex_);
      incoming_open_ = true;
      ready_cv_.notify_all();
    };
    sub.on_remote_track = [this](const std::string& mid, const std::string&, std::uint32_t ssrc,
                                 const std::string& encoding) {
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
      asio::post(io_, [this, mid] { track_subscribed(mid); });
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
    auto subscriber = PeerConnection::create(peer_settings("subscriber", ice), std::move(sub));
    if (!subscriber)
      return std::unexpected(subscriber.error());
    subscriber_ = std::move(*subscriber);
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
    auto offer = publisher_->create_offer();
    if (!offer)
      return;
    std::string sdp = options_.offer_rewrite ? options_.offer_rewrite(*offer) : *offer;
    if (!publisher_->set_local_description(SdpType::offer, sdp))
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
    publisher_->set_remote_description(SdpType::answer, answer.sdp());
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
    if (!subscriber_->set_remote_description(SdpType::offer, offer.sdp()))
      return;
    auto answer = subscriber_->create_answer();
    if (!answer || !subscriber_->set_local_description(SdpType::answer, *answer))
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
    publisher_->remove_track(cid);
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
        auto& peer = r.trickle().target() == wire::PUBLISHER ? publisher_ : subscriber_;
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
        // The server wants us on a new socket: dropping this one starts the resume.
        LOG_INFO("mediaroom: the server asks us to reconnect");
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
      case R::kRefreshToken:
        token_ = r.refresh_token();
        break;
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

  asio::awaitable<void> read_loop(std::shared_ptr<SignalClient> signal) {
    for (;;) {
      auto response = co_await signal->receive();
      if (closed_)
        co_return;
      if (!response) {
        co_await resume();
        co_return;
      }
      if (!dispatch(*response)) {
        closed_by_server_ = true;
        co_return;
      }
    }
  }

  // The signalling socket went down: resume the session on a new socket, keeping the media.
  asio::awaitable<void> resume() {
    LOG_INFO("mediaroom: signalling lost, resuming the session");
    emit(event::Reconnecting{});
    const std::string sid = local_participant().sid;
    for (int attempt = 0; attempt < kResumeAttempts && !closed_; ++attempt) {
      auto connected = co_await SignalClient::connect(io_.get_executor(), signal_options(sid));
      if (connected && connected->first.has_reconnect()) {
        {
          std::lock_guard lock(state_mutex_);
          pending_reconcile_.emplace();
        }
        set_signal(connected->client);
        last_pong_ = std::chrono::steady_clock::now();
        LOG_INFO("mediaroom: session resumed");
        emit(event::Reconnected{});
        asio::co_spawn(io_, read_loop(connected->client), asio::detached);
        co_return;
      }
      asio::steady_timer wait(io_, kResumeBackoff * (attempt + 1));
      co_await wait.async_wait(kTuple);
    }
    if (!closed_)
      emit(event::Disconnected{DisconnectReason::signal_close});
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
  std::unique_ptr<PeerConnection> publisher_;
  std::unique_ptr<PeerConnection> subscriber_;
  BlockingQueue<RoomEvent> events_;
  std::atomic<bool> closed_{false};
  std::atomic<int> cid_counter_{0};

  // On the signalling thread only.
  bool closed_by_server_ = false;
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
