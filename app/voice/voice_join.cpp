/*
 * Carries a voice call into and out of the shared state. A join marks itself pending under the
 * lock, leaves the old call and connects without the lock, then locks again to install the session
 * or drop it. join_gen decides between overlapping requests: joins and leaves raise it, and a join
 * that finds it changed gives up. Leaving is split into taking the session out under the lock and
 * ending it afterwards. Watching starts once the new call is in the state.
 */
#include "app/voice/voice_join.h"

#include <mutex>

#include "base/error/coded.h"
#include "base/log/log.h"
#include "base/records/room_id.h"
#include "base/records/voice_events.h"

namespace brelk::app {

namespace {

constexpr std::string_view kLogTarget = "brelk::voice";
constexpr std::string_view kVoicePrefix = "voice:";

// Rounds down to whole milliseconds, so 1.9 ms gives 1. A reversed pair gives 0, since a negative
// count cast to unsigned would become a huge number.
std::uint64_t whole_ms(rt::Clock::TimePoint from, rt::Clock::TimePoint to) {
  if (to < from) {
    return 0;
  }
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

// Tells the page and standard error how far a join got, and logs how long each phase took.
class PhaseReporter {
 public:
  // Keeps references to the shell and the clock, so both must outlive the reporter; the line
  // callback is copied.
  PhaseReporter(const VoiceDeps& deps, std::string room)
      : shell_(deps.shell),
        line_(deps.diagnostic_line),
        clock_(deps.clock),
        room_(std::move(room)),
        started_(clock_.now()),
        phase_started_(started_) {}

  // A call names the phase that begins and closes the one before it. With calls at 120 and 300 ms
  // after the start, the log says "start" took 120 ms and the next phase 180 ms, while the page
  // gets the totals 120 and 300.
  void operator()(std::string_view phase) {
    std::lock_guard lock(mutex_);
    const auto now = clock_.now();
    LOG_INFO("voice join: {} took {} ms", phase_, whole_ms(phase_started_, now));
    const std::uint64_t ms = whole_ms(started_, now);
    if (line_) {
      line_("brelk: voice phase " + std::string(phase) + " at " + std::to_string(ms) + " ms");
    }
    phase_ = std::string(phase);
    phase_started_ = now;
    records::emit_event<records::VoicePhaseEvent>(shell_, {.room = room_, .phase = phase_, .ms = ms});
  }

 private:
  state::ShellOutlet& shell_;
  std::function<void(std::string_view)> line_;
  rt::Clock& clock_;
  std::string room_;
  rt::Clock::TimePoint started_;
  rt::Clock::TimePoint phase_started_;
  std::string phase_ = "start";
  std::mutex mutex_;
};

std::string_view strip_voice_prefixes(std::string_view key) {
  while (key.starts_with(kVoicePrefix)) {
    key.remove_prefix(kVoicePrefix.size());
  }
  return key;
}

// The joined call becomes the state's (lock held): connection figures, the user's mute and deafen as
// they are now, fresh statistics, stored volumes and the tray.
void install_call(const VoiceDeps& deps, state::AppState& state,
                  const std::shared_ptr<voice::VoiceSession>& session, bool unmute_carried) {
  state.voice_pending.reset();
  state.voice_conn = records::VoiceConnState{.reconnecting = false,
                                             .quality = "",
                                             .fallback_from = session->fallback_from(),
                                             .sfu = session->sfu_url()};
  // The session was started with the mute as it stood when the join began, and the user may have
  // switched since. Muted or deafened now wins; unmute_carried lifts a mute that no longer holds.
  // In the remaining case the session stays as the join left it.
  if (state.mic_muted || state.deafened) {
    session->set_muted(true);
  } else if (unmute_carried) {
    session->set_muted(false);
  }
  if (state.deafened) {
    session->set_deafened(true);
  }
  state.voice = session;
  state.voice_room = session->room_id();
  state.voice_ping = 0;
  state.voice_loss = 0;
  state.call_stats = {};
  state.call_stats_of.reset();
  state.alone_since.reset();
  // Members whose keys came before the join are known by name at once.
  for (const auto& [pair, user] : state.media_key_owners) {
    if (auto identity = voice::identity_of_pair(pair)) {
      state.participant_user_ids[*identity] = user;
    }
  }
  // Needs state.voice set above, because it finds the session there, and returns without effect
  // otherwise.
  apply_user_volumes(state);
  deps.shell.refresh_tray(state);
}

}  // namespace

// Leaves state.voice, voice_pending and join_gen alone: the caller takes the session out itself
// and decides about a pending join.
void clear_voice_state(state::AppState& state) {
  state.voice_room.reset();
  state.voice_conn = {};
  state.share_count = 0;
  state.alone_since.reset();
}

Result<std::string> room_id_from_voice_key(std::string_view key) {
  auto room = records::RoomId::parse(std::string(strip_voice_prefixes(key)));
  if (!room) {
    return fail(room.error());
  }
  return room->str();
}

voice::AudioChoice voice_audio_mode(const VoiceDeps& deps, const std::optional<std::string>& mic,
                                    const std::optional<std::string>& speaker) {
  auto choice = voice::audio_choice(deps.env("BRELK_AUDIO"));
  // Device names apply to platform audio alone; another choice is returned as parsed. A set
  // variable wins over the page's name, and with neither the field stays empty.
  if (auto* platform = std::get_if<voice::PlatformAudio>(&choice)) {
    auto env_mic = deps.env("BRELK_MIC");
    auto env_speaker = deps.env("BRELK_SPEAKER");
    platform->mic = env_mic ? env_mic : mic;
    platform->speaker = env_speaker ? env_speaker : speaker;
  }
  return choice;
}

rt::Task<Result<void>> join_voice_from_app(const VoiceDeps& deps, VoiceJoin join) {
  auto parsed = room_id_from_voice_key(join.room_id);
  if (!parsed) {
    co_return fail(parsed.error().message());
  }
  const std::string room = *parsed;

  std::uint64_t generation = 0;
  std::map<std::string, state::MediaKey> keys;
  std::shared_ptr<state::VoiceSessionHandle> previous;
  std::shared_ptr<matrix::Client> client;
  bool carried_mute = false;
  {
    auto state = co_await deps.brelk->lock();
    if (!state->client) {
      co_return fail("not logged in");
    }
    // A repeated request for the room already being joined answers success at once and leaves the
    // first join running.
    if (state->voice_pending == room) {
      co_return Result<void>();
    }
    // If this join gets 5 and a later one makes it 6, this one finds 6 at the end, leaves the
    // session it opened and fails with "cancelled".
    generation = ++state->join_gen;
    state->voice_pending = room;
    keys = state->media_keys;
    // Moving the session out empties state->voice, which is also how the old call's watchers
    // notice that they are done.
    previous = std::move(state->voice);
    carried_mute = state->mic_muted || state->deafened;
    client = state->client;
  }
  const bool switched = previous != nullptr;
  if (previous) {
    co_await previous->leave();
    previous.reset();
  }

  // Shared because the reporter holds a mutex and cannot be copied; the callback's own pointer
  // keeps it alive for as long as the callback exists.
  auto reporter = std::make_shared<PhaseReporter>(deps, room);
  // The user's mute or deafen and the closed push-to-transmit key travel as separate fields, so a
  // closed key is not recorded as the user's own mute.
  voice::JoinRequest request{.audio = voice_audio_mode(deps, join.mic, join.speaker),
                             .room_id = room,
                             .known_keys = voice::known_keys_by_identity(keys),
                             .phase = [reporter](std::string_view phase) { (*reporter)(phase); },
                             .start_muted = carried_mute,
                             .closed_for_key = join.start_muted,
                             .room_options = deps.room_options};
  auto services = deps.services(client);
  auto joined = co_await voice::join_voice_session(std::move(services), std::move(request));

  if (!joined) {
    bool left_old_call = false;
    {
      auto state = co_await deps.brelk->lock();
      // With a newer generation the pending room belongs to another request and must stay.
      if (state->join_gen == generation) {
        state->voice_pending.reset();
        // The call left for this join is over: nothing may still show the user in it.
        if (switched && !state->voice) {
          clear_voice_state(*state);
          deps.shell.refresh_tray(*state);
          left_old_call = true;
        }
      }
    }
    if (left_old_call) {
      co_await deps.publisher.publish();
    }
    co_return fail(ui_error_text(joined.error()));
  }

  std::shared_ptr<voice::VoiceSession> session = std::move(*joined);
  auto events = session->subscribe_events();  // before anything the call reports can be missed
  bool superseded = false;
  {
    auto state = co_await deps.brelk->lock();
    // Compared and installed under one lock, so no other join or leave can slip in between.
    superseded = state->join_gen != generation;
    if (!superseded) {
      install_call(deps, *state, session, carried_mute);
    }
  }
  if (superseded) {
    (void)co_await session->leave_voice();
    co_return fail("cancelled");
  }
  co_await deps.publisher.publish();
  // Started after the install: the watchers stop as soon as they see that the state does not hold
  // their call.
  deps.watch.start(WatchedCall{.call = session,
                               .events = std::move(events),
                               .sfu = session->sfu_url(),
                               .fallback_from = session->fallback_from(),
                               .join_notices = session->join_notices()});
  co_return Result<void>();
}
rt::Task<Result<void>> leave_voice_from_app(const VoiceDeps& deps) {
  std::shared_ptr<state::VoiceSessionHandle> handle;
  {
    auto state = co_await deps.brelk->lock();
    handle = take_voice_out(deps, *state);
  }
  co_return co_await end_taken_call(deps, std::move(handle));
}

std::shared_ptr<state::VoiceSessionHandle> take_voice_out(const VoiceDeps& deps, state::AppState& state) {
  // Makes a join still under way find itself superseded, so it cannot put the user back into voice
  // after the leave.
  ++state.join_gen;
  state.voice_pending.reset();
  clear_voice_state(state);
  // Null when there was no call, for instance when the leave only cancels a pending join;
  // end_taken_call then just publishes.
  auto handle = std::move(state.voice);
  deps.shell.refresh_tray(state);
  return handle;
}

rt::Task<Result<void>> end_taken_call(const VoiceDeps& deps,
                                      std::shared_ptr<state::VoiceSessionHandle> handle) {
  Result<void> left;
  // A VoiceSession reports whether the leave worked; for another kind of handle no result is kept
  // and the task succeeds.
  if (auto call = std::dynamic_pointer_cast<voice::VoiceSession>(handle)) {
    left = co_await call->leave_voice();
  } else if (handle) {
    co_await handle->leave();
  }
  handle.reset();
  // Pushed whether or not the leave reached the server: the state is out of voice either way.
  co_await deps.publisher.publish();
  if (!left) {
    co_return fail(ui_error_text(left.error()));
  }
  co_return Result<void>();
}

void apply_user_volumes(state::AppState& state) {
  auto call = std::dynamic_pointer_cast<voice::VoiceSession>(state.voice);
  if (!call) {
    return;
  }
  // Walks the known key owners, so a user with two known devices has the stored volume set on
  // both. A pair that yields no identity is skipped.
  for (const auto& [pair, user] : state.media_key_owners) {
    auto stored = state.user_volumes.find(user);
    auto identity = voice::identity_of_pair(pair);
    if (stored != state.user_volumes.end() && identity) {
      call->set_user_volume(*identity, stored->second.volume, stored->second.muted);
    }
  }
}

}  // namespace brelk::app
