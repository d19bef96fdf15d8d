#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/records/notice.h"
#include "base/runtime/broadcast.h"
#include "base/runtime/clock.h"
#include "base/runtime/notify.h"
#include "base/runtime/task.h"
#include "core/camera/call_camera.h"
#include "core/screen/share_list.h"
#include "core/state/app_state.h"
#include "core/voice/call_audio.h"
#include "core/voice/call_diagnostics.h"
#include "core/voice/diagnostics.h"
#include "core/voice/locked.h"
#include "core/voice/media_key_event.h"
#include "core/voice/participant_gains.h"
#include "core/voice/remote_audio.h"
#include "core/voice/room_events.h"
#include "core/voice/stream_audio.h"
#include "core/voice/stream_registry.h"
#include "core/voice/token_request.h"
#include "core/voice/track_readers.h"
#include "core/voice/voice_event.h"
#include "core/voice/watch_announcements.h"
#include "platform/input/key_hook.h"
#include "platform/mediaroom/adm/platform_audio.h"
#include "platform/mediaroom/media_room.h"

namespace brelk::matrix {
class Client;
}

namespace brelk::voice {

using SharedFlag = std::shared_ptr<std::atomic<bool>>;

// What a call needs from outside the session, shared by its tasks.
struct CallServices {
  TokenClients clients;
  std::shared_ptr<MediaKeySender> keys;
  // The process's audio engine, for calls that use it; none where no engine exists.
  std::shared_ptr<CallAudio> audio;
  // The media engine's own devices, for calls that use them; none where the program has none.
  std::shared_ptr<mediaroom::PlatformAudio> platform_audio;
  rt::Executor executor;
  rt::Clock& clock;
  // Follows the push-to-transmit key whichever window has the focus.
  std::function<Result<std::unique_ptr<input::KeyHook>>(const input::PttKey&, input::KeyHandler)>
      start_key_hook = input::start_key_hook;
};

// One voice call: the member's presence in one voice room, connected to its media room. Built by the
// join, kept in the application state while the user is in the room, ended by `leave`. The session's
// tasks hold clones of the members they use, never the session.
class VoiceSession final : public state::VoiceSessionHandle {
 public:
  ~VoiceSession() override;

  // The handle of the application state.
  void set_muted(bool muted) override;
  void send_sound(const std::string& payload) override;
  rt::Task<void> leave() override;
  // Who is in the call, muted or deafened, and the call's counters.
  snapshot::CallFacts call_facts() const override;

  // The call's controls and facts.
  rt::Task<Result<void>> leave_voice();
  // Silences the call's sound, tells the others once per change, and stops (or restarts) every remote
  // audio track at the server so nothing reaches a deafened member.
  void set_deafened(bool deafened);
  bool deafened() const { return deafened_->load(); }
  // One member's playback volume (percent, capped at 200) by media-room identity; recorded for sources
  // that come later.
  void set_user_volume(const std::string& identity, std::uint32_t volume, bool muted) {
    gains_->set(identity, volume, muted);
  }
  // One share's sound volume (percent, capped at 200); muted, its track is also unsubscribed so the server
  // stops sending it, and unmuted it is subscribed again.
  void set_stream_volume(const std::string& sid, std::uint32_t volume, bool muted);
  rt::BroadcastReceiver<VoiceEvent> subscribe_events() { return voice_events_->subscribe(); }
  // Push-to-transmit: a key keeps the microphone closed unless it is held; no key hands the microphone
  // back to the mute switch. A hook that cannot start is the error, and the microphone stays closed.
  Result<void> set_ptt_mode(const input::PttKey& key);
  input::PttKey ptt_mode() const { return ptt_key_.get(); }
  // Installs another member's frame key (identity: `participant_identity` of its user and member id).
  void set_participant_key(const std::string& identity, std::int32_t index,
                           const std::array<std::uint8_t, 32>& key);
  const std::string& room_id() const { return room_id_; }
  const std::string& sfu_url() const { return sfu_url_; }
  // Wall-clock ms of this device's join.
  std::uint64_t joined_ms() const { return joined_at_; }
  const std::optional<std::string>& fallback_from() const { return fallback_from_; }
  // Device problems met while joining (`no_mic`, `mic_missing`, `out_missing`).
  const std::vector<records::Notice>& join_notices() const { return audio_notes_; }
  const CallCounters& counters() const { return *counters_; }
  std::optional<std::string> delayed_leave_id() const { return delayed_leave_id_->get(); }
  std::shared_ptr<mediaroom::MediaRoom> room() const { return room_; }
  // The call's statistics now, with the last minute's history; the empty record when the media room
  // gives none.
  rt::Task<state::CallStats> collect_call_diagnostics() override;
  std::set<std::string> black_streams() const { return black_streams_->get(); }
  // Takes a viewer's report that the user's stream shows no picture; false when none came.
  bool take_black_report(const std::string& sid) {
    return black_streams_->with([&](auto& streams) { return streams.erase(sid) != 0; });
  }
  // The other members whose watch reports of the last 40 s name the stream.
  std::size_t stream_viewer_count(const std::string& sid) const;
  std::map<std::string, StreamWatch> stream_watchers() const { return stream_watchers_->get(); }
  std::map<std::string, bool> remote_deafened() const { return remote_deafened_->get(); }
  std::vector<std::string> active_speakers() const { return active_speakers_->get(); }
  // The streams this member watches, announced to the others; kept by the stream-watching code.
  const WatchedStreams& watched_streams() const { return watched_streams_; }
  // Where a watched stream that shows no frames is reported.
  std::optional<rt::UnboundedSender<std::string>> watch_reports() const { return watch_reports_.get(); }
  // The camera published in the call; the session takes it down when it leaves.
  camera::CameraCall camera_call();
  const std::shared_ptr<camera::CallCameraSlot>& camera_slot() const { return camera_slot_; }
  // The call's sound runs through the process's audio engine (UI tones are played only then).
  bool local_audio() const { return local_audio_; }
  // The user's own screen shares; closed when the call ends.
  const std::shared_ptr<screen::ShareList>& shares() const { return shares_; }
  // The video streams of the call the user can watch.
  StreamRegistry& streams() const { return *streams_; }
  // The volumes of the other members' share sound and its ducking while someone speaks.
  StreamAudio& stream_audio() const { return *stream_audio_; }
  // The sharing flag follows the share list; the call-member state says so at its next refresh.
  void update_share_flags();
  std::vector<std::uint64_t> live_source_ids(bool window) const override;
  rt::Task<std::size_t> stop_screen_shares() override;

