#include "core/voice/mic_diagnostics.h"

#include <fmt/format.h>

#include <chrono>

#include "base/log/log.h"
#include "core/voice/call_audio.h"

namespace brelk::voice {

namespace {

constexpr std::string_view kLogTarget = "brelk_core::voice";
constexpr auto kPeriod = std::chrono::seconds(30);

std::string_view noise_name(records::NoiseMode mode) {
  switch (mode) {
    case records::NoiseMode::off:
      return "Off";
    case records::NoiseMode::standard:
      return "Standard";
    case records::NoiseMode::classic:
      return "Classic";
    case records::NoiseMode::light:
      return "Light";
    case records::NoiseMode::balanced:
      return "Balanced";
    case records::NoiseMode::ai:
      return "Ai";
    case records::NoiseMode::strong:
      return "Strong";
  }
  return "Off";
}

std::uint64_t added(std::uint64_t now, std::uint64_t before) {
  return now > before ? now - before : 0;
}
std::uint64_t percent(std::uint64_t part, std::uint64_t whole) {
  return whole == 0 ? 0 : part * 100 / whole;
}

}  // namespace

std::string microphone_state_line(const MicFrameCounters& previous, const MicReadings& now) {
  const auto frames = added(now.counters.frames, previous.frames);
  const auto gated = added(now.counters.gated, previous.gated);
  const auto speech = added(now.counters.speech, previous.speech);
  const auto cut = added(now.counters.echo_cut, previous.echo_cut);
  const auto& s = now.settings;
  // A gain of zero reads "+0.0" whichever sign the float carries.
  const float gain = now.status.microphone_gain_db == 0.0F ? 0.0F : now.status.microphone_gain_db;
  return fmt::format(
      "voice: mic «{}» — noise {}, agc {}, vad {} (auto {}, threshold {:.0f} dB), volume {}%, gain {:+.1f} "
      "dB, "
      "gated {}% of {} frames, level {:.0f} dB, band {} Hz, raw {}, echo {} (cut {}% of {} speech frames)",
      now.status.input_name, noise_name(s.noise), s.agc, s.vad_enabled, s.vad_auto, now.meter.threshold,
      s.input_volume, gain, percent(gated, frames), frames, now.meter.db, now.status.input_band_hz,
      now.status.input_raw, s.echo ? "on" : "off", percent(cut, speech), speech);
}

rt::Task<void> log_microphone_state(std::shared_ptr<CallAudio> audio, rt::Clock* clock) {
  MicFrameCounters previous = audio->mic_readings().counters;
  for (;;) {
    co_await clock->sleep_for(kPeriod);
    auto now = audio->mic_readings();
    LOG_INFO("{}", microphone_state_line(previous, now));
    previous = now.counters;
  }
}

}  // namespace brelk::voice
