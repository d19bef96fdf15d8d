#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/records/audio_call.h"
#include "base/records/audio_status.h"
#include "base/records/settings_args.h"

// What the snapshot reads of the current call and of the audio engine, once per build. The voice session
// and the engine fill these under their own short locks; every field has the value of "nothing known".
namespace brelk::snapshot {

struct ParticipantVoiceState {
  std::string quality = "unknown";
  std::uint32_t band = 0;  // Hz
  bool muted = false;
  bool deafened = false;
  std::vector<std::string> audio_tracks{};  // sids of the member's published audio tracks
};

struct ShareFacts {
  std::string id;
  std::string title;
  std::optional<std::string> audio_error;
  std::string audio_scope = "all";
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t frames = 0;
  std::uint32_t max_height = 0;
  std::uint32_t fps_cap = 0;
  bool audio_running = false;
};

struct CameraFacts {
  std::string id;
  std::string title;
  std::uint64_t frames = 0;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
};

struct RemoteStreamFacts {
  std::string id;
  std::string identity;
  std::string title;
  std::string source = "screen";
  std::uint64_t local_watchers = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t fps = 0;
  std::uint32_t audio_volume = 100;
  bool audio = false;
  bool audio_muted = false;
};

struct CallFacts {
  records::VoiceDiagnostics stats;  // the session's counters, its active speakers and microphone error
  bool local_audio = false;         // the call's sound runs through the process-wide audio engine
  std::string local_identity;
  std::string local_quality = "good";
  std::vector<std::string> remote_participants;  // in the participant table's order
  std::map<std::string, ParticipantVoiceState> participant_states;
  std::vector<ShareFacts> shares;  // the own screen shares, share-list order
  std::optional<CameraFacts> camera;
  std::vector<RemoteStreamFacts> remote_streams;  // by identity, title, id
  std::map<std::string, std::uint64_t> viewers;   // stream id -> participants watching (last 40 s)
};

struct AudioFacts {
  records::NoiseMode noise = records::NoiseMode::standard;
  records::AudioStatus status;             // device names and opening errors
  std::string mic_permission = "missing";  // denied, missing, ok, silent
  bool spoke_within_400ms = false;
  bool spoke_within_1500ms = false;
  bool monitoring = false;
};

}  // namespace brelk::snapshot
