/*
 * Turns captured stereo into mono blocks and passes them to the receiver's `send`. While the gate
 * is closed, blocks are thrown away uncounted. Once it is open the order is downmix, dump, test
 * tone, count, level line, send; so the dump holds the captured sound, while the level and the
 * receiver get the tone when one is set.
 */
#include "core/screen/share_audio_sink.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <ostream>

#include "base/env/env.h"

namespace brelk::screen {

namespace {

constexpr double kToneAmplitude = 9000;
constexpr std::uint64_t kDebugEvery = 200;  // 2 s of sound

// The whole text has to be a number: "440" gives 440, while "440.5hz" leaves "hz" unread and gives
// none.
std::optional<double> parse_frequency(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return value;
}

std::int16_t tone_sample(double frequency, std::uint64_t index) {
  const double value =
      kToneAmplitude * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(index) / 48000.0);
  return static_cast<std::int16_t>(std::clamp(value, -32768.0, 32767.0));
}

}  // namespace

ShareAudioSwitches share_audio_switches_from_env() {
  ShareAudioSwitches switches;
  switches.debug = env::get("BRELK_APPAUDIO_DEBUG").has_value();
  if (auto tone = env::get("BRELK_APPAUDIO_TEST_TONE")) {
    switches.tone_hz = parse_frequency(*tone);
  }
  if (auto dump = env::get("BRELK_APPAUDIO_DUMP"); dump && !dump->empty()) {
    switches.dump_path = *dump;
  }
  return switches;
}

ShareAudioSink::ShareAudioSink(const ShareAudioSwitches& switches,
                               std::shared_ptr<const std::atomic<bool>> gate, Send send,
                               std::ostream& debug_out)
    : gate_(std::move(gate)),
      send_(std::move(send)),
      tone_hz_(switches.tone_hz),
      debug_(switches.debug),
      debug_out_(debug_out) {
  // A file that does not open leaves `dump_` null, and the sink runs without a dump.
  if (switches.dump_path) {
    auto dump = std::make_unique<std::ofstream>(*switches.dump_path, std::ios::binary | std::ios::trunc);
    if (*dump) {
      dump_ = std::move(dump);
    }
  }
}

void ShareAudioSink::operator()(std::span<const std::int16_t> stereo) {
  if (!gate_->load()) {
    return;
  }
  std::vector<std::int16_t> mono(std::min(kMonoSamples, stereo.size() / 2));
  for (std::size_t i = 0; i < mono.size(); ++i) {
    // Added in 32 bits, as 32767 + 32767 does not fit in 16; the division rounds toward zero, so
    // -3 and -4 give -3.
    mono[i] = static_cast<std::int16_t>((std::int32_t{stereo[2 * i]} + stereo[2 * i + 1]) / 2);
  }
  if (dump_) {
    for (std::int16_t sample : mono) {
      const char bytes[2] = {static_cast<char>(sample & 0xff), static_cast<char>((sample >> 8) & 0xff)};
      dump_->write(bytes, 2);
    }
  }
  if (tone_hz_) {
    for (std::size_t i = 0; i < mono.size(); ++i) {
      // The index runs on across blocks, so the sine does not jump at a border: the second block
      // starts at index 480.
      mono[i] = tone_sample(*tone_hz_, blocks_ * kMonoSamples + i);
    }
  }
  ++blocks_;
  if (debug_ && blocks_ % kDebugEvery == 0) {
    double sum = 0;
    for (std::int16_t sample : mono) {
      sum += (sample / 32768.0) * (sample / 32768.0);
    }
    const double rms = mono.empty() ? 0 : std::sqrt(sum / static_cast<double>(mono.size()));
    char line[64];
    std::snprintf(line, sizeof line, "screen audio frame %llu: rms %.3f\n",
                  static_cast<unsigned long long>(blocks_), rms);
    debug_out_ << line << std::flush;
  }
  // The result is ignored: a refused block is lost, yet `blocks_` has counted it and the tone has
  // moved on.
  send_(std::move(mono));
}

}  // namespace brelk::screen
