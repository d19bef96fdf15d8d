/*
 * Joins a call in two stages, connecting and then starting, both run by one builder that lives as
 * long as the join. Connecting finds the SFU, opens the room and fills a session with the room,
 * keys and shared state; starting sets up the chosen audio and spawns the tasks that work on that
 * state. Media keys exist only when the Matrix room is encrypted, and a null key provider makes
 * the second stage skip the key tasks. If starting fails, the work done so far is undone before
 * the error is returned.
 */
#include "core/voice/join.h"

#include <openssl/rand.h>

#include <charconv>
#include <cmath>

#include "base/env/env.h"
#include "base/log/log.h"
#include "base/text/participant_identity.h"
#include "core/state/app_state.h"
#include "core/voice/media_key_tasks.h"
#include "core/voice/member_upkeep.h"
#include "core/voice/mic_diagnostics.h"
#include "core/voice/mic_track.h"
#include "core/voice/permissions.h"
#include "core/voice/platform_playback.h"
#include "core/voice/room_lookup.h"
#include "core/voice/sent_frames.h"
#include "core/voice/transports.h"
#include "core/voice/voice_flow_watch.h"
#include "platform/matrix/client.h"
#include "platform/mediaroom/media_room_tasks.h"

namespace brelk::voice {

namespace {

constexpr std::string_view kLogTarget = "brelk_core::voice";
constexpr float kTwoPi = 6.2831855F;
constexpr int kVoiceBitrate = 64'000;  // the default choice until the engine's setting reaches calls
// Received audio waits at most 100 ms for its reader; older frames give way.
constexpr std::size_t kRemoteAudioQueueFrames = 10;

std::vector<std::uint8_t> fresh_media_key() {
  std::vector<std::uint8_t> key(32);
  // Throws when no random bytes are to be had, because the buffer would otherwise still be all
  // zeros and go into use as a key.
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) {
    throw std::runtime_error("no secure random bytes for the media key");
  }
  return key;
}

}  // namespace

// An unset or unrecognised value means the engine. "tone:880" gives 880 Hz, while "tone:",
// "tone:abc" and "tone:12x" fall back to 440.
AudioChoice audio_choice(const std::optional<std::string>& value) {
  if (!value) {
    return EngineAudio{};
  }
  if (*value == "none") {
    return NoAudio{};
  }
  if (*value == "adm") {
    return PlatformAudio{};
  }
  if (value->starts_with("tone:")) {
    const std::string rest = value->substr(5);
    float hz = 0;
    auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), hz);
    // The number has to fill the rest of the text, and it has to be finite because from_chars also
    // accepts "inf" and "nan".
    const bool whole = error == std::errc() && end == rest.data() + rest.size() && std::isfinite(hz);
    return ToneAudio{whole ? hz : 440.0F};
  }
  return EngineAudio{};
}

// Expects a JSON array of exactly two strings. Parsing runs without exceptions: broken text yields
// a discarded value, which is not an array and so ends as none.
std::optional<std::string> identity_of_pair(const std::string& pair) {
  const auto ids = nlohmann::json::parse(pair, nullptr, false);
  if (!ids.is_array() || ids.size() != 2 || !ids[0].is_string() || !ids[1].is_string()) {
    return std::nullopt;
  }
  return participant_identity(ids[0].get<std::string>(), ids[1].get<std::string>());
}

// Entries whose pair cannot be read are left out. Should two pairs lead to the same identity, the
// later one in map order replaces the earlier.
std::map<std::string, KnownKey> known_keys_by_identity(const std::map<std::string, state::MediaKey>& keys) {
  std::map<std::string, KnownKey> out;
  for (const auto& [pair, key] : keys) {
    if (auto identity = identity_of_pair(pair)) {
      out[*identity] = {key.index, key.key};
    }
  }
  return out;
}

// Makes 480 samples, 10 ms at 48 kHz, at 0.3 of full scale. The phase is the caller's and carries
// over, so consecutive frames join without a jump; wrapping it at a full turn keeps it small
// enough for float precision.
std::array<std::int16_t, 480> test_tone_frame(float& phase, float step) {
  std::array<std::int16_t, 480> frame{};
  for (auto& sample : frame) {
    const float value = std::sin(phase) * 0.3F * 32767.0F;
    sample = static_cast<std::int16_t>(std::clamp(value, -32768.0F, 32767.0F));
    phase += step;
    if (phase > kTwoPi) {
      phase -= kTwoPi;
    }
  }
  return frame;
}

