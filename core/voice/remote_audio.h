#pragma once

#include <atomic>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "base/runtime/clock.h"
#include "core/voice/diagnostics.h"
#include "core/voice/locked.h"
#include "core/voice/participant_gains.h"
#include "core/voice_processing/mic_band.h"
#include "platform/mediaroom/adm/adm_proxy.h"
#include "platform/mediaroom/media_room.h"

namespace brelk::voice {

// Where a member's received sound is played: a source of the audio engine's output mixer, or of the
// media engine's own playout. It leaves the mix when dropped.
using PlaybackSource = mediaroom::PlayoutSource;

// The band a member's voice was last measured at, in Hz (20000 wide, 8000 narrow, 0 not yet known).
using BandCell = std::shared_ptr<std::atomic<std::uint32_t>>;

// The one-second level and pitch of received audio: RMS x1000 and the zero-crossing estimate in Hz.
class ReceiveMeter {
 public:
  struct Second {
    std::uint64_t rms = 0;
    std::int64_t freq = 0;
  };
  // Takes a frame; gives the figures of a second when one completed with it.
  std::optional<Second> add(std::span<const std::int16_t> samples);

 private:
  double sum_ = 0;
  std::uint64_t count_ = 0;
  std::uint64_t sign_changes_ = 0;
  std::int16_t last_ = 0;
};

// Starts one sample of a member's receive statistics with the seconds of speech and of muffled speech
// heard since the previous one.
class ReceiveStatsStarter {
 public:
  virtual ~ReceiveStatsStarter() = default;
  virtual void start(const std::string& identity, std::uint32_t speech_s, std::uint32_t muffled_s) = 0;
};

// The member a voice track belongs to, when the call knows it.
struct KnownSender {
  std::string identity;
  std::shared_ptr<ReceiveStatsStarter> stats;
};

struct RemoteAudioInputs {
  bool voice = true;  // else the sound of a screen share
  std::optional<KnownSender> sender{};
  std::shared_ptr<CallCounters> counters;
  SharedLocked<std::vector<std::string>> active_speakers;
  std::shared_ptr<PlaybackSource> playback{};
  // The member's playback volume; none plays the sound as received.
  Gain gain{};
  // Receives the band the sender's voice is measured at; none: the band is not measured.
  BandCell band{};
};

// Reads one received audio track frame by frame: plays it, counts it, warns when the voice sounds
// muffled, measures its band, hands its speech figures to the statistics every 30 s and, for a share's
// sound when `BRELK_STREAM_RX_DUMP` names a file, writes it there as raw 16-bit little-endian samples.
// Frames of other than 10 ms are counted and played only. Dropping the reader drops its playback source.
class RemoteAudioReader {
 public:
  RemoteAudioReader(RemoteAudioInputs inputs, rt::Clock& clock);

  void take(std::span<const std::int16_t> samples);

 private:
  void check_muffled(const voice_processing::BandDrop& drop);
  void hand_off_stats();
  void detect_band(const audio_engine::Frame& frame);

  RemoteAudioInputs in_;
  rt::Clock& clock_;
  ReceiveMeter meter_;
  voice_processing::ReceivedBandAnalyzer received_band_;
  std::optional<rt::Clock::TimePoint> last_muffled_warning_;
  rt::Clock::TimePoint last_hand_off_;
  std::uint32_t handed_speech_ = 0;
  std::uint32_t handed_muffled_ = 0;
  std::unique_ptr<voice_processing::MicBandAnalyzer> band_detector_ =
      std::make_unique<voice_processing::MicBandAnalyzer>();
  // Undecided frames since the last decision; 0 before the first.
  std::uint32_t undecided_frames_ = 0;
  std::ofstream dump_;
};

// Feeds the stream's frames to the reader until the stream ends or a stop is asked.
void run_remote_audio_reader(mediaroom::RemoteAudioStream& stream, RemoteAudioReader& reader,
                             std::stop_token stop);

}  // namespace brelk::voice
