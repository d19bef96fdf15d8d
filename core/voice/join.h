#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/voice/voice_session.h"

namespace brelk::voice {

// How a call gets its sound.
struct EngineAudio {};  // through this process's audio engine
struct PlatformAudio {  // through the media engine's own devices
  std::optional<std::string> mic{};
  std::optional<std::string> speaker{};
  bool builtin_processing = false;
};
struct ToneAudio {  // a sine tone instead of a microphone
  float hz = 440;
};
struct NoAudio {};
using AudioChoice = std::variant<EngineAudio, PlatformAudio, ToneAudio, NoAudio>;

// From BRELK_AUDIO: "none", "adm", "tone:<Hz>" (440 when the rest is not a number); anything else the
// engine.
AudioChoice audio_choice(const std::optional<std::string>& value);

// A frame key another member announced: its index and bytes, by media-room identity.
struct KnownKey {
  std::int32_t index = 0;
  std::array<std::uint8_t, 32> key{};
};

// The media-room identity of a JSON pair of user and member id; none when the text is no such pair.
std::optional<std::string> identity_of_pair(const std::string& pair);

// The keys the application state keeps (by the JSON pair of user and member id) as the media room names
// their owners; an entry whose name is not such a pair is left out.
std::map<std::string, KnownKey> known_keys_by_identity(const std::map<std::string, state::MediaKey>& keys);

struct JoinRequest {
  AudioChoice audio = EngineAudio{};
  std::string room_id;
  std::map<std::string, KnownKey> known_keys{};
  // Told "token", "connect", "keys", "audio" and "ready" as the join gets there.
  std::function<void(std::string_view)> phase{};
  bool start_muted = false;  // the user's own mute, carried into the call
  // Push-to-transmit: the microphone starts closed, without the user muting it, until the key is set.
  bool closed_for_key = false;
  // The media-room client's settings beyond what the join sets itself (loopback, jitter buffer, ...).
  mediaroom::RoomOptions room_options{};
};

// Takes the member from "not in a call" to a connected session: media access, frame encryption, the
// media room, the identity check, the sound, the microphone track and the session's tasks.
rt::Task<Result<std::shared_ptr<VoiceSession>>> join_voice_session(CallServices services,
                                                                   JoinRequest request);

// The test tone: a 0.3 full-scale sine, pushed into `track` every 10 ms for as long as the task runs.
rt::Task<void> run_test_tone(std::shared_ptr<mediaroom::LocalAudioTrack> track, float hz,
                             std::shared_ptr<CallCounters> counters, rt::Clock* clock);

// One frame of the test tone at `phase` (radians), which it advances.
std::array<std::int16_t, 480> test_tone_frame(float& phase, float step);

}  // namespace brelk::voice