// Runs until its task is aborted. At 440 Hz the phase advances about 0.0576 radians per sample.
// The clock is a plain pointer and must outlive the task.
rt::Task<void> run_test_tone(std::shared_ptr<mediaroom::LocalAudioTrack> track, float hz,
                             std::shared_ptr<CallCounters> counters, rt::Clock* clock) {
  const float step = hz * kTwoPi / 48000.0F;
  float phase = 0;
  auto tick = clock->now();
  for (;;) {
    const auto samples = test_tone_frame(phase, step);
    (void)send_counted(
        *track, mediaroom::AudioFrame{.samples = {samples.begin(), samples.end()}, .channels = 1}, *counters);
    // Counted from the previous deadline and not from now, so time spent sending does not add up
    // to a drift.
    tick += std::chrono::milliseconds(10);
    co_await clock->sleep_until(tick);
  }
}

// Fills the session the join builds; the only code besides the session itself that sees its members.
class SessionBuilder {
 public:
  SessionBuilder(CallServices services, JoinRequest request)
      : services_(std::move(services)), request_(std::move(request)) {}

  // The session leaves this function only when both stages succeeded; a failed connect has spawned
  // no tasks and taken no devices, so it needs no undoing.
  rt::Task<Result<std::shared_ptr<VoiceSession>>> join() {
    auto session = co_await connect();
    if (!session) {
      co_return fail(std::move(session.error()));
    }
    auto started = co_await start(*session);
    if (!started) {
      // Undo the join's own work, as a leave would, before the failure goes back.
      (*session)->tasks_.with([](auto& tasks) {
        for (auto& task : tasks) {
          task.abort();
        }
        return 0;
      });
      // The tasks are told to stop first, then the devices go back, and the room closes last,
      // since the audio side still refers to its track until then.
      co_await release_audio(**session);
      co_await mediaroom::close_task((*session)->room_);
      co_return fail(std::move(started.error()));
    }
    co_return std::move(*session);
  }

 private:
  // Reports progress when the caller asked for it. The names come in the order token, connect,
  // keys, audio, ready, and a failed join stops at the phase it reached.
  void phase(std::string_view name) {
    if (request_.phase) {
      request_.phase(name);
    }
  }

