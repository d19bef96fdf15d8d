#include "core/people/tasks/task_bodies.h"

namespace brelk::people {
namespace {

// The user is in `room`'s voice session with nobody else (lock held).
bool alone_in(const state::AppState& state, const std::string& room) {
  return state.voice_room == room && state.voice && state.voice->call_facts().remote_participants.empty();
}

}  // namespace

std::string_view call_tone_name(CallTone tone) {
  switch (tone) {
    case CallTone::Ringback:
      return "Ringback";
    case CallTone::Ringtone:
      return "Ringtone";
    case CallTone::Answered:
      return "Answered";
    case CallTone::Declined:
      return "Declined";
    case CallTone::NoAnswer:
      return "NoAnswer";
    case CallTone::Ended:
      return "Ended";
  }
  return "";
}

rt::Task<void> ring_while_alone(PeopleTaskDeps deps, state::Brelk brelk, std::string room, CallTone tone) {
  {
    auto state = co_await brelk->lock();
    if (!alone_in(*state, room)) {
      co_return;
    }
  }
  deps.sounds.play(tone);
  deps.diagnostic_line("brelk: call over (" + std::string(call_tone_name(tone)) + ")");
  co_await deps.clock.sleep_for(kCueCheckDelay);
  std::shared_ptr<state::VoiceSessionHandle> voice;
  {
    auto state = co_await brelk->lock();
    if (!alone_in(*state, room)) {
      co_return;
    }
    // Out of voice as the voice leave goes: a join still in flight no longer lands in this room.
    ++state->join_gen;
    state->voice_pending.reset();
    state->voice_room.reset();
    state->voice_conn = {};
    state->share_count = 0;
    state->alone_since.reset();
    voice = std::move(state->voice);
    deps.shell.refresh_tray(*state);
  }
  co_await deps.voice.leave_voice(std::move(voice));
  co_await deps.publisher.publish();
}

}  // namespace brelk::people
