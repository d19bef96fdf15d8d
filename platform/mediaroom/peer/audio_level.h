#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace brelk::mediaroom {

// The header extension by which a sender tells the media server how loud each audio packet is (RFC 6464),
// and the id our offers give it.
inline constexpr std::string_view kAudioLevelUri = "urn:ietf:params:rtp-hdrext:ssrc-audio-level";
inline constexpr int kAudioLevelExtensionId = 1;

// The level in -dBov the extension carries: 0 is a full-scale square wave, 127 is digital silence.
inline constexpr std::uint8_t kSilentAudioLevel = 127;

// What a packet's extension says: its level, and whether the sender heard a voice in it.
struct PacketAudioLevel {
  std::uint8_t level = kSilentAudioLevel;
  bool voice = false;
  bool operator==(const PacketAudioLevel&) const = default;
};

// The level packet carries in extension element `id`; nullopt when it carries none.
std::optional<PacketAudioLevel> read_audio_level(std::span<const std::uint8_t> packet, int id);

// The level of 16-bit samples, from their RMS against full scale.
std::uint8_t audio_level_of(std::span<const std::int16_t> samples);

}  // namespace brelk::mediaroom
