#include "testing/mediaserver/room_media.h"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "base/log/log.h"
#include "platform/mediaroom/data_channels.h"
#include "platform/mediaroom/peer/audio_level.h"
#include "platform/mediaroom/peer/peer_connection.h"
#include "platform/mediaroom/peer/rtp_packet.h"
#include "platform/mediaroom/signal/candidate.h"
#include "testing/mediaserver/delay_line.h"
#include "testing/mediaserver/key_frame_start.h"
#include "testing/mediaserver/layer_switch.h"
#include "testing/mediaserver/offer_tracks.h"
#include "testing/mediaserver/simulcast_sdp.h"
#include "testing/mediaserver/speaker_level.h"

namespace brelk::mediaserver {
namespace {

constexpr std::string_view kLogTarget = "brelk_mediaserver::media";
namespace asio = boost::asio;
namespace wire = mediaroom::wire;
using mediaroom::PeerConnection;
using mediaroom::SdpType;

class Media;

// Lifetime guard shared with engine callbacks: once the media is gone, late callbacks do nothing.
struct Alive {
  std::mutex m;
  Media* media = nullptr;
};

class Media final : public ParticipantMedia {
 public:
  Media(asio::any_io_executor executor, MediaEvents& events, std::string sid,
        ParticipantMediaSettings settings)
      : executor_(std::move(executor)),
        events_(events),
        sid_(std::move(sid)),
        settings_(settings),
        alive_(std::make_shared<Alive>()) {
    alive_->media = this;
    if (settings_.audio_jitter > std::chrono::milliseconds::zero())
      delay_line_ = std::make_unique<DelayLine>(settings_.audio_jitter);
  }

  ~Media() override {
    delay_line_.reset();  // before the feeds it pushes to close
    {
      std::lock_guard lock(alive_->m);
      alive_->media = nullptr;
    }
    if (publisher_)
      publisher_->close();
    if (subscriber_)
      subscriber_->close();
  }

  Result<void> open() {
    auto publisher = PeerConnection::create(
        peer_settings("pub-" + sid_, mediaroom::PeerSettings::Receive::rtp), callbacks(wire::PUBLISHER));
    if (!publisher)
      return std::unexpected(publisher.error());
    publisher_ = std::move(*publisher);
    auto subscriber =
        PeerConnection::create(peer_settings("sub-" + sid_, mediaroom::PeerSettings::Receive::decoded_audio),
                               callbacks(wire::SUBSCRIBER));
    if (!subscriber)
      return std::unexpected(subscriber.error());
    subscriber_ = std::move(*subscriber);
    return {};
  }

  void start() override {
    subscriber_->create_data_channel("_reliable", true, std::nullopt);
    subscriber_->create_data_channel("_lossy", false, 0);
    negotiate_subscriber();
  }

  void publisher_offer(const wire::SessionDescription& offer) override {
    {
      std::lock_guard lock(forward_mutex_);
      // The offer's own map first, else the sections' msids: never the order the tracks were asked
      // for in, which the engine's order of arrival need not keep.
      for (const auto& [mid, cid] : msid_track_ids(offer.sdp()))
        mid_to_cid_[mid] = cid;
      for (const auto& [mid, cid] : offer.mid_to_track_id())
        mid_to_cid_[mid] = cid;
      layered_mids_ = layer_id_extensions(offer.sdp());
      audio_level_ids_ = audio_level_extensions(offer.sdp());
    }
    if (!publisher_->set_remote_description(SdpType::offer, offer.sdp()))
      return;
    // The engine answers one stream per section and no header extension: current clients send their
    // video in layers, and put levels on their audio only once the answer takes them.
    auto answer = publisher_->create_answer();
    if (answer)
      answer = answer_with_audio_levels(offer.sdp(), answer_with_simulcast(offer.sdp(), *answer));
    if (!answer || !publisher_->set_local_description(SdpType::answer, *answer))
      return;
    wire::SignalResponse response;
    response.mutable_answer()->set_type("answer");
    response.mutable_answer()->set_sdp(*answer);
    response.mutable_answer()->set_id(offer.id());
    events_.send_to(sid_, response);
  }

