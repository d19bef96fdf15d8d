#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/error/error.h"
#include "platform/mediaroom/audio_frame.h"
#include "platform/mediaroom/e2ee/key_provider.h"
#include "platform/mediaroom/transport_stats.h"
#include "platform/mediaroom/video_frame.h"

namespace brelk::rt {
class Clock;
}

// The media-room client as the rest of the program sees it: no engine or wire types, so voice code can
// run against a fake.
namespace brelk::mediaroom {

enum class TrackKind { audio, video };
enum class TrackSource { unknown, camera, microphone, screen_share, screen_share_audio };
enum class ConnectionQuality { poor, good, excellent, lost };
// The protocol's reasons, same order and values.
enum class DisconnectReason {
  unknown,
  client_initiated,
  duplicate_identity,
  server_shutdown,
  participant_removed,
  room_deleted,
  state_mismatch,
  join_failure,
  migration,
  signal_close,
  room_closed,
  user_unavailable,
  user_rejected,
  sip_trunk_failure,
  connection_timeout,
  media_failure,
};

struct TrackPublication {
  std::string sid{};
  std::string name{};
  TrackKind kind = TrackKind::audio;
  TrackSource source = TrackSource::unknown;
  bool muted = false;
  std::string mime_type{};  // "audio/opus", "video/VP8", ...
  bool simulcast = false;
  int width = 0;
  int height = 0;
};

enum class VideoQuality { low, medium, high, off };

struct Participant {
  std::string sid{};
  std::string identity{};
  std::string name{};
  std::string metadata{};
  // Set by the participant's client (in its join token); the server passes them on as they are.
  std::map<std::string, std::string> attributes{};
  std::vector<TrackPublication> tracks{};
};

struct DataMessage {
  std::string payload{};  // bytes
  std::optional<std::string> topic{};
  bool reliable = true;
  // Empty: everyone in the room.
  std::vector<std::string> destination_identities{};
  // Set on received messages, by the server.
  std::string sender_identity{};
};

enum class EncryptionState {
  new_,
  ok,
  encryption_failed,
  decryption_failed,
  missing_key,
  key_ratcheted,
  internal_error
};

struct TrackPermission {
  std::string participant_identity{};
  bool all_tracks = true;
  std::vector<std::string> track_sids{};
};

namespace event {
struct ParticipantConnected {
  Participant participant;
};
struct ParticipantDisconnected {
  Participant participant;
  DisconnectReason reason = DisconnectReason::unknown;
};
// A participant already in the room changed its name, metadata or attributes.
struct ParticipantUpdated {
  Participant participant;
};
struct TrackPublished {
  std::string participant_identity;
  TrackPublication publication;
};
struct TrackUnpublished {
  std::string participant_identity;
  std::string track_sid;
};
struct TrackSubscribed {
  std::string participant_identity;
  TrackPublication publication;
};
struct TrackMuted {
  std::string participant_identity;
  std::string track_sid;
  bool muted = false;
};
struct ActiveSpeakersChanged {
  std::vector<std::string> identities;  // loudest first
};
struct ConnectionQualityChanged {
  std::string participant_identity;
  ConnectionQuality quality = ConnectionQuality::good;
};
struct DataReceived {
  DataMessage message;
};
struct SubscriptionPermissionChanged {
  std::string participant_identity;
  std::string track_sid;
  bool allowed = false;
};
struct EncryptionStateChanged {
  std::string participant_identity;
  EncryptionState state = EncryptionState::new_;
};
struct Reconnecting {};
struct Reconnected {};
struct RoomMoved {
  std::string room_name;
};
struct Disconnected {
  DisconnectReason reason = DisconnectReason::unknown;
};
}  // namespace event

using RoomEvent =
    std::variant<event::ParticipantConnected, event::ParticipantDisconnected, event::ParticipantUpdated,
                 event::TrackPublished, event::TrackUnpublished, event::TrackSubscribed, event::TrackMuted,
                 event::ActiveSpeakersChanged, event::ConnectionQualityChanged, event::DataReceived,
                 event::SubscriptionPermissionChanged, event::EncryptionStateChanged, event::Reconnecting,
                 event::Reconnected, event::RoomMoved, event::Disconnected>;

struct RoomOptions {
  bool auto_subscribe = true;
  bool adaptive_stream = false;
  // Simulcast layers nobody receives are not encoded (the server says which are wanted).
  bool dynacast = false;
  // Only relayed (TURN) candidates: the caller sets it where relaying is forced.
  bool relay_only = false;
  // Gather candidates on 127.0.0.1 only (loopback tests).
  bool loopback_only = false;
  // Depth of the jitter buffer of received streams: sized for voice, what network jitter it absorbs is
  // added to the latency.
  unsigned jitter_latency_ms = 20;
  // Received voice starts with this little buffered instead, and its jitter buffer grows at once to the
  // lateness its packets show, shrinking back slowly when that ends; none: voice keeps the fixed depth.
  std::optional<unsigned> audio_jitter_floor_ms = 5;
  // Received pictures leave at their play-out time (through the jitter buffer, on the pipeline clock), so
  // they come at an even pace however the packets arrived; off, each as soon as it is decoded.
  bool sink_sync = true;
  // The same for received audio. Off: the player's queue, which absorbs uneven arrivals itself, paces it.
  bool audio_sink_sync = false;
  std::chrono::milliseconds connect_timeout{10'000};
  // Received audio is held in a bounded queue per track; the oldest frames go when it is full.
  std::size_t remote_audio_queue_frames = 50;
  // Frame encryption (AES-GCM) of every published and received track, with these keys; none: off.
  std::shared_ptr<KeyProvider> key_provider{};
  // Where the waits between reconnect attempts are timed; none: the machine's clock. Must outlive the
  // room.
  rt::Clock* clock = nullptr;
};

struct PublishAudioOptions {
  std::string name = "microphone";
  TrackSource source = TrackSource::microphone;
  int bitrate = 64'000;
  bool dtx = false;
  bool muted = false;  // published muted: the room never sees it open
};

// One lower simulcast layer of a video track.
struct VideoLayerOptions {
  int width = 0;
  int height = 0;
  int max_bitrate = 0;  // bit/s
  double max_framerate = 30;
};

enum class ContentHint { none, fluid, detailed };
enum class DegradationPreference { balanced, maintain_framerate, maintain_resolution };

struct PublishVideoOptions {
  std::string name = "camera";
  TrackSource source = TrackSource::camera;
  VideoCodec codec = VideoCodec::vp8;
  // The size of the frames that will be pushed; it may change later (frames are scaled to it).
  int width = 0;
  int height = 0;
  // The top encoding.
  int max_bitrate = 1'700'000;
  double max_framerate = 30;
  // With simulcast, the lower layers, lowest first; the encodings are then named "q", "h" and "f"
  // (one lower layer: "q" and "h"). Without (or with no layers), one encoding, "f".
  bool simulcast = false;
  std::vector<VideoLayerOptions> simulcast_layers{};
  // Kept with the track for the statistics; the engine has no use for them.
  ContentHint content_hint = ContentHint::none;
  DegradationPreference degradation = DegradationPreference::balanced;
  std::string stream{};
};

// One encoding of a published video track, as the sender has it.
struct VideoEncodingParameters {
  std::string rid{};
  bool active = true;
  int max_bitrate = 0;
  double max_framerate = 0;
  // The encoding's picture is the track's divided by this (at least 1).
  double scale_resolution_down_by = 1.0;
};

class LocalVideoTrack {
 public:
  virtual ~LocalVideoTrack() = default;
  // Changes when a full reconnect publishes the track again.
  virtual std::string sid() const = 0;
  // One picture; dropped while the track is muted.
  virtual void push(const VideoFrame& frame) = 0;
  // The sender's encodings, lowest first. With dynacast, `active` follows what the server wants.
  virtual std::vector<VideoEncodingParameters> encodings() const = 0;
  // Changes the encodings with the same rids; an unknown rid or a bitrate or frame rate of 0 is an
  // error and changes nothing.
  virtual Result<void> set_encodings(const std::vector<VideoEncodingParameters>& encodings) = 0;
  virtual ContentHint content_hint() const = 0;
  virtual DegradationPreference degradation() const = 0;
};

// Decoded pictures of one subscribed video track; only the newest waits.
class RemoteVideoStream {
 public:
  virtual ~RemoteVideoStream() = default;
  virtual std::optional<VideoFrame> next(std::chrono::milliseconds timeout) = 0;
  virtual std::optional<VideoFrame> try_next() = 0;
  // The track went and every picture it left was taken.
  virtual bool ended() const = 0;
};

class LocalAudioTrack {
 public:
  virtual ~LocalAudioTrack() = default;
  // Changes when a full reconnect publishes the track again.
  virtual std::string sid() const = 0;
  // One 10 ms frame at 48 kHz, mono, handed straight to the engine (no queue). Fails, and nothing is
  // sent, for a frame of another format or length, and when the engine does not take it (the track is
  // muted or not accepted by the server yet).
  virtual Result<void> push(const AudioFrame& frame) = 0;
};

// Decoded audio of one subscribed track, in 10 ms frames.
class RemoteAudioStream {
 public:
  virtual ~RemoteAudioStream() = default;
  // Waits up to `timeout` for a frame; nullopt when none came or the stream ended.
  virtual std::optional<AudioFrame> next(std::chrono::milliseconds timeout) = 0;
  virtual std::optional<AudioFrame> try_next() = 0;
  // The track went and every frame it left was taken.
  virtual bool ended() const = 0;
};

enum class QualityLimitation { none, cpu, bandwidth, other };

// One RTP stream of a track: of a video track, one per simulcast layer sent.
struct TrackStats {
  std::string track_sid{};
  TrackKind kind = TrackKind::audio;
  std::string rid{};  // the simulcast layer of an outbound video stream
  bool outbound = true;
  std::uint32_t ssrc = 0;
  std::uint64_t packets = 0;
  std::uint64_t bytes = 0;
  std::int64_t packets_lost = 0;
  double jitter_seconds = 0;
  // Outbound: the round trip the receiving end's reports give (0 while none came).
  double round_trip_seconds = 0;
  std::string mime_type{};  // "audio/opus", "video/VP8", ...
  // The codec as negotiated: its clock rate (Hz), channels and SDP format parameters ("" when none).
  std::uint32_t clock_rate = 0;
  std::uint32_t channels = 0;
  std::string fmtp{};
  // Inbound: packets the jitter buffer threw away for coming too late.
  std::uint64_t packets_discarded = 0;

