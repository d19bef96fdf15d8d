#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/runtime/broadcast.h"
#include "base/runtime/clock.h"
#include "base/runtime/notify.h"
#include "core/voice/call_audio.h"
#include "core/voice/diagnostics.h"
#include "core/voice/locked.h"
#include "core/voice/remote_audio.h"
#include "core/voice/stream_audio.h"
#include "core/voice/stream_registry.h"
#include "core/voice/token_request.h"
#include "core/voice/track_readers.h"
#include "core/voice/voice_event.h"
#include "platform/mediaroom/media_room.h"

namespace brelk::voice {

// Who watches which of this member's streams, as their watch reports said, and when.
struct StreamWatch {
  std::vector<std::string> sids;
  std::chrono::steady_clock::time_point received{};
};

// Peers' lists are capped: what another member sends must not grow this member's tables without bound.
inline constexpr std::size_t kMaxWatchedSids = 64;
inline constexpr std::size_t kMaxBlackStreams = 64;

// What the event loop holds of the session.
struct RoomEvents {
  std::shared_ptr<mediaroom::MediaRoom> room;
  std::string own_identity;
  std::string device_id;
  std::string sfu_url;
  std::string room_id;
  TokenClients clients;
  std::map<std::string, mediaroom::Participant> known;
  rt::Notify key_resend;
  bool local_audio = false;
  // Set with `local_audio`: the chimes go through it.
  std::shared_ptr<CallAudio> audio{};
  // Where the members' voices are played; none: they are only counted.
  std::shared_ptr<CallPlayback> playback{};
  std::shared_ptr<CallCounters> counters;
  SharedLocked<std::map<std::string, StreamWatch>> stream_watchers;
  SharedLocked<std::set<std::string>> black_streams;
  SharedLocked<std::vector<std::string>> active_speakers;
  SharedLocked<std::map<std::string, bool>> remote_deafened;
  // The other members' connection quality as the media server rates it.
  SharedLocked<std::map<std::string, std::string>> remote_quality;
  SharedLocked<std::shared_ptr<mediaroom::LocalAudioTrack>> mic_track;
  std::shared_ptr<std::atomic<bool>> deafened;
  std::shared_ptr<std::atomic<std::uint64_t>> mute_changed_at;
  std::shared_ptr<TrackReaders> readers;
  // The band of each member's voice, by identity.
  SharedLocked<std::map<std::string, BandCell>> band_cells;
  // Where each received audio track plays, by track sid, for the playout's figures.
  SharedLocked<std::map<std::string, std::weak_ptr<PlaybackSource>>> played_tracks;
  std::shared_ptr<ParticipantGains> gains;
  // The other members' video streams that the user can watch.
  std::shared_ptr<StreamRegistry> streams;
  std::shared_ptr<StreamAudio> stream_audio;
  std::shared_ptr<rt::BroadcastSender<VoiceEvent>> voice_events;
  rt::Executor executor;
  rt::Clock& clock;
};

// Keeps the session in step with its media room until the room disconnects it.
rt::Task<void> run_room_events(RoomEvents loop);

// The reason a call ended with, for a disconnect; none for one this client asked for.
std::optional<std::string> ended_reason(mediaroom::DisconnectReason reason);

// While the room reconnects: asks for the call's media access every 5 s (15 times at most) and ends the
// call with "network" when it names another media server.
rt::Task<void> watch_sfu_move(TokenClients clients, std::string room_id, std::string device_id,
                              std::string sfu_url,
                              std::shared_ptr<rt::BroadcastSender<VoiceEvent>> voice_events,
                              rt::Clock* clock);

}  // namespace brelk::voice
