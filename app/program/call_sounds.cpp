/*
 * Plays call tones on the audio engine and switches a remote participant's audio tracks on or off
 * in the media room. Opening and closing the output is awaited on the blocking workers, while a
 * tone is synthesised and handed to the engine on the caller's own thread.
 */
#include "app/program/call_sounds.h"

#include "core/audio/tones.h"
#include "core/voice/voice_session.h"

namespace brelk::app {

rt::Task<Result<void>> EngineCallSounds::acquire_output() {
  Result<void> acquired;
  // Writing to the local by reference works because this coroutine's frame lives until the awaited
  // run has finished.
  co_await blocking_.run([&] { acquired = engine_->acquire_output(); });
  co_return acquired;
}

rt::Task<void> EngineCallSounds::release_output() {
  co_await blocking_.run([this] { engine_->release_output(); });
}

void EngineCallSounds::play(people::CallTone tone) {
  // Read once, so the zero check and the synthesis see the same volume even if it changes in
  // between.
  const std::uint32_t volume = ring_volume_->load();
  if (volume != 0) {
    engine_->play_pcm(audio_engine::synth_ring_tone(static_cast<audio_engine::RingKind>(tone), volume));
  }
}

std::uint64_t EngineCallSounds::frames_out() const {
  return engine_->shared().rendered_frames.load();
}

void VoiceCallMedia::set_participant_subscribed(state::VoiceSessionHandle& voice, const std::string& identity,
                                                bool subscribed) {
  // A handle of another type has no media room to reach, so the call then does nothing.
  auto* session = dynamic_cast<voice::VoiceSession*>(&voice);
  if (!session) {
    return;
  }
  for (const auto& participant : session->room()->remote_participants()) {
    if (participant.identity != identity) {
      continue;
    }
    for (const auto& track : participant.tracks) {
      // Other kinds of track keep their subscription.
      if (track.kind == mediaroom::TrackKind::audio) {
        (void)session->room()->set_subscribed(track.sid, subscribed);
      }
    }
  }
}

}  // namespace brelk::app