  // Fills every part of the session that start relies on, so the two have to run in this order and
  // on the same builder.
  rt::Task<Result<std::shared_ptr<VoiceSession>>> connect() {
    phase("token");
    auto own = services_.clients.client->session();
    if (!own) {
      co_return fail("not logged in");
    }
    auto access = co_await discover_livekit_transports(services_.clients, request_.room_id, own->device_id);
    if (!access) {
      co_return fail(std::move(access.error()));
    }
    phase("connect");
    // Frames are encrypted exactly where the room is: the keys travel in it and would go out in clear
    // elsewhere, and every member reads the same room state, so all ends agree.
    const bool encrypted = stored_room_encrypted(*services_.clients.client, request_.room_id);
    if (!encrypted) {
      LOG_WARN("voice: {} is not encrypted, the call's media runs without end-to-end encryption",
               request_.room_id);
    }
    // The null provider is the sign of an unencrypted room from here on: no key is made, loaded,
    // sent or re-sent.
    auto keys = encrypted ? std::make_shared<mediaroom::KeyProvider>() : nullptr;
    // Starts from the caller's options and then overrides them. Only the loopback choice is
    // combined with the caller's, so the environment can turn it on but not off.
    mediaroom::RoomOptions options = request_.room_options;
    options.auto_subscribe = true;
    options.adaptive_stream = false;
    options.dynacast = true;
    options.key_provider = keys;
    options.remote_audio_queue_frames = kRemoteAudioQueueFrames;
    options.relay_only = env::get("BRELK_FORCE_RELAY").has_value();
    // The test services ask for loopback candidates only, so tests put nothing on the machine's networks.
    options.loopback_only = options.loopback_only || env::get("BRELK_ICE_LOOPBACK_ONLY").has_value();
    auto room = co_await mediaroom::connect_room_task(access->url, access->jwt, std::move(options));
    if (!room) {
      co_return fail(std::move(room.error()).context("livekit connect"));
    }
    phase("keys");
    auto session = std::shared_ptr<VoiceSession>(new VoiceSession());
    session->room_ = std::move(*room);
    // Watched streams that stay silent are reported to the others through this channel.
    auto [reports, reported] = rt::unbounded<std::string>();
    session->watch_reports_.set(reports);
    // Kept in the builder because the task that reads it is spawned only in start, once the audio
    // is up.
    reported_.emplace(std::move(reported));
    session->streams_ = std::make_shared<StreamRegistry>(
        session->room_, session->watched_streams_, std::move(reports), services_.executor, services_.clock);
    const std::string identity = session->room_->local_participant().identity;
    const std::string expected = participant_identity(own->user_id, own->device_id);
    // A difference is logged and the join goes on. The own key is stored under the identity the
    // room reports, whereas known_keys_by_identity computes its identities with the same formula
    // as `expected`.
    if (identity != expected) {
      LOG_WARN("livekit identity differs from expected formula ({} vs {})", identity, expected);
    }
    if (keys) {
      // The own key starts at index 0; the keys already known from other members go in under the
      // index each one came with.
      session->media_key_ = fresh_media_key();
      (void)keys->set_key(identity, 0, session->media_key_);
      for (const auto& [member, known] : request_.known_keys) {
        (void)keys->set_key(member, known.index, {known.key.begin(), known.key.end()});
      }
    }
    session->key_provider_ = std::move(keys);
    session->room_id_ = request_.room_id;
    session->device_id_ = own->device_id;
    // Counts the members already present when the room opened, before the event task runs.
    session->counters_->remote_participants.store(session->room_->remote_participants().size());
    session->counters_->connected.store(true);
    session->sfu_url_ = access->url;
    session->fallback_from_ = access->fallback_from;
    session->client_ = services_.clients.client;
    session->joined_at_ = state::now_ms(services_.clock.system_now());
    // True for the engine alone. With any other choice audio_ stays null, which the release code
    // takes as "no engine devices"; playback_ is filled in later for platform audio.
    session->local_audio_ = std::holds_alternative<EngineAudio>(request_.audio);
    if (session->local_audio_) {
      session->audio_ = services_.audio;
      session->playback_ = services_.audio;
    }
    session->clock_ = &services_.clock;
    session->executor_ = services_.executor;
    session->start_key_hook_ = services_.start_key_hook;
    // Being muted by choice and being closed for want of a key are kept apart here, although
    // either one publishes the track muted.
    session->muted_->store(request_.start_muted);
    session->waits_for_key_ = request_.closed_for_key;
    co_return session;
  }

  // Whatever is spawned through here lands in the session's task list, the list that a failed join
  // aborts.
  void spawn_task(VoiceSession& session, rt::Task<void> task, std::string name) {
    session.tasks_.with([&](auto& tasks) {
      tasks.push_back(rt::spawn(services_.executor, std::move(task), std::move(name)));
      return 0;
    });
  }

