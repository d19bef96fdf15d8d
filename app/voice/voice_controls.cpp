/*
 * Applies the user's mute and deafen switches to the shared state and to a running call. The two
 * tasks take the state lock, change the flags under it and publish after releasing it.
 * switch_mic_muted is the part for callers that already hold the lock. Deafening leaves mic_muted
 * alone, so undeafening returns to the stored choice.
 */
#include "app/voice/voice_controls.h"

#include "core/voice/voice_session.h"

namespace brelk::app {

namespace {

constexpr std::uint8_t kToneMicOff = 0;
constexpr std::uint8_t kToneMicOn = 1;
constexpr std::uint8_t kToneDeafen = 2;
constexpr std::uint8_t kToneUndeafen = 3;

// Outside a call only the choice changes; in a call the session hears the microphone as muted while
// the user is deafened.
void hand_mute_to_call(state::AppState& state) {
  if (state.voice) {
    state.voice->set_muted(state.mic_muted || state.deafened);
  }
}

}  // namespace

void switch_mic_muted(const VoiceDeps& deps, state::AppState& state, bool muted) {
  const bool changed = state.mic_muted != muted;
  state.mic_muted = muted;
  hand_mute_to_call(state);
  if (changed) {
    deps.tone(muted ? kToneMicOff : kToneMicOn);
  }
  deps.shell.refresh_tray(state);
}

rt::Task<void> set_mic_muted(const VoiceDeps& deps, std::optional<bool> muted) {
  {
    auto state = co_await deps.brelk->lock();
    switch_mic_muted(deps, *state, muted.value_or(!state->mic_muted));
  }
  co_await deps.publisher.publish();
}

rt::Task<void> set_deafened(const VoiceDeps& deps, std::optional<bool> deafened) {
  {
    auto state = co_await deps.brelk->lock();
    const bool next = deafened.value_or(!state->deafened);
    if (state->deafened != next) {
      deps.tone(next ? kToneDeafen : kToneUndeafen);
    }
    state->deafened = next;
    if (auto call = std::dynamic_pointer_cast<voice::VoiceSession>(state->voice)) {
      call->set_deafened(next);
    }
    // Runs after the flag is stored because it reads both flags: with mic_muted false, deafening
    // sends true and undeafening sends false.
    hand_mute_to_call(*state);
  }
  co_await deps.publisher.publish();
}

}  // namespace brelk::app
