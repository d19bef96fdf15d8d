#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "platform/mediaroom/audio_frame.h"
#include "platform/mediaroom/transport_stats.h"
#include "platform/mediaroom/video_frame.h"

namespace brelk::mediaroom {

struct IceServer {
  std::vector<std::string> urls{};
  std::string username{};
  std::string credential{};
};

struct PeerSettings {
  std::string name = "peer";  // names the pipeline in diagnostics
  std::vector<IceServer> ice_servers{};
  bool relay_only = false;
  // Gather candidates on 127.0.0.1 only (loopback tests; libnice skips loopback otherwise).
  bool loopback_only = false;
  // Jitter-buffer depth of received streams.
  unsigned jitter_latency_ms = 20;
  // With a value, received audio streams' jitter buffers start this deep instead (and never go below),
  // grow at once to the lateness their packets show and shrink back slowly when it ends.
  std::optional<unsigned> audio_jitter_floor_ms{};
  // Whether the sinks of received pictures, and of RTP packets handed over as they come, pace them on the
  // pipeline clock.
  bool sink_sync = false;
  // Whether the sink of received audio paces it on the pipeline clock. Off, decoded audio is handed over
  // as soon as the jitter buffer lets it go (in order, missing packets waited for up to its depth) and
  // the player's own queue paces it: holding it for the depth as well would buffer the same jitter twice.
  bool audio_sink_sync = false;
  // How received tracks are handed over: decoded 10 ms audio frames, or the RTP packets as they come
  // (for forwarding without decoding).
  enum class Receive { decoded_audio, rtp } receive = Receive::decoded_audio;
};

enum class PeerState { created, connecting, connected, disconnected, failed, closed };

enum class SdpType { offer, answer };

// Figures of a video stream that the engine's statistics lack, measured on our own pipeline.
struct VideoFigures {
  int width = 0;
  int height = 0;
  // Frames in the last second.
  double frames_per_second = 0;
  // Encoded (sending) or decoded (receiving) so far.
  std::uint64_t frames = 0;
  // Sending: the time pictures spent in the encoder, in all.
  double total_encode_seconds = 0;
  // Sending: the bitrate the encoder aims at, bit/s.
  std::uint64_t target_bitrate = 0;
  // The engine element that encodes or decodes ("vp8enc", "avdec_h264", ...).
  std::string implementation{};
  bool power_efficient = false;
};

// Figures of a received audio stream that the engine's statistics lack, counted on our own receive path.
struct AudioFigures {
  // Decoded samples handed over.
  std::uint64_t samples_received = 0;
  // Lost audio the decoder was told to cover (the jitter buffer gave up on its packets), in samples.
  std::uint64_t concealed_samples = 0;
  // Of those, what was covered while the stream was silent (the audio before the loss was silence).
  std::uint64_t silent_concealed_samples = 0;
  // Packets the jitter buffer let go, and the time they spent in it, in all.
  std::uint64_t jitter_buffer_emitted = 0;
  double jitter_buffer_delay_seconds = 0;
  bool operator==(const AudioFigures&) const = default;
};

// The codec an RTP stream uses, as the engine's statistics describe it.
struct CodecStats {
  std::string mime_type{};  // "audio/OPUS", ...
  std::uint32_t clock_rate = 0;
  std::uint32_t channels = 0;
  std::string fmtp{};  // the SDP format parameters; empty when the engine gives none
  bool operator==(const CodecStats&) const = default;
};

// Figures of one RTP stream from the engine's statistics, matched by SSRC.
struct RtpStreamStats {
  enum class Kind { outbound, inbound, remote_inbound } kind = Kind::outbound;
  std::uint32_t ssrc = 0;
  std::uint64_t packets = 0;
  std::uint64_t bytes = 0;
  std::int64_t packets_lost = 0;
  // Inbound: packets the jitter buffer threw away for coming too late.
  std::uint64_t packets_discarded = 0;
  double jitter_seconds = 0;
  double round_trip_seconds = 0;
  CodecStats codec{};
  // Video streams this connection encodes or decodes itself.
  std::optional<VideoFigures> video{};
  // Audio streams this connection decodes itself.
  std::optional<AudioFigures> audio{};
};

// Rewrites one encoded frame (frame encryption); nullopt drops it.
using FrameTransform = std::function<std::optional<std::vector<std::uint8_t>>(std::span<const std::uint8_t>)>;

struct PeerCallbacks {
  // A local candidate: its media-line index and the "candidate:..." text.
  std::function<void(unsigned mline, std::string candidate)> on_ice_candidate;
  std::function<void(PeerState)> on_state;
  std::function<void(const std::string& label)> on_data_open;
  std::function<void(const std::string& label, std::string bytes)> on_data;
  // A remote track started; `stream_id` is the sender's msid stream, when it advertised one; `encoding`
  // the RTP encoding name ("OPUS", "VP8", "H264", "VP9").
  std::function<void(const std::string& mid, const std::string& stream_id, std::uint32_t ssrc,
                     const std::string& encoding)>
      on_remote_track;
  std::function<void(const std::string& mid, AudioFrame frame)> on_audio_frame;
  std::function<void(const std::string& mid, VideoFrame frame)> on_video_frame;
  std::function<void(const std::string& mid, std::span<const std::uint8_t> packet)> on_rtp_packet;
  // Applied to every received encoded frame before decoding (decryption), when set; `encoding` as
  // `on_remote_track` reports it.
  std::function<std::optional<std::vector<std::uint8_t>>(const std::string& mid, const std::string& encoding,
                                                         std::span<const std::uint8_t>)>
      transform_received;
};

// A local audio track fed with our own 10 ms frames (Opus on the wire). A new feed is held: it drops
// what it is given until released, which the owner does once the other side has accepted the track
// (its answer applied), so that no packet reaches a peer that does not know the track yet.
class LocalAudioFeed {
 public:
  virtual ~LocalAudioFeed() = default;
  // False when the frame was not taken: the feed is still held or muted, or the pipeline refused it.
  virtual bool push(const AudioFrame& frame) = 0;
  virtual void release() = 0;
  // Muted feeds drop what they are given: nothing is sent.
  virtual void set_muted(bool muted) = 0;
  virtual std::uint32_t ssrc() const = 0;
  // The media section this track was given, once a description was set.
  virtual std::string mid() const = 0;
};

// A local track fed with RTP packets received elsewhere (forwarding), re-packetised on the way so the
// packets may come from several sources one after the other. Held until released, as above.
class LocalRtpFeed {
 public:
  virtual ~LocalRtpFeed() = default;
  virtual void push(std::span<const std::uint8_t> packet) = 0;
  virtual void release() = 0;
  virtual std::uint32_t ssrc() const = 0;
  virtual std::string mid() const = 0;
};

// One encoding of a local video track (a simulcast layer, or the only one).
struct VideoEncoding {
  std::string rid{};
  int width = 0;
  int height = 0;
  int max_bitrate = 0;  // bit/s
  double max_framerate = 30;
  bool active = true;
  std::uint32_t ssrc = 0;  // given by the engine
};

// A local video track fed with our own I420 frames. Each encoding is its own RTP stream in a media
// section of its own, all advertising the track's stream id. Held until released, as above.
class LocalVideoFeed {
 public:
  virtual ~LocalVideoFeed() = default;
  // Frames of another size than the track's are scaled.
  virtual void push(const VideoFrame& frame) = 0;
  virtual void release() = 0;
  virtual void set_muted(bool muted) = 0;
  virtual std::vector<VideoEncoding> encodings() const = 0;
  // Changes the encoding with the same rid: active, bitrate and frame rate. The layer keeps the size it
  // was built with.
  virtual Result<void> set_encoding(const VideoEncoding& encoding) = 0;
  // The media section of each encoding, in the order of `encodings`, once a description was set.
  virtual std::vector<std::string> mids() const = 0;
};

struct VideoTrackSettings {
  std::string stream_id{};
  VideoCodec codec = VideoCodec::vp8;
  // The size of the frames that will be pushed.
  int width = 0;
  int height = 0;
  // Lowest first; at least one.
  std::vector<VideoEncoding> encodings{};
  // Makes the transform of each encoding's encoded frames (encryption), when set: one per encoding, so
  // no state (such as an IV counter) is shared between them.
  std::function<FrameTransform()> make_transform_sent{};
};

struct AudioTrackSettings {
  // Advertised as the msid stream of the track, so the other side can tell tracks apart.
  std::string stream_id{};
  int bitrate = 64'000;
  bool dtx = false;
  // Applied to every encoded frame before it is packetised (encryption), when set.
  FrameTransform transform_sent{};
};

// One WebRTC peer connection over the media engine. The engine runs its own threads: callbacks come on
// them, and must not call back into blocking methods of the same connection. The blocking methods
// (descriptions, statistics) must not be called from a callback.
class PeerConnection {
 public:
  virtual ~PeerConnection() = default;