  void subscriber_answer(const wire::SessionDescription& answer) override {
    subscriber_->set_remote_description(SdpType::answer, answer.sdp());
    offer_in_flight_ = false;
    for (auto& feed : offered_) {
      feed->release();
      if (auto it = on_released_.find(feed); it != on_released_.end()) {
        auto then = std::move(it->second);
        on_released_.erase(it);
        then();
      }
    }
    offered_.clear();
    if (renegotiate_) {
      renegotiate_ = false;
      negotiate_subscriber();
    }
  }

  void add_candidate(const wire::TrickleRequest& trickle) override {
    auto candidate = mediaroom::candidate_from_json(trickle.candidateinit());
    if (!candidate)
      return;
    auto& peer = trickle.target() == wire::PUBLISHER ? publisher_ : subscriber_;
    peer->add_ice_candidate(candidate->sdp_mline_index, candidate->candidate);
  }

  void expect_track(const std::string& cid, const std::string& track_sid, bool video,
                    DeclaredLayers layers) override {
    std::lock_guard lock(forward_mutex_);
    cid_to_track_[cid] = track_sid;
    expected_.push_back({track_sid, video});
    published_[track_sid].declared = std::move(layers);
  }

  void forward_track(const std::string& track_sid, ParticipantMedia& subscriber) override {
    auto& to = static_cast<Media&>(subscriber);
    std::string encoding;
    {
      std::lock_guard lock(forward_mutex_);
      auto it = published_.find(track_sid);
      if (it == published_.end() || it->second.layers.empty())
        return;  // not flowing yet: track_ready comes later
      if (it->second.forwards.contains(&to))
        return;
      encoding = it->second.encoding;
    }
    auto feed = to.subscriber_->add_rtp_track(stream_id(track_sid), encoding);
    if (!feed)
      return;
    {
      std::lock_guard lock(forward_mutex_);
      auto& track = published_[track_sid];
      auto& forward = track.forwards[&to];
      forward.feed = *feed;
      forward.layers.switch_to(track.layer_for(forward.quality));
    }
    // Once the subscriber has the track, the stream starts with a key frame.
    to.sent_tracks_[track_sid] = *feed;
    to.on_released_[*feed] = [alive = alive_, track_sid, subscriber = &to] {
      std::lock_guard lock(alive->m);
      if (alive->media)
        alive->media->start_at_key_frame(track_sid, *subscriber);
    };
    to.negotiate_subscriber();
    announce_layers(track_sid);
  }

  void set_quality(const std::string& track_sid, ParticipantMedia& subscriber, int quality) override {
    auto& to = static_cast<Media&>(subscriber);
    std::vector<LayerSource> asked;
    {
      std::lock_guard lock(forward_mutex_);
      auto it = published_.find(track_sid);
      if (it == published_.end())
        return;
      auto forward = it->second.forwards.find(&to);
      if (forward == it->second.forwards.end())
        return;
      forward->second.quality = quality;
      if (forward->second.layers.switch_to(it->second.layer_for(quality)))
        asked.push_back(forward->second.layers.target());
    }
    announce_layers(track_sid);
    ask_key_frames(track_sid, asked);
  }

  // The subscriber's side of a forward has just been accepted: what it gets starts with a key frame.
  void start_at_key_frame(const std::string& track_sid, Media& to) {
    std::vector<LayerSource> asked;
    {
      std::lock_guard lock(forward_mutex_);
      auto it = published_.find(track_sid);
      if (it == published_.end())
        return;
      auto forward = it->second.forwards.find(&to);
      if (forward != it->second.forwards.end() && forward->second.layers.restart())
        asked.push_back(forward->second.layers.target());
    }
    ask_key_frames(track_sid, asked);
  }

  void stop_forward(const std::string& track_sid, ParticipantMedia& subscriber) override {
    auto& to = static_cast<Media&>(subscriber);
    {
      std::lock_guard lock(forward_mutex_);
      auto it = published_.find(track_sid);
      if (it == published_.end() || !it->second.forwards.erase(&to))
        return;
    }
    if (auto sent = to.sent_tracks_.find(track_sid); sent != to.sent_tracks_.end()) {
      to.on_released_.erase(sent->second);
      to.sent_tracks_.erase(sent);
    }
    to.subscriber_->remove_track(stream_id(track_sid));
    to.negotiate_subscriber();
    announce_layers(track_sid);
  }

