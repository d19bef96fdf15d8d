#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// The short sounds the program makes itself at 48 kHz mono: UI tones, the join and leave chime, and the
// call sounds.
namespace brelk::audio_engine {

inline constexpr std::uint8_t kUiToneCount = 11;

// Tone 0..10 (mute, unmute, deafen, undeafen, share on/off, push-to-transmit press/release, remote share,
// camera on/off); nothing for any other number.
std::optional<std::vector<std::int16_t>> synth_ui_tone(std::uint8_t tone);

std::vector<std::int16_t> synth_join_leave_chime(bool join);

enum class RingKind : std::uint8_t { Ringback, Ringtone, Answered, Declined, NoAnswer, Ended };

// Scaled by `ring_volume` percent (0..100).
std::vector<std::int16_t> synth_ring_tone(RingKind kind, std::uint32_t ring_volume);

}  // namespace brelk::audio_engine
