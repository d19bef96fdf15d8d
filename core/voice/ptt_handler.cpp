/*
 * Turns a key's presses and releases into opening and closing a microphone track, with a tone for
 * each and a delayed close. The handler and its pending closes share one state, which lives as
 * long as any of them. Each press or release that isn't a repeat raises `generation`, and a
 * delayed close acts only while its own number is still current.
 */
#include "core/voice/ptt_handler.h"

#include <algorithm>
#include <chrono>

#include "base/runtime/task.h"

namespace brelk::voice {

namespace {

constexpr std::uint32_t kLongestReleaseMs = 2000;
constexpr std::uint8_t kToneOn = 6;
constexpr std::uint8_t kToneOff = 7;

struct PttState {
  explicit PttState(PttTarget given) : target(std::move(given)) {}

  PttTarget target;
  std::atomic<std::uint64_t> generation{0};
  std::atomic<bool> held{false};

  void close_microphone() {
    target.mute_track(true);
    // The user's mute is read when the microphone closes, not at the release, so muting during the
    // delay also drops the tone.
    if (target.feedback && !target.user_muted->load()) {
      target.feedback->play_ui_tone(kToneOff);
    }
  }
};

// The clock is held by reference, so it must outlive the handler and every close still waiting.
rt::Task<void> close_after(std::shared_ptr<PttState> state, std::uint64_t generation,
                           std::uint32_t delay_ms) {
  co_await state->target.clock.sleep_for(std::chrono::milliseconds(delay_ms));
  // If a release got number 2 and a press 100 ms later made it 3, the close waking at 150 ms finds
  // 3 and leaves the microphone open.
  if (state->generation.load() == generation) {
    state->close_microphone();
  }
}

}  // namespace

input::KeyHandler ptt_handler(PttTarget target) {
  auto state = std::make_shared<PttState>(std::move(target));
  return [state](bool pressed) {
    // A held key repeats its press: only the first one opens the microphone, counts and sounds.
    if (pressed && state->held.exchange(true)) {
      return;
    }
    if (!pressed) {
      state->held = false;
    }
    // Raised on a press too, since that is what cancels a close still waiting from the release
    // before it.
    const std::uint64_t generation = ++state->generation;
    const auto& t = state->target;
    if (pressed) {
      t.counters->ptt_presses.fetch_add(1);
      const bool muted = t.user_muted->load();
      t.mute_track(muted);
      if (t.feedback && !muted) {
        t.feedback->play_ui_tone(kToneOn);
      }
      return;
    }
    const std::uint32_t delay = t.feedback ? std::min(t.feedback->ptt_release_ms(), kLongestReleaseMs) : 0;
    if (delay == 0) {
      state->close_microphone();
      return;
    }
    rt::spawn(t.executor, close_after(state, generation, delay), "push-to-transmit release");
  };
}

}  // namespace brelk::voice
