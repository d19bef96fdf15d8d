#pragma once

#include <string>

namespace brelk::voice {

// What a call reports outward, on the session's broadcast channel.
struct VoiceEvent {
  enum class Kind { reconnecting, reconnected, ended, quality, server_muted, sound };
  Kind kind = Kind::ended;
  // ended: the reason; quality: "excellent", "good", "poor" or "lost"; sound: the sound's id.
  std::string text{};
  // sound: who played it.
  std::string from{};
  bool operator==(const VoiceEvent&) const = default;
};

}  // namespace brelk::voice