  // Setting up the audio is the one step that can return a failure, and it comes before most of
  // the tasks, so little has to be stopped when it does.
  rt::Task<Result<void>> start(std::shared_ptr<VoiceSession>& joined) {
    VoiceSession& session = *joined;
    const OwnMediaKey own_key{services_.keys, session.room_id_, session.device_id_, session.media_key_,
                              services_.clock};
    // Spawned ahead of the audio, so that sending the key does not wait for devices or for the
    // track to be published.
    if (session.key_provider_) {
      spawn_task(session, send_initial_media_key(own_key), "voice media key");
    }
    phase("audio");
    if (auto sound = co_await set_up_audio(session); !sound) {
      co_return fail(std::move(sound.error()));
    }
    phase("ready");
    // Held in a slot of its own and not in the task list. The undo in join does not touch it,
    // which works because nothing after this point returns a failure.
    session.member_task_.set(rt::spawn(services_.executor,
                                       run_member_upkeep({.client = session.client_,
                                                          .room_id = session.room_id_,
                                                          .sfu_url = session.sfu_url_,
                                                          .muted = session.muted_,
                                                          .live = session.live_,
                                                          .camera = session.camera_,
                                                          .refresh = session.member_refresh_,
                                                          .delayed_leave_id = session.delayed_leave_id_,
                                                          .joined_at = session.joined_at_,
                                                          .clock = services_.clock}),
                                       "voice call membership"));
    // True when somebody other than this device speaks: {own} gives false, {own, "ann"} gives true
    // and an empty set false. The identity is copied in, so the check needs no session.
    auto others_speak = [speakers = session.active_speakers_,
                         own = session.room_->local_participant().identity] {
      const auto now = speakers->get();
      return std::any_of(now.begin(), now.end(), [&](const std::string& who) { return who != own; });
    };
    spawn_task(session, duck_stream_audio(session.stream_audio_, std::move(others_speak), services_.clock),
               "voice stream ducking");
    spawn_task(session, announce_watched_streams(session.room_, session.watched_streams_, &services_.clock),
               "voice watch announcements");
    // Indexed by identity for two uses. The permissions read it first, then it is moved into the
    // event task, so that order has to stay.
    std::map<std::string, mediaroom::Participant> known;
    for (auto& participant : session.room_->remote_participants()) {
      known[participant.identity] = std::move(participant);
    }
    update_track_permissions(*session.room_, known);
    // Moves out the receiver that connect stored, which is why start can run only once per
    // builder.
    spawn_task(session, send_watch_reports(session.room_, session.watched_streams_, std::move(*reported_)),
               "voice watch reports");
    // Given to the re-send task and to the event task. In an unencrypted room only the event task
    // gets it, and no re-send task is spawned.
    rt::Notify key_resend;
    if (session.key_provider_) {
      spawn_task(session, run_media_key_resend(own_key, key_resend), "voice media key re-send");
    }
    spawn_task(session,
               run_room_events({.room = session.room_,
                                .own_identity = session.room_->local_participant().identity,
                                .device_id = session.device_id_,
                                .sfu_url = session.sfu_url_,
                                .room_id = session.room_id_,
                                .clients = services_.clients,
                                .known = std::move(known),
                                .key_resend = key_resend,
                                .local_audio = session.local_audio_,
                                .audio = session.audio_,
                                .playback = session.playback_,
                                .counters = session.counters_,
                                .stream_watchers = session.stream_watchers_,
                                .black_streams = session.black_streams_,
                                .active_speakers = session.active_speakers_,
                                .remote_deafened = session.remote_deafened_,
                                .remote_quality = session.remote_quality_,
                                .mic_track = session.mic_track_,
                                .deafened = session.deafened_,
                                .mute_changed_at = session.mute_changed_at_,
                                .readers = session.readers_,
                                .band_cells = session.band_cells_,
                                .played_tracks = session.played_tracks_,
                                .gains = session.gains_,
                                .streams = session.streams_,
                                .stream_audio = session.stream_audio_,
                                .voice_events = session.voice_events_,
                                .executor = services_.executor,
                                .clock = services_.clock}),
               "voice room events");
    spawn_task(session,
               run_voice_flow_watch({.room = session.room_,
                                     .deafened = session.deafened_,
                                     .active_speakers = session.active_speakers_,
                                     .silent_members = session.silent_members_,
                                     .voice_events = session.voice_events_,
                                     .clock = services_.clock}),
               "voice flow watch");
    co_return Result<void>{};
  }

  // Picks the setup by the kind of audio asked for. After the three tests only the tone is left,
  // which std::get below relies on; a further kind would need its own branch ahead of it.
  rt::Task<Result<void>> set_up_audio(VoiceSession& session) {
    if (std::holds_alternative<NoAudio>(request_.audio)) {
      co_return Result<void>{};
    }
    if (std::holds_alternative<EngineAudio>(request_.audio)) {
      co_return co_await set_up_engine(session);
    }
    if (const auto* platform = std::get_if<PlatformAudio>(&request_.audio)) {
      co_return co_await set_up_platform(session, *platform);
    }
    auto track = co_await publish_voice(session);
    if (!track) {
      co_return fail(std::move(track.error()));
    }
    spawn_task(
        session,
        run_test_tone(*track, std::get<ToneAudio>(request_.audio).hz, session.counters_, &services_.clock),
        "voice test tone");
    co_return Result<void>{};
  }