 private:
  friend class SessionBuilder;
  VoiceSession() = default;
  void mute_microphone_track(bool muted);
  // The microphone leaves the call and the session's hold on the media engine's devices goes.
  void release_platform_audio();

  std::shared_ptr<mediaroom::MediaRoom> room_;
  std::string room_id_;
  std::shared_ptr<mediaroom::KeyProvider> key_provider_;
  std::vector<std::uint8_t> media_key_;
  std::string device_id_;
  std::shared_ptr<CallCounters> counters_ = std::make_shared<CallCounters>();
  Locked<std::vector<rt::TaskHandle>> tasks_;
  SharedLocked<std::shared_ptr<mediaroom::LocalAudioTrack>> mic_track_ =
      std::make_shared<Locked<std::shared_ptr<mediaroom::LocalAudioTrack>>>();
  SharedFlag muted_ = std::make_shared<std::atomic<bool>>(false);
  SharedFlag live_ = std::make_shared<std::atomic<bool>>(false);
  SharedFlag camera_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<camera::CallCameraSlot> camera_slot_ = std::make_shared<camera::CallCameraSlot>();
  std::shared_ptr<screen::ShareList> shares_ = std::make_shared<screen::ShareList>();
  std::shared_ptr<StreamRegistry> streams_;
  std::shared_ptr<StreamAudio> stream_audio_ = std::make_shared<StreamAudio>();
  SharedLocked<std::vector<std::string>> active_speakers_ =
      std::make_shared<Locked<std::vector<std::string>>>();
  std::shared_ptr<rt::BroadcastSender<VoiceEvent>> voice_events_ =
      std::make_shared<rt::BroadcastSender<VoiceEvent>>(32);
  std::string sfu_url_;
  std::optional<std::string> fallback_from_;
  SharedLocked<std::map<std::string, bool>> remote_deafened_ =
      std::make_shared<Locked<std::map<std::string, bool>>>();
  SharedLocked<std::map<std::string, std::string>> remote_quality_ =
      std::make_shared<Locked<std::map<std::string, std::string>>>();
  // Members whose voice stopped coming and did not come back with a new session.
  SharedLocked<std::set<std::string>> silent_members_ = std::make_shared<Locked<std::set<std::string>>>();
  SharedFlag deafened_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<matrix::Client> client_;
  rt::Notify member_refresh_;
  SharedLocked<std::optional<std::string>> delayed_leave_id_ =
      std::make_shared<Locked<std::optional<std::string>>>();
  Locked<std::optional<rt::TaskHandle>> member_task_;
  SharedLocked<std::map<std::string, StreamWatch>> stream_watchers_ =
      std::make_shared<Locked<std::map<std::string, StreamWatch>>>();
  SharedLocked<std::set<std::string>> black_streams_ = std::make_shared<Locked<std::set<std::string>>>();
  WatchedStreams watched_streams_ = std::make_shared<Locked<WatchMap>>();
  Locked<std::optional<rt::UnboundedSender<std::string>>> watch_reports_;
  std::shared_ptr<TrackReaders> readers_ = std::make_shared<TrackReaders>();
  SharedLocked<std::map<std::string, BandCell>> band_cells_ =
      std::make_shared<Locked<std::map<std::string, BandCell>>>();
  SharedLocked<std::map<std::string, std::weak_ptr<PlaybackSource>>> played_tracks_ =
      std::make_shared<Locked<std::map<std::string, std::weak_ptr<PlaybackSource>>>>();
  std::shared_ptr<ParticipantGains> gains_ = std::make_shared<ParticipantGains>();
  // Wall-clock ms of the program's own last change of the microphone's mute.
  std::shared_ptr<std::atomic<std::uint64_t>> mute_changed_at_ =
      std::make_shared<std::atomic<std::uint64_t>>(0);
  Locked<std::deque<NetSample>> net_history_;
  std::uint64_t joined_at_ = 0;
  bool local_audio_ = false;
  bool mic_acquired_ = false;
  bool output_acquired_ = false;
  std::shared_ptr<CallAudio> audio_;
  std::shared_ptr<CallPlayback> playback_;
  // Held for the life of a call whose sound runs on the media engine's own devices.
  std::shared_ptr<mediaroom::PlatformAdmHandle> platform_audio_;
  std::vector<records::Notice> audio_notes_;
  rt::Clock* clock_ = nullptr;
  rt::Executor executor_;
  std::function<Result<std::unique_ptr<input::KeyHook>>(const input::PttKey&, input::KeyHandler)>
      start_key_hook_;
  Locked<input::PttKey> ptt_key_;
  // Taken before any other lock of the microphone's state; the hook stops when it is replaced.
  mutable std::mutex ptt_mutex_;
  std::unique_ptr<input::KeyHook> ptt_hook_;
  // Joined for push-to-transmit: the microphone stays closed until a key (or none) is set.
  bool waits_for_key_ = false;  // under ptt_mutex_
};

}  // namespace brelk::voice