  // Inbound audio only, counted on our own receive path. Samples decoded and handed over; lost audio
  // the decoder was told to cover (samples); of that, what was covered while the stream was silent;
  // packets the jitter buffer let go and the time they spent in it, in all.
  std::uint64_t samples_received = 0;
  std::uint64_t concealed_samples = 0;
  std::uint64_t silent_concealed_samples = 0;
  std::uint64_t jitter_buffer_emitted = 0;
  double jitter_buffer_delay_seconds = 0;
  // Decoded samples let go unplayed because the reader fell behind, to keep the delay down.
  std::uint64_t removed_samples = 0;
  // Silence the playout inserted while it held this stream's sound back; the room does not play its
  // streams, so the call that plays them fills this in.
  std::uint64_t inserted_samples = 0;

  // Video only, from the encoder of the layer (outbound) or the decoder (inbound).
  int frame_width = 0;
  int frame_height = 0;
  double frames_per_second = 0;  // frames in the last second
  std::uint64_t frames = 0;      // encoded or decoded so far
  double total_encode_seconds = 0;
  std::uint64_t target_bitrate = 0;  // bit/s, outbound: the encoder's aim (audio and video)
  std::string implementation{};      // the encoder's or decoder's name
  bool power_efficient = false;
  // Outbound video: what holds the quality back. Nothing here lowers size or rate under load.
  std::optional<QualityLimitation> quality_limitation{};
};

class MediaRoom {
 public:
  virtual ~MediaRoom() = default;

