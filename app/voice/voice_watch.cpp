/*
 * Follows a joined call with three tasks: one polls its facts and statistics, one handles its
 * events, one compares audio devices. They hold the call weakly and stop once the shared state no
 * longer has it, so whichever code takes the session out also ends them. The slow work, such as
 * leaving or listing devices, is done without the state lock, and the state is checked again
 * afterwards. A call that ends or is left for being alone is taken out under the lock first, then
 * left and published.
 */
#include "app/voice/voice_watch.h"

#include <exception>
#include <variant>

#include "app/voice/voice_elsewhere.h"
#include "app/voice/voice_join.h"
#include "base/log/log.h"
#include "base/records/notice.h"
#include "base/records/voice_events.h"
#include "base/text/participant_identity.h"
#include "core/snapshot/voice_view.h"
#include "platform/shell/app_handle.h"

namespace brelk::app {

namespace {

constexpr std::string_view kLogTarget = "brelk::voice";
using records::NoticeCode;
constexpr auto kTick = std::chrono::milliseconds(400);
// Five ticks of 400 ms make the 2 s between two statistics collections.
constexpr unsigned kTicksPerCollection = 5;
constexpr auto kDevicePoll = std::chrono::seconds(4);

using CallPtr = std::shared_ptr<state::VoiceSessionHandle>;
using WeakCall = std::weak_ptr<state::VoiceSessionHandle>;

// The call is still the state's (lock held).
bool is_current(const state::AppState& state, const WeakCall& call) {
  // The null check matters: once the call is gone, an empty state.voice would otherwise compare
  // equal to the expired pointer.
  auto alive = call.lock();
  return alive && state.voice == alive;
}

// The user learns of a lost call from the desktop when the window is away, unless the page rejoins it.
std::optional<shell::Notification> ended_notification(const state::AppState& state,
                                                      const std::string& reason) {
  if (reason == "server" || reason == "other" || reason == "network") {
    return std::nullopt;
  }
  const bool ru = state::speaks_russian(state.prefs.lang);
  if (reason == "kicked") {
    return shell::Notification{
        .id = "brelk-voice-ended",
        .title = ru ? "Вас отключили от голосового канала" : "You were removed from the voice channel",
        .body = ru ? "Модератор убрал вас из разговора." : "A moderator removed you from the call.",
    };
  }
  return shell::Notification{
      .id = "brelk-voice-ended",
      .title = ru ? "Голосовой звонок прервался" : "Your voice call dropped",
      .body = ru ? "Связь с сервером голоса потеряна. Откройте Brelk, чтобы войти снова."
                 : "Lost connection to the voice server. Open Brelk to rejoin.",
  };
}

class Watchers {
 public:
  // Each watcher keeps its own copy of the dependencies: an aborted watcher that wakes after its owner
  // went still holds the state it was waiting on.
  Watchers(VoiceWatchDeps deps, rt::TaskSet& tasks) : d_(std::move(deps)), tasks_(tasks) {}

  // The voice screen's facts every 400 ms, the statistics every 2 s, the alone leave.
  rt::Task<void> watch_call(WeakCall weak) {
    std::string last_signature;
    // Counting from 1 makes the first collection fall on the first tick, 0.4 s in, then on ticks
    // 6, 11 and so on.
    for (std::uint32_t tick = 1;; ++tick) {
      co_await d_.clock.sleep_for(kTick);
      CallPtr call;
      std::shared_ptr<matrix::Client> client;
      std::string room;
      {
        auto state = co_await d_.brelk->lock();
        if (!is_current(*state, weak)) {
          co_return;
        }
        // From here to the end of the tick this strong pointer keeps the session alive, even if
        // the state drops it meanwhile.
        call = state->voice;
        client = state->client;
        room = state->voice_room.value_or("");
      }
      if (tick % kTicksPerCollection == 1) {
        auto stats = co_await call->collect_call_diagnostics();
        auto state = co_await d_.brelk->lock();
        // Collecting ran without the lock. If the call was replaced in that time, its figures are
        // dropped, not shown for the new one.
        if (state->voice == call) {
          state->voice_ping = stats.rtt_ms;
          state->voice_loss = stats.loss_pct;
          state->call_stats = std::move(stats);
          // Marks which call the figures belong to.
          state->call_stats_of = call;
        }
      }
      const auto facts = call->call_facts();
      const auto audio = d_.audio.audio_facts();
      // Who each participant is, from the room's call members: a room without frame keys names nobody
      // otherwise.
      const auto members = client && !facts.remote_participants.empty()
                               ? stored_call_members(*client, room, state::now_ms(d_.clock.system_now()))
                               : std::vector<rooms::CallMember>{};
      voice::SignatureFacts signature_facts;
      bool leave = false;
      bool learned = false;
      {
        auto state = co_await d_.brelk->lock();
        // Leaves and joins could run since the tick began; a call that is no longer the state's
        // must not change names, rates or the alone timer.
        if (state->voice != call) {
          co_return;
        }
        for (const auto& member : members) {
          // try_emplace keeps a name already known and reports true just for a new one, so learned
          // means that at least one participant gained a name.
          learned |= state->participant_user_ids
                         .try_emplace(participant_identity(member.user_id, member.device_id), member.user_id)
                         .second;
        }
        signature_facts.ping_ms = state->voice_ping;
        signature_facts.route = state->call_stats.route;
        signature_facts.muted = state->mic_muted;
        signature_facts.deafened = state->deafened;
        signature_facts.alone = facts.remote_participants.empty();
        for (const auto& share : facts.shares) {
          signature_facts.share_ids.push_back(share.id);
          // The snapshot's own sampler: the push that follows a change shows the rate that caused it.
          signature_facts.share_rates[share.id] =
              snapshot::counter_rate_per_second(state->rates, share.id, share.frames, d_.clock);
        }
        leave = check_alone(*state, signature_facts.alone);
        // Taken out under the same lock as the decision, so no other task can leave this call as
        // well; the local pointer still holds it for leave_alone.
        if (leave) {
          clear_voice_state(*state);
          state->voice.reset();
          d_.shell.refresh_tray(*state);
        }
      }
      if (leave) {
        co_await leave_alone(std::move(call));
        co_return;
      }
      auto signature = voice::voice_signature(facts, audio, signature_facts);
      // An unchanged signature causes no push, which keeps the page quiet between changes. A newly
      // learned name is pushed even when the signature is the same.
      if (signature != last_signature || learned) {
        last_signature = std::move(signature);
        if (d_.shell.main_window_exists()) {
          co_await d_.publisher.publish();
        }
      }
    }
  }