  // A missing output or microphone is logged and the call goes on, without a microphone as a
  // listener only. A missing engine or a failed publish ends the join.
  rt::Task<Result<void>> set_up_engine(VoiceSession& session) {
    if (!session.audio_) {
      co_return fail("audio engine: this program has none");
    }
    auto output = co_await session.audio_->acquire_output();
    if (output) {
      // Set only after the device was really obtained, as the release gives back just what these
      // flags name.
      session.output_acquired_ = true;
    } else {
      LOG_WARN("audio output: {}", output.error().chain_text());
    }
    auto mic = co_await session.audio_->acquire_microphone();
    if (!mic) {
      LOG_WARN("microphone: {} — звонок только на приём", mic.error().chain_text());
      session.counters_->mic_error.store(true);
    } else {
      // Set before the publish, so a failure there still has the microphone released by the undo
      // in join.
      session.mic_acquired_ = true;
      // Watched from before the first publish, so no change in between is missed.
      auto bitrate_changed = session.audio_->watch_voice_bitrate();
      // Read once and used twice: the track is published with this value and the watch is told the
      // same one, so a change in between shows up as a difference.
      const int bitrate = session.audio_->voice_bitrate();
      auto track = co_await publish_voice(session, bitrate);
      if (!track) {
        co_return fail(std::move(track.error()));
      }
      // Frames can flow only now, because the source needs the published track.
      session.audio_->set_call_source(*track, session.counters_);
      spawn_task(session,
                 run_mic_bitrate_watch({.room = session.room_,
                                        .mic_track = session.mic_track_,
                                        .audio = session.audio_,
                                        .counters = session.counters_,
                                        .changed = bitrate_changed,
                                        .published_bitrate = bitrate,
                                        .mute_changed_at = session.mute_changed_at_,
                                        .clock = services_.clock}),
                 "voice bitrate watch");
    }
    // Played whether or not the microphone could be opened.
    session.audio_->play_join_leave_chime(true);
    spawn_task(session, log_microphone_state(session.audio_, &services_.clock), "voice microphone log");
    co_return Result<void>{};
  }

  // The session receives the handle only after the devices were selected. An earlier failure just
  // drops the local handle; a later one finds it in the session, where release_audio lets it go.
  rt::Task<Result<void>> set_up_platform(VoiceSession& session, const PlatformAudio& choice) {
    if (!services_.platform_audio) {
      co_return fail("platform audio: this program has no media engine devices");
    }
    auto handle = services_.platform_audio->acquire_platform_audio();
    if (!handle) {
      co_return fail(std::move(handle.error()).context("platform audio"));
    }
    // Only what the devices themselves offer is switched; the outcomes do not decide the join.
    (void)(*handle)->set_builtin_aec(choice.builtin_processing, true);
    (void)(*handle)->set_builtin_agc(choice.builtin_processing, true);
    (void)(*handle)->set_builtin_ns(choice.builtin_processing, true);
    auto selected = select_platform_devices(**handle, choice, session.audio_notes_);
    if (!selected) {
      co_return fail(std::move(selected.error()));
    }
    session.platform_audio_ = *handle;
    // Members' voices play through the media engine's devices here, while audio_ stays null.
    session.playback_ = std::make_shared<PlatformPlayback>(*handle);
    auto track = co_await publish_voice(session);
    if (!track) {
      co_return fail(std::move(track.error()));
    }
    (*handle)->devices().set_recording_track(*track);
    co_return Result<void>{};
  }

  // Works for a half-finished setup as well. Platform audio is let go first; without an engine
  // nothing else remains to be done.
  static rt::Task<void> release_audio(VoiceSession& session) {
    session.release_platform_audio();
    if (!session.audio_) {
      co_return;
    }
    // Detached before the microphone is released, so that the engine no longer holds the call's
    // track. The devices then go back in the reverse of the order they were taken.
    session.audio_->set_call_source(nullptr, nullptr);
    if (session.mic_acquired_) {
      co_await session.audio_->release_microphone();
    }
    if (session.output_acquired_) {
      co_await session.audio_->release_output();
    }
  }

  // Platform and tone audio use the default bitrate, while the engine passes its own setting. The
  // track is stored in the session only on success, so the tasks sharing that slot do not see a
  // failed one.
  rt::Task<Result<std::shared_ptr<mediaroom::LocalAudioTrack>>> publish_voice(VoiceSession& session,
                                                                              int bitrate = kVoiceBitrate) {
    auto track =
        co_await publish_mic_track(session.room_, bitrate, request_.start_muted || request_.closed_for_key,
                                   session.mute_changed_at_, &services_.clock);
    if (track) {
      session.mic_track_->set(*track);
    }
    co_return track;
  }

  CallServices services_;
  JoinRequest request_;
  // The receiving end of the watch reports, from the connect to the start of their sender.
  std::optional<rt::UnboundedReceiver<std::string>> reported_;
};

rt::Task<Result<std::shared_ptr<VoiceSession>>> join_voice_session(CallServices services,
                                                                   JoinRequest request) {
  // The builder lives in this coroutine's frame. Awaiting join here, and not handing its task
  // back, keeps the builder alive for as long as join and its steps use it.
  SessionBuilder builder(std::move(services), std::move(request));
  co_return co_await builder.join();
}

}  // namespace brelk::voice
