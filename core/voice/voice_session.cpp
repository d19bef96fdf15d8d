/*
 * Carries out the controls of a running voice call, reports its facts and takes it apart at the
 * end. The controls set shared flags and act on the media room directly; the muted, sharing and
 * camera flags also ask for a refresh of the call-member state, but only when their value really
 * changes. Facts and statistics are put together on request from the lists that the call's tasks
 * share with the session. Leaving follows a fixed order, in which the media room closes last
 * because shares and camera are stopped through it.
 */
#include "core/voice/voice_session.h"

#include "base/log/log.h"
#include "core/screen/share_sound.h"
#include "core/voice/call_facts.h"
#include "core/voice/call_member.h"
#include "core/voice/ptt_handler.h"
#include "core/voice/room_lookup.h"
#include "platform/matrix/client.h"
#include "platform/mediaroom/media_room_tasks.h"

namespace brelk::voice {

namespace {

constexpr std::string_view kLogTarget = "brelk_core::voice";

// An id that fails this test makes leave_voice skip the whole call-member part, the delayed leave
// included.
bool is_room_id(const std::string& id) {
  return !id.empty() && id.front() == '!' && id.find('\0') == std::string::npos;
}

// The coroutine owns a share of the audio, so the session may be gone before the 350 ms are over.
// The clock is a plain pointer and has to outlive them.
rt::Task<void> release_output_later(std::shared_ptr<CallAudio> audio, rt::Clock* clock) {
  co_await clock->sleep_for(std::chrono::milliseconds(350));
  co_await audio->release_output();
}

}  // namespace

// A destructor cannot await, so the tasks are aborted but not joined, and no leave event is sent;
// that is the work of leave_voice. The key hook goes first, so no key press acts on the microphone
// while the rest is taken down.
VoiceSession::~VoiceSession() {
  {
    std::lock_guard ptt(ptt_mutex_);
    ptt_hook_.reset();
  }
  if (auto member = member_task_.take()) {
    member->abort();
  }
  for (auto& task : tasks_.take()) {
    task.abort();
  }
  readers_->stop_all();
}

void VoiceSession::release_platform_audio() {
  if (platform_audio_) {
    // The devices are reached through the handle, so the track has to be detached before the
    // handle is dropped.
    platform_audio_->devices().set_recording_track(nullptr);
    platform_audio_.reset();
  }
}

// muted_ holds the user's own choice and is also given to the key handler, so it is set even when
// the track is left alone. With a key hook running, set_muted(false) changes the flag and asks for
// a refresh, but does not touch the track.
void VoiceSession::set_muted(bool muted) {
  if (muted_->exchange(muted) != muted) {
    member_refresh_.notify();
  }
  std::lock_guard ptt(ptt_mutex_);
  // While a push-to-transmit key is followed or awaited, only muting reaches the track; the key opens it.
  if (muted || (!ptt_hook_ && !waits_for_key_)) {
    mute_microphone_track(muted);
  }
}

void VoiceSession::send_sound(const std::string& payload) {
  mediaroom::DataMessage message{.payload = payload, .topic = "zorv.sound", .reliable = true};
  if (auto sent = room_->send_data(std::move(message)); !sent) {
    LOG_WARN("voice: sound packet: {}", sent.error().chain_text());
  }
}

// Without a microphone track nothing happens and no time is stored. The time is written before the
// room is asked, so it is already the new one when the change takes effect.
void VoiceSession::mute_microphone_track(bool muted) {
  if (auto track = mic_track_->get()) {
    mute_changed_at_->store(state::now_ms(clock_->system_now()));
    (void)room_->set_muted(track->sid(), muted);
  }
}

// The old hook is dropped before anything else, so two keys never drive the track together. The
// microphone is then closed before the new hook starts, which leaves no moment in which it is open
// without the key. With kind none there is no hook, and the track takes the state of the mute
// switch at once.
Result<void> VoiceSession::set_ptt_mode(const input::PttKey& key) {
  std::lock_guard ptt(ptt_mutex_);
  ptt_hook_.reset();
  waits_for_key_ = false;
  ptt_key_.set(key);
  if (key.kind == input::PttKey::Kind::none) {
    mute_microphone_track(muted_->load());
    return {};
  }
  mute_microphone_track(true);
  // The handler holds what it acts on, never the session: the hook thread may outlive a call's end.
  auto handler = ptt_handler(PttTarget{.mute_track =
                                           [room = room_, track = mic_track_](bool muted) {
                                             if (auto mic = track->get()) {
                                               (void)room->set_muted(mic->sid(), muted);
                                             }
                                           },
                                       .user_muted = muted_,
                                       .counters = counters_,
                                       .feedback = local_audio_ ? audio_ : nullptr,
                                       .executor = executor_,
                                       .clock = *clock_});
  auto hook = start_key_hook_(key, std::move(handler));
  if (!hook) {
    return fail(std::move(hook.error()));
  }
  ptt_hook_ = std::move(*hook);
  return {};
}

// The message to the others goes out only when the flag changes, but the loop runs on every call,
// so a repeated call also reaches tracks published since the last one. Tracks are chosen by kind,
// so the sound of shares is stopped along with the voices.
void VoiceSession::set_deafened(bool deafened) {
  if (audio_) {
    audio_->set_deafened(deafened);
  }
  if (deafened_->exchange(deafened) != deafened) {
    (void)room_->send_data(mediaroom::DataMessage{.payload = nlohmann::json{{"deaf", deafened}}.dump(),
                                                  .topic = "zorv.voice_state"});
  }
  for (const auto& participant : room_->remote_participants()) {
    for (const auto& track : participant.tracks) {
      if (track.kind == mediaroom::TrackKind::audio) {
        (void)room_->set_track_enabled(track.sid, !deafened);
      }
    }
  }
}

// Only the muted argument decides the subscription: volume 0 with muted false keeps the track
// coming. For the sid "abc" the loop looks for tracks named "screen-audio:abc"; if there is none
// yet, only the volume is recorded.
void VoiceSession::set_stream_volume(const std::string& sid, std::uint32_t volume, bool muted) {
  stream_audio_->set_volume(sid, volume, muted);
  // The sharer publishes a stream's sound under this name.
  const std::string name = "screen-audio:" + sid;
  for (const auto& participant : room_->remote_participants()) {
    for (const auto& track : participant.tracks) {
      if (track.name == name) {
        (void)room_->set_subscribed(track.sid, !muted);
      }
    }
  }
}

camera::CameraCall VoiceSession::camera_call() {
  // The camera flag follows the current camera; the call-member state says so at its next refresh.
  auto flags_changed = [slot = std::weak_ptr(camera_slot_), flag = camera_,
                        refresh = member_refresh_]() mutable {
    // The callback holds the slot weakly, so it does not keep the slot alive; once the slot is
    // gone the camera counts as off.
    auto held = slot.lock();
    const bool on = held && held->current().has_value();
    if (flag->exchange(on) != on) {
      refresh.notify();
    }
  };
  return camera::CameraCall{.room = room_, .slot = camera_slot_, .flags_changed = std::move(flags_changed)};
}

// Has to run after each change of the share list. Only the step between no share and some share
// matters: a second share leaves the flag true and asks for no refresh.
void VoiceSession::update_share_flags() {
  const bool live = shares_->size() != 0;
  if (live_->exchange(live) != live) {
    member_refresh_.notify();
  }
}

std::size_t VoiceSession::stream_viewer_count(const std::string& sid) const {
  const auto now = std::chrono::steady_clock::now();
  std::size_t count = 0;
  for (const auto& [identity, watch] : stream_watchers_->get()) {
    // A report 39 s old still counts and one of 40 s does not, so a viewer who falls silent drops
    // out without a message. Each identity adds at most one, even if its report names the stream
    // twice.
    if (now - watch.received < std::chrono::seconds(40) &&
        std::find(watch.sids.begin(), watch.sids.end(), sid) != watch.sids.end()) {
      ++count;
    }
  }
  return count;
}

std::vector<std::uint64_t> VoiceSession::live_source_ids(bool window) const {
  std::vector<std::uint64_t> out;
  for (const auto& share : shares_->entries()) {
    std::lock_guard lock(share->mutex);
    // Shares of the other kind and shares without a source id are left out, so the result can be
    // shorter than the share list.
    if (share->options.window == window && share->options.source_id) {
      out.push_back(*share->options.source_id);
    }
  }
  return out;
}

rt::Task<std::size_t> VoiceSession::stop_screen_shares() {
  // The shares are taken out of the list before the first wait, and the flag follows once they
  // have all been stopped.
  auto shares = shares_->take_all();
  for (auto& share : shares) {
    auto room = room_;
    co_await screen::stop_screen_capture(std::move(share), room);
  }
  update_share_flags();
  // The elements have been moved from, but the vector keeps its length, so empty() here and size()
  // below still tell how many shares were taken.
  if (!shares.empty() && local_audio_) {
    audio_->play_ui_tone(5);
  }
  co_return shares.size();
}

snapshot::CallFacts VoiceSession::call_facts() const {
  snapshot::CallFacts facts;
  for (const auto& share : shares_->entries()) {
    const auto& counters = share->feed->counters();
    // Each share is locked only while its own entry is built, so different shares may be seen at
    // slightly different moments.
    std::lock_guard lock(share->mutex);
    auto sound = screen::share_sound_view(*share);
    facts.shares.push_back(snapshot::ShareFacts{.id = share->sid,
                                                .title = share->options.title,
                                                .audio_error = std::move(sound.error),
                                                .audio_scope = std::move(sound.scope),
                                                .width = counters.sent_width.load(),
                                                .height = counters.sent_height.load(),
                                                .frames = counters.frames_sent.load(),
                                                .max_height = share->options.max_height,
                                                .fps_cap = share->options.fps,
                                                .audio_running = sound.running});
  }
  for (const auto& stream : streams_->streams()) {
    const StreamAudio::Volume sound = stream_audio_->volume_of(stream.id);
    facts.remote_streams.push_back(snapshot::RemoteStreamFacts{
        .id = stream.id,
        .identity = stream.owner,
        .title = stream.name,
        .source = stream.source == mediaroom::TrackSource::camera ? "camera" : "screen",
        .local_watchers = stream.viewers,
        .width = stream.width,
        .height = stream.height,
        .fps = stream.fps,
        .audio_volume = sound.volume,
        .audio_muted = sound.muted});
  }
  // Each stream's watchers as their reports say; the snapshot adds the local floor for remote streams.
  for (const auto& share : facts.shares) {
    facts.viewers[share.id] = stream_viewer_count(share.id);
  }
  for (const auto& stream : facts.remote_streams) {
    facts.viewers[stream.id] = stream_viewer_count(stream.id);
  }
  if (auto camera = camera_slot_->current()) {
    facts.camera = snapshot::CameraFacts{.id = camera->sid,
                                         .title = camera->name,
                                         .frames = camera->stats->frames.load(),
                                         .width = camera->stats->width.load(),
                                         .height = camera->stats->height.load()};
  }
  // One reading of the remote participants serves the count, the identities and the figures per
  // member, so these agree even if somebody joins meanwhile.
  const auto remote = room_->remote_participants();
  facts.stats =
      voice_link_status(*counters_, remote.size(), key_provider_ != nullptr, active_speakers_->get());
  facts.local_audio = local_audio_;
  facts.local_identity = room_->local_participant().identity;
  for (const auto& participant : remote) {
    facts.remote_participants.push_back(participant.identity);
  }
  std::map<std::string, std::uint32_t> bands;
  // The map stays locked while its cells are read, because its entries can change during the call;
  // the cells themselves are atomic.
  band_cells_->with([&](const auto& cells) {
    for (const auto& [identity, cell] : cells) {
      bands[identity] = cell->load();
    }
    return 0;
  });
  // A member whose voice stays away has lost its connection to us, whatever the server rates it.
  auto qualities = remote_quality_->get();
  // The override goes into a copy, so the server's rating is kept and shows again as soon as the
  // member leaves the silent set.
  for (const std::string& identity : silent_members_->get()) {
    qualities[identity] = "lost";
  }
  facts.participant_states = participant_figures(remote, remote_deafened_->get(), qualities, bands);
  return facts;
}

void VoiceSession::set_participant_key(const std::string& identity, std::int32_t index,
                                       const std::array<std::uint8_t, 32>& key) {
  if (key_provider_) {  // null in a call of an unencrypted room, whose frames go unencrypted
    (void)key_provider_->set_key(identity, index, {key.begin(), key.end()});
  }
}

// Needs both the track and the transport statistics: if either request fails, the record is empty
// and the history is not touched.
rt::Task<state::CallStats> VoiceSession::collect_call_diagnostics() {
  auto stats = co_await mediaroom::stats_task(room_);
  if (!stats) {
    co_return state::CallStats{};
  }
  played_tracks_->with([&](const auto& played) {
    for (auto& entry : *stats) {
      // Pairs a received track with the source that plays it. The map holds weak pointers, so a
      // source that has ended gives null and its entry is left unchanged; a locked one stays alive
      // while it is read.
      const auto source = played.find(entry.track_sid);
      const auto held = source == played.end() ? nullptr : source->second.lock();
      if (!entry.outbound && held) {
        entry.inserted_samples = held->inserted_samples();
      }
    }
  });
  auto transports = co_await mediaroom::transport_stats_task(room_);
  if (!transports) {
    co_return state::CallStats{};
  }
  const auto now = clock_->now();
  co_return net_history_.with(
      [&](auto& history) { return condense_call_stats(*stats, *transports, history, now); });
}

rt::Task<void> VoiceSession::leave() {
  auto left = co_await leave_voice();
  if (!left) {
    LOG_WARN("voice: leave: {}", left.error().chain_text());
  }
}

// Works in three stages: stop what could announce the member again, take the member out of the
// room's state, then take down the media. A failed leave event is logged and does not stop the
// teardown, so devices and room are released even when the server cannot be reached.
rt::Task<Result<void>> VoiceSession::leave_voice() {
  {
    std::lock_guard ptt(ptt_mutex_);
    ptt_hook_.reset();  // the key no longer opens anything
  }
  // The keeper must be gone before the leave goes out: no refresh or restart may follow it.
  if (auto member = member_task_.take()) {
    member->abort();
    // An abort alone does not wait for the task to end, and a request under way could still go out
    // after the leave.
    co_await member->join();
  }
  if (is_room_id(room_id_)) {
    Result<void> left;
    auto own = client_->session();
    if (!own || !knows_joined_room(*client_, room_id_)) {
      left = fail("unknown room " + room_id_);
    } else {
      // The empty object replaces this device's membership under its own state key, so the user's
      // other devices in the call are not affected.
      auto sent = co_await client_->send_state(room_id_, std::string(kCallMemberType),
                                               call_member_state_key(own->user_id, own->device_id),
                                               nlohmann::json::object());
      // A transport error and a status outside 200 to 299 both count as a failed leave, and the
      // delayed leave below then takes over.
      if (!sent) {
        left = fail(std::move(sent.error()).context("call.member leave"));
      } else if (sent->status < 200 || sent->status > 299) {
        left = fail(Error("HTTP " + std::to_string(sent->status) + " " + sent->reason_or_default())
                        .context("call.member leave"));
      }
    }
    const auto delay_id = delayed_leave_id_->take();
    // Once the leave is written, the delayed one is cancelled so that it does not go out later. If
    // the write failed, the server is asked to send the delayed leave now, which still takes the
    // member out of the call.
    if (left && delay_id) {
      (void)co_await client_->update_delayed_event(*delay_id, "cancel");
    } else if (!left) {
      LOG_WARN("call.member leave: {}", left.error().chain_text());
      if (delay_id) {
        auto fired = co_await client_->update_delayed_event(*delay_id, "send");
        if (!fired) {
          LOG_WARN("delayed leave send: {}", fired.error().chain_text());
        }
      }
    }
  }
  for (auto& task : tasks_.take()) {
    task.abort();
  }
  // Shares and watches end before the room closes; a share start still running finds the list closed.
  for (auto& share : shares_->close()) {
    auto room = room_;
    co_await screen::stop_screen_capture(std::move(share), room);
  }
  update_share_flags();
  streams_->stop_all();
  // The camera leaves the call before the room closes; its device is free once this returns.
  auto camera = camera_call();
  (void)co_await camera::turn_call_camera_off(std::move(camera));
  readers_->stop_all();
  release_platform_audio();
  if (audio_) {
    // The engine belongs to the process and outlives this call, so the call's sources are detached
    // from it, and the microphone is released only if this call acquired it.
    audio_->set_call_source(nullptr, nullptr);
    if (mic_acquired_) {
      co_await audio_->release_microphone();
    }
    // Deafening is lifted before the chime is played, so it neither silences the chime nor carries
    // over into the next call.
    audio_->set_deafened(false);
    audio_->play_join_leave_chime(false);
    if (output_acquired_) {
      // The output stays open long enough for the leave chime to be heard.
      rt::spawn(executor_, release_output_later(audio_, clock_), "voice output release");
    }
  }
  // Comes after the shares and the camera, whose stops above are given this room and wait for it.
  co_await mediaroom::close_task(room_);
  co_return Result<void>{};
}

}  // namespace brelk::voice