  // The call's events until it ends or leaves the state.
  rt::Task<void> watch_events(WeakCall weak, rt::BroadcastReceiver<voice::VoiceEvent> events) {
    for (;;) {
      auto item = co_await events.receive();
      if (std::holds_alternative<rt::BroadcastClosed>(item)) {
        co_return;
      }
      const auto* received = std::get_if<voice::VoiceEvent>(&item);
      if (!received) {
        continue;  // fell behind: the next change still comes
      }
      const voice::VoiceEvent event = *received;
      CallPtr ended_call;
      bool ended = false;
      {
        auto state = co_await d_.brelk->lock();
        if (!is_current(*state, weak)) {
          co_return;
        }
        ended = event.kind == voice::VoiceEvent::Kind::ended;
        if (ended) {
          // Emptying state->voice here makes the other two watchers stop at their next check.
          ended_call = std::move(state->voice);
          clear_voice_state(*state);
          records::emit_notice<NoticeCode::voice_ended>(d_.shell, {.reason = event.text});
          // A window on screen already shows the notice, so the desktop notification is for a
          // hidden one.
          if (!d_.shell.main_window_shown()) {
            if (auto notification = ended_notification(*state, event.text)) {
              show(*notification);
            }
          }
        } else {
          apply(*state, event);
        }
        d_.shell.refresh_tray(*state);
      }
      if (ended) {
        // Spawned, not awaited, so the page hears of the end without waiting for the leave. It
        // belongs to the same task set, so stop() covers it too.
        tasks_.spawn(d_.executor, ended_call->leave(), "leave ended call");
        co_await d_.publisher.publish();
        co_return;
      }
      // With the window hidden the state is still updated above; just the push is skipped.
      if (d_.shell.main_window_shown()) {
        co_await d_.publisher.publish();
      }
    }
  }

  // The audio devices every 4 s, compared by name with the last listing that worked.
  rt::Task<void> watch_devices(WeakCall weak) {
    // The baseline for the first comparison; it is empty when this listing fails.
    auto kept = co_await device_names();
    for (;;) {
      co_await d_.clock.sleep_for(kDevicePoll);
      {
        auto state = co_await d_.brelk->lock();
        if (!is_current(*state, weak)) {
          co_return;
        }
      }
      auto now = co_await device_names();
      // A failed listing keeps the old baseline. After {A, B}, a failure and then {A}, B is still
      // reported as gone.
      if (!now) {
        continue;
      }
      // Without a baseline there is nothing to compare, and the current listing becomes the first
      // one.
      if (kept) {
        for (const auto& notice : voice::gone_device_notices(*kept, *now)) {
          records::emit_notice(d_.shell, notice);
        }
      }
      kept = std::move(now);
    }
  }

 private:
  // Keeps the start of the alone period (lock held); true when the user has been alone long enough.
  bool check_alone(state::AppState& state, bool alone) {
    // Company resets the timer, so separate alone periods do not add up.
    if (!alone) {
      state.alone_since.reset();
      return false;
    }
    const auto now = d_.clock.now();
    if (!state.alone_since) {
      state.alone_since = now;
    }
    // Whole seconds, rounded down: 59.9 s counts as 59. On the tick that starts the period the
    // result is 0.
    const auto alone_for = std::chrono::duration_cast<std::chrono::seconds>(now - *state.alone_since);
    return voice::must_leave_alone(alone_for, state.ui_prefs.alone_leave_min,
                                   voice::alone_unit(d_.env("BRELK_ALONE_TEST_SECS")));
  }

