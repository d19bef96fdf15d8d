#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include "base/error/error.h"
#include "base/records/screen_share.h"
#include "base/runtime/task.h"
#include "core/voice/voice_session.h"

namespace brelk::voice {

// The last figures of each layer, so the next report gives rates since then.
class StreamStatsSamples {
 public:
  struct Sample {
    std::uint64_t bytes = 0;
    std::uint64_t frames = 0;
    double encode_seconds = 0;
    std::chrono::steady_clock::time_point at{};
  };
  // Rates of the layer since its last sample (none on its first), then the sample is replaced.
  struct Rates {
    std::optional<std::uint64_t> bitrate;
    std::optional<double> encode_ms;
  };
  Rates take(const std::string& key, const Sample& now, bool outbound);
  // Forgets the layers of the stream not in `seen`.
  void keep_only(const std::string& sid, const std::vector<std::string>& seen);

 private:
  std::mutex mutex_;
  std::map<std::string, Sample> samples_;
};

// `brelk_stream_stats`: what the engine does with one stream of the call and how its watches deliver it.
// `no_such_stream` when the call has no such stream.
rt::Task<Result<records::ShareStats>> collect_stream_stats(VoiceSession& session, const std::string& sid,
                                                           StreamStatsSamples& samples);

}  // namespace brelk::voice
