/*
 * Wakes every 200 ms, compares the call in the people state with a fresh view of the session, and
 * plays a ringtone or ringback when one is due. Three locals carry over between cycles: the call
 * being rung for, whether the output is held, and the earliest time of the next ring. A cycle
 * without a call or a signed-in client releases the output, and the loop then ends if signed out.
 */
#include <fmt/format.h>

#include "core/people/tasks/task_bodies.h"

namespace brelk::people {
namespace {

struct RingView {
  bool signed_in = false;
  bool dnd = false;
  std::optional<std::string> voice_room;
  bool alone = true;
};

// Copies what the loop needs, so the state lock is not held while the loop waits for the sound
// output.
rt::Task<RingView> look(state::Brelk& brelk) {
  auto locked = co_await brelk->lock();
  RingView view{locked->client != nullptr, locked->ui_prefs.dnd, locked->voice_room, true};
  if (locked->voice) {
    view.alone = locked->voice->call_facts().remote_participants.empty();
  }
  co_return view;
}

}  // namespace

rt::Task<void> run_ring_loop(PeopleTaskDeps deps, state::Brelk brelk) {
  std::optional<std::string> ringing;
  bool output_held = false;
  rt::Clock::TimePoint next_ring{};
  for (;;) {
    co_await deps.clock.sleep_for(kRingCycle);
    const std::optional<CallRecord> call = deps.people.copy().call;
    const RingView view = co_await look(brelk);
    const auto now = deps.clock.now();
    if (call && view.signed_in) {
      // A new call id clears the due time, so that call need not wait out the previous one's
      // interval.
      if (ringing != call->call_id) {
        ringing = call->call_id;
        next_ring = {};
      }
      if (call->incoming) {
        // A failed acquire leaves this false, so the next cycle tries again.
        if (!output_held) {
          output_held = (co_await deps.sounds.acquire_output()).has_value();
        }
        if (now >= next_ring) {
          if (!view.dnd) {
            deps.sounds.play(CallTone::Ringtone);
          }
          deps.diagnostic_line(fmt::format("brelk: ring incoming (output {}, dnd {}, frames out {})",
                                           output_held, view.dnd, deps.sounds.frames_out()));
          // Advances under dnd too, which keeps the diagnostic line to one per interval.
          next_ring = now + kIncomingRingEvery;
        }
      } else if (view.voice_room == call->room && view.alone && now >= next_ring) {
        deps.sounds.play(CallTone::Ringback);
        deps.diagnostic_line(fmt::format("brelk: ringback (frames out {})", deps.sounds.frames_out()));
        next_ring = now + kOutgoingRingEvery;
      }
      continue;
    }
    if (ringing) {
      ringing.reset();
      deps.diagnostic_line("brelk: ring stopped");
    }
    if (output_held) {
      co_await deps.sounds.release_output();
      output_held = false;
    }
    if (!view.signed_in) {
      co_return;
    }
  }
}

}  // namespace brelk::people