  rt::Task<void> leave_alone(CallPtr call) {
    // watch_call has already cleared the state, so this part needs no lock; the notice and the
    // push wait for the leave to finish.
    co_await call->leave();
    call.reset();
    d_.diagnostic_line("brelk: left voice — alone");
    records::emit_notice<NoticeCode::left_alone>(d_.shell, {});
    co_await d_.publisher.publish();
  }

  // One event of a call that goes on (lock held).
  void apply(state::AppState& state, const voice::VoiceEvent& event) {
    using Kind = voice::VoiceEvent::Kind;
    switch (event.kind) {
      case Kind::reconnecting:
        state.voice_conn.reconnecting = true;
        break;
      case Kind::reconnected:
        state.voice_conn.reconnecting = false;
        records::emit_notice<NoticeCode::voice_back>(d_.shell, {});
        break;
      case Kind::quality:
        state.voice_conn.quality = event.text;
        break;
      case Kind::server_muted:
        // Stored as the user's own mute, so it outlasts this call: a later join starts muted until
        // the user switches the microphone on.
        state.mic_muted = true;
        records::emit_notice<NoticeCode::server_muted>(d_.shell, {});
        break;
      case Kind::sound: {
        // A sender without a known user is passed on under the raw participant identity.
        auto user = state.participant_user_ids.find(event.from);
        records::emit_event<records::SoundEvent>(
            d_.shell,
            {.id = event.text, .from = user == state.participant_user_ids.end() ? event.from : user->second});
        break;
      }
      // watch_events takes this kind out before calling apply; the case completes the switch.
      case Kind::ended:
        break;
    }
  }

  void show(const shell::Notification& notification) {
    // An exception here would leave watch_events between clearing the state and leaving the call,
    // so a failed notification is logged and the teardown goes on.
    try {
      d_.shell.show_notification(notification);
    } catch (const std::exception& error) {
      LOG_WARN("notification: {}", error.what());
    }
  }

  rt::Task<std::optional<voice::DeviceNames>> device_names() {
    std::optional<voice::DeviceNames> names;
    // The listing may block, so it runs through the blocking runner while this coroutine waits.
    co_await d_.blocking.run([&] { names = d_.device_names(); });
    co_return names;
  }

  VoiceWatchDeps d_;
  rt::TaskSet& tasks_;
};

// The Watchers object lives in this coroutine's frame, since the member coroutine uses it through
// "this" until it finishes. The task set is held by reference and must outlive the task.
rt::Task<void> run_watch_call(VoiceWatchDeps deps, rt::TaskSet& tasks, WeakCall call) {
  Watchers watchers(std::move(deps), tasks);
  co_await watchers.watch_call(std::move(call));
}

rt::Task<void> run_watch_events(VoiceWatchDeps deps, rt::TaskSet& tasks, WeakCall call,
                                rt::BroadcastReceiver<voice::VoiceEvent> events) {
  Watchers watchers(std::move(deps), tasks);
  co_await watchers.watch_events(std::move(call), std::move(events));
}

rt::Task<void> run_watch_devices(VoiceWatchDeps deps, rt::TaskSet& tasks, WeakCall call) {
  Watchers watchers(std::move(deps), tasks);
  co_await watchers.watch_devices(std::move(call));
}

}  // namespace

void VoiceWatch::start(WatchedCall watched) {
  if (watched.fallback_from) {
    records::emit_notice<NoticeCode::sfu_fallback>(
        deps_.shell,
        {.from = voice::server_label(*watched.fallback_from), .to = voice::server_label(watched.sfu)});
  }
  for (const auto& notice : watched.join_notices) {
    records::emit_notice(deps_.shell, notice);
  }
  // The watchers get a weak pointer, so a waiting one does not keep a finished call alive.
  WeakCall call = watched.call;
  tasks_.spawn(deps_.executor, run_watch_call(deps_, tasks_, call), "voice watcher");
  // The receiver was subscribed before the call was installed, so events sent in between are
  // waiting in it. It is moved on, as this watcher is its one reader.
  tasks_.spawn(deps_.executor, run_watch_events(deps_, tasks_, call, std::move(watched.events)),
               "voice events");
  tasks_.spawn(deps_.executor, run_watch_devices(deps_, tasks_, call), "voice devices");
}

rt::Task<void> VoiceWatch::stop() {
  // Aborting alone does not wait; after join_all the watchers have finished, along with any leave
  // they spawned.
  tasks_.abort_all();
  co_await tasks_.join_all();
}

}  // namespace brelk::app
