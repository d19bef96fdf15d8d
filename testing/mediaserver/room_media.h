#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "base/error/error.h"
#include "platform/mediaroom/wire/signal.pb.h"
#include "testing/mediaserver/layer_choice.h"

namespace brelk::mediaserver {

// What a participant's media side tells the server. Called on the server's thread.
class MediaEvents {
 public:
  virtual ~MediaEvents() = default;
  virtual void send_to(const std::string& participant_sid, mediaroom::wire::SignalResponse response) = 0;
  virtual void data_from(const std::string& participant_sid, mediaroom::wire::DataPacket packet) = 0;
  // A published track's first packets arrived: it can be forwarded now (to those who subscribe
  // automatically).
  virtual void track_ready(const std::string& participant_sid, const std::string& track_sid) = 0;
};

inline constexpr int kQualityHigh = 2;
inline constexpr int kQualityOff = 3;

struct ParticipantMediaSettings {
  bool loopback_ice = true;
  unsigned jitter_latency_ms = 10;
  unsigned audio_loss_every = 0;              // as in MediaServerSettings
  std::chrono::milliseconds audio_jitter{0};  // as in MediaServerSettings
};

// The server's two peer connections with one participant: the publisher side answers the client's
// offers and receives its tracks and data; the subscriber side offers the tracks of others and carries
// data to the client. Every method runs on the server's thread.
class ParticipantMedia {
 public:
  virtual ~ParticipantMedia() = default;
  // Opens the subscriber side (data channels) and sends the first offer.
  virtual void start() = 0;
  virtual void publisher_offer(const mediaroom::wire::SessionDescription& offer) = 0;
  virtual void subscriber_answer(const mediaroom::wire::SessionDescription& answer) = 0;
  virtual void add_candidate(const mediaroom::wire::TrickleRequest& trickle) = 0;
  // The next incoming track with this client id is the published track `track_sid` (of video or audio);
  // a video track may come as the simulcast `layers` declared (quality 0 lowest), told apart by their
  // SSRC or their rid.
  virtual void expect_track(const std::string& cid, const std::string& track_sid, bool video,
                            DeclaredLayers layers) = 0;
  // Starts or stops sending one of this participant's tracks to `subscriber`.
  virtual void forward_track(const std::string& track_sid, ParticipantMedia& subscriber) = 0;
  // Which simulcast layer `subscriber` gets (the best one up to `quality`); kQualityOff: none.
  virtual void set_quality(const std::string& track_sid, ParticipantMedia& subscriber, int quality) = 0;
  virtual void stop_forward(const std::string& track_sid, ParticipantMedia& subscriber) = 0;
  // Keeps the forwards to `subscriber` but sends it no packets of them from now on.
  virtual void stall_forwards(ParticipantMedia& subscriber) = 0;
  // Sends `subscriber` the packets of its forwards again.
  virtual void resume_forwards(ParticipantMedia& subscriber) = 0;
  // Stops every forward between this participant and `other` (other is leaving).
  virtual void drop_peer(ParticipantMedia& other) = 0;
  virtual void send_data(const mediaroom::wire::DataPacket& packet) = 0;
  // Packets of this participant's published tracks that arrived, and those of them sent on to
  // `subscriber`: tests follow forwarding by these rather than by time.
  virtual std::uint64_t packets_received() = 0;
  virtual std::uint64_t packets_sent_to(ParticipantMedia& subscriber) = 0;
  // Loudness of the published audio since the last call, 0 when silent or not publishing.
  virtual float take_audio_level() = 0;
};

Result<std::unique_ptr<ParticipantMedia>> make_participant_media(boost::asio::any_io_executor executor,
                                                                 MediaEvents& events,
                                                                 std::string participant_sid,
                                                                 ParticipantMediaSettings settings);

}  // namespace brelk::mediaserver
