#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/runtime/thread_name.h"
#include "core/voice/diagnostics.h"
#include "core/voice/participant_gains.h"
#include "platform/mediaroom/adm/adm_proxy.h"
#include "platform/mediaroom/media_room.h"

namespace brelk::voice {

// Where a member's received sound is played: a source of the audio engine's output mixer, or of the
// media engine's own playout.
using PlaybackSource = mediaroom::PlayoutSource;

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

struct RemoteAudioInputs {
  bool voice = true;  // else the sound of a screen share
  std::shared_ptr<CallCounters> counters;
  std::shared_ptr<PlaybackSource> playback{};
  // The member's playback volume; none plays the sound as received.
  Gain gain{};
};

// Counts, measures and plays one frame of received audio.
void take_remote_frame(const RemoteAudioInputs& inputs, ReceiveMeter& meter,
                       std::span<const std::int16_t> samples);

// The readers of the call's subscribed remote audio tracks, one thread each (frames come every 10 ms,
// and the stream's wait blocks); all stop when the holder goes or `stop_all` is called.
class RemoteAudioReaders {
 public:
  RemoteAudioReaders() = default;
  ~RemoteAudioReaders() { stop_all(); }
  RemoteAudioReaders(const RemoteAudioReaders&) = delete;
  RemoteAudioReaders& operator=(const RemoteAudioReaders&) = delete;

  void start(std::shared_ptr<mediaroom::RemoteAudioStream> stream, RemoteAudioInputs inputs);
  void stop_all();

 private:
  std::mutex mutex_;
  std::vector<rt::NamedThread> threads_;
};

}  // namespace brelk::voice