  static Result<std::unique_ptr<PeerConnection>> create(PeerSettings settings, PeerCallbacks callbacks);

  // Data channels must be created before the first offer.
  virtual Result<void> create_data_channel(const std::string& label, bool ordered,
                                           std::optional<int> max_retransmits) = 0;
  virtual bool send_data(const std::string& label, std::span<const std::uint8_t> bytes) = 0;

  virtual Result<std::shared_ptr<LocalAudioFeed>> add_audio_track(AudioTrackSettings settings) = 0;
  virtual Result<std::shared_ptr<LocalVideoFeed>> add_video_track(VideoTrackSettings settings) = 0;
  // `encoding` as `on_remote_track` reports it.
  virtual Result<std::shared_ptr<LocalRtpFeed>> add_rtp_track(std::string stream_id,
                                                              const std::string& encoding = "OPUS") = 0;
  // Asks the sender of a received video track for a key frame (RTCP PLI), of every layer it sends in the
  // section.
  virtual void request_key_frame(const std::string& mid) = 0;
  // Asks for a key frame of the one layer of the section sent with `ssrc` (the request names it as the
  // media source), as a forwarder switching to that layer does.
  virtual void request_key_frame(const std::string& mid, std::uint32_t ssrc) = 0;
  virtual void remove_track(const std::string& stream_id) = 0;

  virtual Result<std::string> create_offer() = 0;
  virtual Result<std::string> create_answer() = 0;
  virtual Result<void> set_local_description(SdpType type, const std::string& sdp) = 0;
  virtual Result<void> set_remote_description(SdpType type, const std::string& sdp) = 0;
  virtual void add_ice_candidate(unsigned mline, const std::string& candidate) = 0;

  virtual Result<std::vector<RtpStreamStats>> stats() = 0;
  virtual Result<TransportReport> transport_stats() = 0;
  virtual PeerState state() const = 0;
  // Stops the engine; no callback runs after it returns.
  virtual void close() = 0;
};

}  // namespace brelk::mediaroom
