#pragma once

#include <atomic>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace brelk::screen {

// Test and diagnosis switches of a share's sound, from BRELK_APPAUDIO_DEBUG (set, whatever its value),
// BRELK_APPAUDIO_TEST_TONE (a frequency in Hz) and BRELK_APPAUDIO_DUMP (a file for the captured sound).
struct ShareAudioSwitches {
  bool debug = false;
  std::optional<double> tone_hz;
  std::optional<std::string> dump_path;
};
ShareAudioSwitches share_audio_switches_from_env();

// Turns the captured 10 ms stereo blocks into 10 ms mono blocks for the share's track, on the capture's
// thread; it never waits: a block the receiver has no room for is dropped.
class ShareAudioSink {
 public:
  static constexpr std::size_t kMonoSamples = 480;
  // False when the block could not be taken (full or closed).
  using Send = std::function<bool(std::vector<std::int16_t>)>;

  ShareAudioSink(const ShareAudioSwitches& switches, std::shared_ptr<const std::atomic<bool>> gate, Send send,
                 std::ostream& debug_out);

  // One block of 480 interleaved stereo frames.
  void operator()(std::span<const std::int16_t> stereo);

 private:
  std::shared_ptr<const std::atomic<bool>> gate_;
  Send send_;
  std::optional<double> tone_hz_;
  std::unique_ptr<std::ofstream> dump_;
  bool debug_;
  std::ostream& debug_out_;
  std::uint64_t blocks_ = 0;
};

}  // namespace brelk::screen
