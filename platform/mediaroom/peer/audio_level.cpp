/*
 * Turns samples into a level in whole decibels below full scale, and separately reads such a level
 * and its voice flag out of a packet's header extension.
 */
#include "platform/mediaroom/peer/audio_level.h"

#include <algorithm>
#include <cmath>

#include "platform/mediaroom/peer/rtp_packet.h"

namespace brelk::mediaroom {

std::uint8_t audio_level_of(std::span<const std::int16_t> samples) {
  if (samples.empty())
    return kSilentAudioLevel;
  double energy = 0;
  for (const std::int16_t s : samples)
    energy += double(s) * double(s);
  const double rms = std::sqrt(energy / double(samples.size())) / 32768.0;
  // The logarithm of zero is minus infinity, which must not reach lround.
  if (rms <= 0)
    return kSilentAudioLevel;
  // Samples all at 1 give 90.3, which rounds to 90.
  const double dbov = -20.0 * std::log10(rms);
  return static_cast<std::uint8_t>(std::clamp(std::lround(dbov), 0L, long{kSilentAudioLevel}));
}

std::optional<PacketAudioLevel> read_audio_level(std::span<const std::uint8_t> packet, int id) {
  const auto element = rtp_header_extension(packet, id);
  if (!element || element->empty())
    return std::nullopt;
  const std::uint8_t byte = (*element)[0];
  return PacketAudioLevel{.level = static_cast<std::uint8_t>(byte & 0x7f), .voice = (byte & 0x80) != 0};
}

}  // namespace brelk::mediaroom
