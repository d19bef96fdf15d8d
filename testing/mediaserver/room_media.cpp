#include "testing/mediaserver/room_media.h"

#include <boost/asio/post.hpp>
#include <deque>
#include <map>
#include <mutex>
#include <set>

#include "platform/mediaroom/peer/peer_connection.h"
#include "platform/mediaroom/signal/candidate.h"

namespace brelk::mediaserver {
namespace {

namespace asio = boost::asio;
namespace wire = mediaroom::wire;
using mediaroom::PeerConnection;
using mediaroom::SdpType;

// Opus packets of silence are a few bytes; speech and tones are tens of bytes.
constexpr std::size_t kSpeechPacketBytes = 30;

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
  }

  ~Media() override {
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
    for (const auto& [mid, cid] : offer.mid_to_track_id()) {
      std::lock_guard lock(forward_mutex_);
      mid_to_cid_[mid] = cid;
    }
    if (!publisher_->set_remote_description(SdpType::offer, offer.sdp()))
      return;
    auto answer = publisher_->create_answer();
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
    for (auto& feed : offered_)
      feed->release();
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

  void expect_track(const std::string& cid, const std::string& track_sid) override {
    std::lock_guard lock(forward_mutex_);
    cid_to_track_[cid] = track_sid;
    expected_.push_back(track_sid);
  }

  void forward_track(const std::string& track_sid, ParticipantMedia& subscriber) override {
    auto& to = static_cast<Media&>(subscriber);
    std::string mid;
    {
      std::lock_guard lock(forward_mutex_);
      auto it = track_mid_.find(track_sid);
      if (it == track_mid_.end())
        return;  // not flowing yet: track_ready comes later
      mid = it->second;
      if (forwards_[mid].contains(&to))
        return;
    }
    auto feed = to.subscriber_->add_rtp_track(track_sid);
    if (!feed)
      return;
    {
      std::lock_guard lock(forward_mutex_);
      forwards_[mid][&to] = *feed;
    }
    to.sent_tracks_[track_sid] = *feed;
    to.negotiate_subscriber();
  }

  void stop_forward(const std::string& track_sid, ParticipantMedia& subscriber) override {
    auto& to = static_cast<Media&>(subscriber);
    {
      std::lock_guard lock(forward_mutex_);
      auto it = track_mid_.find(track_sid);
      if (it == track_mid_.end() || !forwards_[it->second].erase(&to))
        return;
    }
    to.sent_tracks_.erase(track_sid);
    to.subscriber_->remove_track(track_sid);
    to.negotiate_subscriber();
  }

  void drop_peer(ParticipantMedia& other) override {
    auto& to = static_cast<Media&>(other);
    std::lock_guard lock(forward_mutex_);
    for (auto& [mid, targets] : forwards_)
      targets.erase(&to);
  }

  void send_data(const wire::DataPacket& packet) override {
    const std::string bytes = packet.SerializeAsString();
    subscriber_->send_data(packet.kind() == wire::DataPacket::LOSSY ? "_lossy" : "_reliable",
                           std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  }

  float take_audio_level() override {
    const auto loud = loud_packets_.exchange(0);
    return loud >= 3 ? 0.5f : 0.0f;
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
    cb.on_data = [this](const std::string&, std::string bytes) {
      wire::DataPacket packet;
      if (!packet.ParseFromString(bytes))
        return;
      on_server([packet = std::move(packet)](Media& m) { m.events_.data_from(m.sid_, packet); });
    };
    cb.on_remote_track = [this](const std::string& mid, const std::string&, std::uint32_t ssrc,
                                const std::string& encoding) {
      on_server([mid](Media& m) { m.track_arrived(mid); });
    };
    cb.on_rtp_packet = [this](const std::string& mid, std::span<const std::uint8_t> packet) {
      if (packet.size() >= 12 + kSpeechPacketBytes)
        ++loud_packets_;
      std::lock_guard lock(forward_mutex_);
      auto it = forwards_.find(mid);
      if (it == forwards_.end())
        return;
      for (auto& [to, feed] : it->second)
        feed->push(packet);
    };
    return cb;
  }

  void track_arrived(const std::string& mid) {
    std::string track_sid;
    {
      std::lock_guard lock(forward_mutex_);
      if (auto cid = mid_to_cid_.find(mid); cid != mid_to_cid_.end()) {
        if (auto t = cid_to_track_.find(cid->second); t != cid_to_track_.end())
          track_sid = t->second;
      }
      if (track_sid.empty() && !expected_.empty())
        track_sid = expected_.front();
      if (track_sid.empty())
        return;
      std::erase(expected_, track_sid);
      track_mid_[track_sid] = mid;
    }
    events_.track_ready(sid_, track_sid);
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
  std::unique_ptr<PeerConnection> publisher_;
  std::unique_ptr<PeerConnection> subscriber_;
  bool offer_in_flight_ = false;
  bool renegotiate_ = false;
  std::uint32_t offer_id_ = 0;
  std::atomic<int> loud_packets_{0};
  // Tracks this participant receives from others, by track sid.
  std::map<std::string, std::shared_ptr<mediaroom::LocalRtpFeed>> sent_tracks_;
  std::vector<std::shared_ptr<mediaroom::LocalRtpFeed>> offered_;  // in the offer that is out

  std::mutex forward_mutex_;  // guards what the engine's threads read
  std::map<std::string, std::string> mid_to_cid_;
  std::map<std::string, std::string> cid_to_track_;
  std::vector<std::string> expected_;
  std::map<std::string, std::string> track_mid_;  // published track sid -> mid on the publisher side
  std::map<std::string, std::map<Media*, std::shared_ptr<mediaroom::LocalRtpFeed>>> forwards_;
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
