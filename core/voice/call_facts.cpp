#include "core/voice/call_facts.h"

#include <algorithm>

namespace brelk::voice {

records::VoiceDiagnostics voice_link_status(const CallCounters& counters, std::size_t remote_participants,
                                            bool e2ee_enabled, std::vector<std::string> speakers) {
  records::VoiceDiagnostics out;
  out.frames_rx = counters.frames_rx.load();
  out.samples_rx = counters.samples_rx.load();
  out.rms = static_cast<double>(counters.rms.load()) / 1000.0;
  out.freq_rx = counters.freq_rx.load();
  out.frames_tx = counters.frames_tx.load();
  out.decrypt_errors = counters.decrypt_errors.load();
  out.missing_key = counters.missing_key.load();
  out.e2ee_ok_events = counters.e2ee_ok_events.load();
  out.remote_participants = remote_participants;
  out.connected = counters.connected.load();
  out.e2ee_enabled = e2ee_enabled;
  out.video_frames_rx = counters.video_frames_rx.load();
  out.video_size = {counters.video_width.load(), counters.video_height.load()};
  out.video_luma = static_cast<double>(counters.video_luma.load()) / 10.0;
  out.speakers = std::move(speakers);
  out.mic_error = counters.mic_error.load();
  out.ptt_presses = counters.ptt_presses.load();
  out.stream_frames_rx = counters.stream_frames_rx.load();
  out.stream_rms = static_cast<double>(counters.stream_rms.load()) / 1000.0;
  out.stream_freq_rx = counters.stream_freq_rx.load();
  return out;
}

std::map<std::string, snapshot::ParticipantVoiceState> participant_figures(
    const std::vector<mediaroom::Participant>& remote, const std::map<std::string, bool>& deafened,
    const std::map<std::string, std::string>& qualities, const std::map<std::string, std::uint32_t>& bands) {
  std::map<std::string, snapshot::ParticipantVoiceState> out;
  for (const auto& participant : remote) {
    snapshot::ParticipantVoiceState figures;
    auto mic = std::ranges::find_if(participant.tracks, [](const mediaroom::TrackPublication& track) {
      return track.source == mediaroom::TrackSource::microphone;
    });
    figures.muted = mic == participant.tracks.end() || mic->muted;
    for (const auto& track : participant.tracks) {
      if (track.kind == mediaroom::TrackKind::audio) {
        figures.audio_tracks.push_back(track.sid);
      }
    }
    if (auto deaf = deafened.find(participant.identity); deaf != deafened.end()) {
      figures.deafened = deaf->second;
    }
    if (auto quality = qualities.find(participant.identity); quality != qualities.end()) {
      figures.quality = quality->second;
    }
    if (auto band = bands.find(participant.identity); band != bands.end()) {
      figures.band = band->second;
    }
    out[participant.identity] = figures;
  }
  return out;
}

}  // namespace brelk::voice