  virtual Participant local_participant() const = 0;
  virtual std::vector<Participant> remote_participants() const = 0;
  virtual std::string room_name() const = 0;

  virtual Result<std::shared_ptr<LocalAudioTrack>> publish_audio(PublishAudioOptions options) = 0;
  virtual Result<std::shared_ptr<LocalVideoTrack>> publish_video(PublishVideoOptions options) = 0;
  virtual Result<void> unpublish(const std::string& track_sid) = 0;
  virtual Result<void> set_muted(const std::string& track_sid, bool muted) = 0;
  virtual Result<void> set_subscribed(const std::string& track_sid, bool subscribed) = 0;
  virtual Result<void> set_subscription_permissions(bool all_participants,
                                                    std::vector<TrackPermission> permissions) = 0;
  // The decoded audio of a subscribed track; null until it is subscribed.
  virtual std::shared_ptr<RemoteAudioStream> remote_audio(const std::string& track_sid) = 0;
  // A stream of its own of a subscribed track's pictures, for each caller; null until it is subscribed.
  virtual std::shared_ptr<RemoteVideoStream> remote_video(const std::string& track_sid) = 0;
  // Which simulcast layer of a remote video track the server sends us.
  virtual Result<void> set_video_quality(const std::string& track_sid, VideoQuality quality) = 0;
  // Stops (or resumes) the server sending a subscribed remote track, keeping the subscription.
  virtual Result<void> set_track_enabled(const std::string& track_sid, bool enabled) = 0;

  // Fails for a packet over the protocol's size limit (16 KiB with its headers).
  virtual Result<void> send_data(DataMessage message) = 0;

  // The room's events in order; nullopt when none came within `timeout`.
  virtual std::optional<RoomEvent> next_event(std::chrono::milliseconds timeout) = 0;

  virtual Result<std::vector<TrackStats>> stats() = 0;
  // The ICE side of the publishing connection's statistics, then of the receiving one's.
  virtual Result<std::vector<TransportReport>> transport_stats() = 0;

  // Leaves the current session and joins the room anew, as when the server asks for it: events
  // `Reconnecting`, then `Reconnected`, or `Disconnected` once every attempt failed. Nothing while a
  // reconnect runs or once the room is closed.
  virtual void rejoin() = 0;

  // Leaves the room (the server is told the client left) and stops every connection.
  virtual void close() = 0;
};

// Joins a room: signalling, the join answer, both peer connections up and the data channel open.
Result<std::unique_ptr<MediaRoom>> connect_room(std::string server_url, std::string token,
                                                RoomOptions options);

}  // namespace brelk::mediaroom