  void stall_forwards(ParticipantMedia& subscriber) override {
    std::lock_guard lock(forward_mutex_);
    stalled_.insert(&static_cast<Media&>(subscriber));
  }

  void resume_forwards(ParticipantMedia& subscriber) override {
    std::lock_guard lock(forward_mutex_);
    stalled_.erase(&static_cast<Media&>(subscriber));
  }

  void drop_peer(ParticipantMedia& other) override {
    auto& to = static_cast<Media&>(other);
    std::vector<std::string> changed;
    {
      std::lock_guard lock(forward_mutex_);
      stalled_.erase(&to);
      packets_sent_.erase(&to);
      for (auto& [track_sid, track] : published_) {
        if (track.forwards.erase(&to))
          changed.push_back(track_sid);
      }
    }
    for (const auto& track_sid : changed)
      announce_layers(track_sid);
  }

  // Subscribers' peers group a forwarded track under "<publisher sid>|<track sid>", as the protocol's
  // clients read the stream id.
  std::string stream_id(const std::string& track_sid) const { return sid_ + "|" + track_sid; }

  void send_data(const wire::DataPacket& packet) override {
    const std::string bytes = packet.SerializeAsString();
    subscriber_->send_data(packet.kind() == wire::DataPacket::LOSSY
                               ? std::string(mediaroom::kLossyChannel)
                               : std::string(mediaroom::kReliableChannel),
                           std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  }

  std::uint64_t packets_received() override {
    std::lock_guard lock(forward_mutex_);
    return packets_received_;
  }

  std::uint64_t packets_sent_to(ParticipantMedia& subscriber) override {
    std::lock_guard lock(forward_mutex_);
    const auto sent = packets_sent_.find(&static_cast<Media&>(subscriber));
    return sent == packets_sent_.end() ? 0 : sent->second;
  }

  float take_audio_level() override {
    std::lock_guard lock(forward_mutex_);
    return speaker_level_.take();
  }

 private:
  mediaroom::PeerSettings peer_settings(std::string name, mediaroom::PeerSettings::Receive receive) const {
    mediaroom::PeerSettings s;
    s.name = std::move(name);
    s.loopback_only = settings_.loopback_ice;
    s.jitter_latency_ms = settings_.jitter_latency_ms;
    s.receive = receive;
    return s;
  }

  // Runs `fn` on the server thread if this media still exists then.
  template <class Fn>
  void on_server(Fn fn) {
    asio::post(executor_, [alive = alive_, fn = std::move(fn)]() mutable {
      Media* media = nullptr;
      {
        std::lock_guard lock(alive->m);
        media = alive->media;
      }
      if (media)
        fn(*media);
    });
  }

  mediaroom::PeerCallbacks callbacks(wire::SignalTarget target) {
    mediaroom::PeerCallbacks cb;
    cb.on_ice_candidate = [this, target](unsigned mline, std::string candidate) {
      on_server([target, mline, candidate = std::move(candidate)](Media& m) {
        wire::SignalResponse response;
        response.mutable_trickle()->set_target(target);
        response.mutable_trickle()->set_candidateinit(
            mediaroom::candidate_to_json({.candidate = candidate, .sdp_mid = "", .sdp_mline_index = mline}));
        m.events_.send_to(m.sid_, response);
      });
    };
    if (target == wire::SUBSCRIBER) {
      return cb;
    }
    cb.on_data = [this](const std::string& label, std::string bytes) {
      wire::DataPacket packet;
      if (!packet.ParseFromString(bytes))
        return;
      // The channel says how a packet travels; the packet's own kind is a leftover older clients fill.
      packet.set_kind(mediaroom::is_lossy_channel(label) ? wire::DataPacket::LOSSY
                                                         : wire::DataPacket::RELIABLE);
      on_server([packet = std::move(packet)](Media& m) { m.events_.data_from(m.sid_, packet); });
    };
    cb.on_remote_track = [this](const std::string& mid, const std::string&, std::uint32_t ssrc,
                                const std::string& encoding) {
      on_server([mid, ssrc, encoding](Media& m) { m.track_arrived(mid, ssrc, encoding); });
    };
    cb.on_rtp_packet = [this](const std::string& mid, std::span<const std::uint8_t> packet) {
      if (packet.size() < 12)
        return;
      std::lock_guard lock(forward_mutex_);
      LayerSource source{.mid = mid};
      if (auto layered = layered_mids_.find(mid); layered != layered_mids_.end()) {
        // Layers of one section are told apart by their SSRC, which their first packets name.
        source.ssrc = mediaroom::read_be32(packet, 8);
        if (!layer_ssrcs_seen_.contains(source.ssrc)) {
          const auto rid = rtp_stream_id(packet, layered->second);
          const auto quality = rid ? quality_of_rid(*rid) : std::nullopt;
          if (!quality)
            return;
          layer_ssrcs_seen_.insert(source.ssrc);
          // A layer starts with a key frame: whoever it suits switches to it at this very packet, or
          // would wait for the next one, which the sender may not send for a while.
          if (auto known = mid_track_.find(mid); known != mid_track_.end()) {
            auto& published = published_[known->second];
            if (!published.layers.empty()) {
              published.layers[*quality] = source;
              for (auto& [to, forward] : published.forwards)
                forward.layers.switch_to(published.layer_for(forward.quality));
            }
          }
          on_server([source, quality = *quality](Media& m) { m.layer_arrived(source, quality); });
        }
      }
      auto track = mid_track_.find(mid);
      if (track == mid_track_.end())
        return;
      auto& published = published_[track->second];
      ++packets_received_;
      if (auto id = audio_level_ids_.find(mid); !published.video && id != audio_level_ids_.end()) {
        if (const auto level = mediaroom::read_audio_level(packet, id->second))
          speaker_level_.add(level->level);
      }
      if (!published.video && settings_.audio_loss_every > 0 &&
          ++published.packets % settings_.audio_loss_every == 0)
        return;
      const auto key_frame_start =
          published.video ? starts_key_frame(published.encoding, packet) : std::nullopt;
      const std::uint32_t timestamp = mediaroom::read_be32(packet, 4);
      std::vector<LayerSource> asked;
      for (auto& [to, forward] : published.forwards) {
        const auto step = forward.layers.on_packet(source, key_frame_start, timestamp);
        if (step.ask_key_frame)
          asked.push_back(forward.layers.target());
        if (step.forward && forward.feed && !stalled_.contains(to)) {
          ++packets_sent_[to];
          if (delay_line_ && !published.video)
            delay_line_->push(forward.feed, packet);
          else
            forward.feed->push(packet);
        }
      }
      if (!asked.empty()) {
        on_server([track_sid = track->second, asked = std::move(asked)](Media& m) {
          m.ask_key_frames(track_sid, asked);
        });
      }
    };
    return cb;
  }

  void track_arrived(const std::string& mid, std::uint32_t ssrc, const std::string& encoding) {
    std::string track_sid;
    int quality = kQualityHigh;
    std::vector<std::pair<LayerSource, int>> unplaced;
    {
      std::lock_guard lock(forward_mutex_);
      if (auto cid = mid_to_cid_.find(mid); cid != mid_to_cid_.end()) {
        if (auto t = cid_to_track_.find(cid->second); t != cid_to_track_.end())
          track_sid = t->second;
      }
      // Another layer of a section whose track is known already.
      if (auto known = mid_track_.find(mid);
          track_sid.empty() && known != mid_track_.end() && layered_mids_.contains(mid))
        track_sid = known->second;
      // A track no offer named: the oldest asked for of its kind.
      const bool video = encoding != "OPUS";
      if (const auto oldest = std::ranges::find(expected_, video, &ExpectedTrack::video);
          track_sid.empty() && oldest != expected_.end())
        track_sid = oldest->sid;
      if (track_sid.empty())
        return;
      std::erase_if(expected_, [&](const ExpectedTrack& e) { return e.sid == track_sid; });
      auto& track = published_[track_sid];
      track.encoding = encoding;
      track.video = video;
      mid_track_[mid] = track_sid;
      if (!track.video && !audio_level_ids_.contains(mid))
        LOG_INFO(
            "mediaserver: audio track {} of {} carries no audio level: it never makes its sender a "
            "speaker",
            track_sid, sid_);
      // The layers of a layered section come as their packets name them (layer_arrived).
      if (layered_mids_.contains(mid)) {
        unplaced = std::move(unplaced_layers_[mid]);
        unplaced_layers_.erase(mid);
      } else if (const auto layer = track.declared.quality_by_ssrc.find(ssrc);
                 layer != track.declared.quality_by_ssrc.end()) {
        quality = layer->second;
      }
    }
    if (!layered_mids_.contains(mid))
      add_layer(track_sid, quality, {.mid = mid});
    for (const auto& [source, layer_quality] : unplaced)
      add_layer(track_sid, layer_quality, source);
  }

  // A layer's packets may name it before the engine has told which track their section carries.
  void layer_arrived(const LayerSource& source, int quality) {
    std::string track_sid;
    {
      std::lock_guard lock(forward_mutex_);
      if (auto track = mid_track_.find(source.mid); track != mid_track_.end())
        track_sid = track->second;
      else
        unplaced_layers_[source.mid].emplace_back(source, quality);
    }
    if (!track_sid.empty())
      add_layer(track_sid, quality, source);
  }

  void add_layer(const std::string& track_sid, int quality, const LayerSource& source) {
    bool first = false;
    std::vector<LayerSource> asked;
    {
      std::lock_guard lock(forward_mutex_);
      auto& track = published_[track_sid];
      first = track.layers.empty();
      track.layers[quality] = source;
      // A better layer for someone may have come.
      for (auto& [to, forward] : track.forwards) {
        if (forward.layers.switch_to(track.layer_for(forward.quality)))
          asked.push_back(forward.layers.target());
      }
    }
    ask_key_frames(track_sid, asked);
    if (first)
      events_.track_ready(sid_, track_sid);
    announce_layers(track_sid);
  }

  // Tells the publisher which layers of a simulcast track anybody receives, when that changed, so it
  // can stop encoding the others.
  void announce_layers(const std::string& track_sid) {
    wire::SignalResponse response;
    {
      std::lock_guard lock(forward_mutex_);
      auto it = published_.find(track_sid);
      if (it == published_.end() || it->second.declared.qualities.size() < 2 || it->second.layers.empty())
        return;
      auto& track = it->second;
      // By the layers the publisher declared, whether or not their packets came yet.
      std::vector<int> asked;
      for (const auto& [to, forward] : track.forwards)
        asked.push_back(forward.quality);
      const auto wanted = wanted_layers(track.declared.qualities, asked);
      if (track.announced == wanted)
        return;
      track.announced = wanted;
      auto* update = response.mutable_subscribed_quality_update();
      update->set_track_sid(track_sid);
      for (const int quality : track.declared.qualities) {
        auto* q = update->add_subscribed_qualities();
        q->set_quality(static_cast<wire::VideoQuality>(quality));
        q->set_enabled(wanted.contains(quality));
      }
    }
    events_.send_to(sid_, response);
  }

  // Asks the publisher for a key frame of each of `layers` of a video track that a forward still waits
  // for: of that layer alone, as a real server asks, so that the others' encoders are not disturbed.
  void ask_key_frames(const std::string& track_sid, const std::vector<LayerSource>& layers) {
    std::set<std::pair<std::string, std::uint32_t>> due;
    {
      std::lock_guard lock(forward_mutex_);
      auto it = published_.find(track_sid);
      if (it == published_.end() || !it->second.video)
        return;
      for (const auto& layer : layers) {
        const bool waited_for = std::ranges::any_of(it->second.forwards, [&](const auto& entry) {
          return entry.second.layers.waiting() && entry.second.layers.target() == layer;
        });
        if (waited_for && !layer.mid.empty())
          due.emplace(layer.mid, layer.ssrc);
      }
    }
    for (const auto& [mid, ssrc] : due) {
      if (ssrc == 0)
        publisher_->request_key_frame(mid);
      else
        publisher_->request_key_frame(mid, ssrc);
    }
  }

  void negotiate_subscriber() {
    if (offer_in_flight_) {
      renegotiate_ = true;
      return;
    }
    auto offer = subscriber_->create_offer();
    if (!offer || !subscriber_->set_local_description(SdpType::offer, *offer))
      return;
    offer_in_flight_ = true;
    wire::SignalResponse response;
    response.mutable_offer()->set_type("offer");
    response.mutable_offer()->set_sdp(*offer);
    response.mutable_offer()->set_id(++offer_id_);
    for (const auto& [track_sid, feed] : sent_tracks_) {
      (*response.mutable_offer()->mutable_mid_to_track_id())[feed->mid()] = track_sid;
      offered_.push_back(feed);
    }
    events_.send_to(sid_, response);
  }

  asio::any_io_executor executor_;
  MediaEvents& events_;
  std::string sid_;
  ParticipantMediaSettings settings_;
  std::shared_ptr<Alive> alive_;
  std::unique_ptr<DelayLine> delay_line_;  // with a jittery network
  std::unique_ptr<PeerConnection> publisher_;
  std::unique_ptr<PeerConnection> subscriber_;
  bool offer_in_flight_ = false;
  bool renegotiate_ = false;
  std::uint32_t offer_id_ = 0;
  // Tracks this participant receives from others, by track sid.
  std::map<std::string, std::shared_ptr<mediaroom::LocalRtpFeed>> sent_tracks_;
  std::vector<std::shared_ptr<mediaroom::LocalRtpFeed>> offered_;  // in the offer that is out
  // What to do once the subscriber has accepted a track (ask its publisher for a key frame).
  std::map<std::shared_ptr<mediaroom::LocalRtpFeed>, std::function<void()>> on_released_;

  std::mutex forward_mutex_;  // guards what the engine's threads read
  std::map<std::string, std::string> mid_to_cid_;
  // Sections the publisher sends in layers, with the header extension naming them; and the SSRCs
  // whose layer is known.
  std::map<std::string, int> layered_mids_;
  std::set<std::uint32_t> layer_ssrcs_seen_;
  std::map<std::string, std::vector<std::pair<LayerSource, int>>> unplaced_layers_;  // by mid
  std::map<std::string, std::string> cid_to_track_;
  // Audio sections whose packets carry their level (by mid, the extension's id), and how loud they were.
  std::map<std::string, int> audio_level_ids_;
  SpeakerLevel speaker_level_;
  // Tracks asked for whose media has not come yet, oldest first.
  struct ExpectedTrack {
    std::string sid;
    bool video = false;
  };
  std::vector<ExpectedTrack> expected_;
  std::set<Media*> stalled_;                      // subscribers sent nothing any more
  std::uint64_t packets_received_ = 0;            // of every published track
  std::map<Media*, std::uint64_t> packets_sent_;  // to each subscriber, of every track
  struct Forward {
    std::shared_ptr<mediaroom::LocalRtpFeed> feed;
    LayerSwitch layers;
    int quality = kQualityHigh;
  };
  struct Published {
    std::string encoding;
    bool video = false;
    DeclaredLayers declared;
    std::map<int, LayerSource> layers;  // by quality
    std::map<Media*, Forward> forwards;
    std::optional<std::set<int>> announced;  // the layers the publisher was last told are wanted
    std::uint64_t packets = 0;               // received from the publisher
    // The best layer up to `quality`, else the lowest there is.
    LayerSource layer_for(int quality) const {
      if (quality >= kQualityOff || layers.empty())
        return {};
      auto it = layers.upper_bound(quality);
      return it == layers.begin() ? it->second : std::prev(it)->second;
    }
  };
  std::map<std::string, std::string> mid_track_;  // mid on the publisher side -> published track sid
  std::map<std::string, Published> published_;
};

}  // namespace

Result<std::unique_ptr<ParticipantMedia>> make_participant_media(asio::any_io_executor executor,
                                                                 MediaEvents& events,
                                                                 std::string participant_sid,
                                                                 ParticipantMediaSettings settings) {
  auto media = std::make_unique<Media>(std::move(executor), events, std::move(participant_sid), settings);
  if (auto ok = media->open(); !ok) {
    return std::unexpected(ok.error());
  }
  return media;
}

}  // namespace brelk::mediaserver
