#include <cstdio>

#include "core/people/tasks/task_bodies.h"

namespace brelk::people {
namespace {

struct RingView {
  bool signed_in = false;
  std::optional<std::string> voice_room;
  bool others_in_call = false;
};

rt::Task<RingView> look(state::Brelk& brelk) {
  auto locked = co_await brelk->lock();
  RingView view{locked->client != nullptr, locked->voice_room, false};
  if (locked->voice) {
    view.others_in_call = !locked->voice->call_facts().remote_participants.empty();
  }
  co_return view;
}

}  // namespace

rt::Task<void> run_ring_loop(PeopleTaskDeps deps, state::Brelk brelk) {
  bool ringing = false;
  std::optional<rt::Clock::TimePoint> last_tone;
  for (;;) {
    const RingView view = co_await look(brelk);
    if (!view.signed_in) {
      if (ringing) {
        deps.ring.stop_ring();
      }
      co_return;
    }
    const std::optional<CallRecord> call = deps.people.copy().call;
    if (!call) {
      if (ringing) {
        deps.ring.stop_ring();
        std::fputs("brelk: ring stopped\n", stderr);
        ringing = false;
        last_tone.reset();
      }
    } else {
      // An outgoing call rings while the caller waits alone in the call room's voice session.
      const bool rings = call->incoming || (view.voice_room == call->room && !view.others_in_call);
      const auto every = call->incoming ? kIncomingRingEvery : kOutgoingRingEvery;
      const auto now = deps.clock.now();
      if (rings && (!last_tone || now - *last_tone >= every)) {
        deps.ring.play_ring(call->incoming);
        last_tone = now;
        ringing = true;
      }
    }
    co_await deps.clock.sleep_for(kRingCycle);
  }
}

}  // namespace brelk::people
