#include "core/audio/capture_chain.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "base/log/log.h"
#include "core/audio/echo_control.h"

namespace brelk::audio_engine {
namespace {

constexpr std::string_view kLogTarget = "brelk_core::audio";

using records::NoiseMode;

bool high_pass(records::VoiceBitrate bitrate) {
  return bitrate == records::VoiceBitrate::kbps48 || bitrate == records::VoiceBitrate::kbps64 ||
         bitrate == records::VoiceBitrate::kbps96;
}

bool suppresses(NoiseMode mode) {
  return mode == NoiseMode::standard || mode == NoiseMode::classic || mode == NoiseMode::light ||
         mode == NoiseMode::balanced || mode == NoiseMode::ai;
}

void apply_input_volume(Frame& frame, std::uint32_t volume) {
  if (volume == 100) {
    return;
  }
  float factor = static_cast<float>(volume) / 100.0F;
  for (auto& s : frame) {
    s = static_cast<std::int16_t>(std::clamp(static_cast<float>(s) * factor, -32768.0F, 32767.0F));
  }
}

// Delays the frame by the look-ahead; the gate is re-initialised whenever the delay comes or goes.
void look_ahead(CaptureChainState& chain, Frame& frame, bool wanted) {
  if (wanted != chain.gate.active()) {
    chain.look_ahead.clear();
    chain.gate.reset(wanted);
  }
  if (!wanted) {
    return;
  }
  chain.look_ahead.push_back(frame);
  if (chain.look_ahead.size() == kLookAheadFrames + 1) {
    frame = chain.look_ahead.front();
    chain.look_ahead.pop_front();
  } else {
    frame.fill(0);
  }
}

constexpr float kSpeechProbability = 0.85F;

// The band verdict, once per stream: the status's band; for a raw-opened microphone whether raw mode is
// worth remembering; for a narrow-band one opened as the system gives it, a raw-mode trial. Nothing is
// remembered or tried while `BRELK_MIC_RAW` forces a mode, so a forced run never decides later unforced
// ones.
void band_verdict(EngineShared& shared, CaptureChainState& chain, const Frame& raw, bool voice) {
  std::uint8_t verdict = chain.band->measure(raw, voice);
  if (verdict > 1) {
    return;
  }
  bool full = verdict == 1;
  shared.input_band_hz.store(full ? 20000 : 8000);
  std::string name;
  {
    std::lock_guard lock(shared.input_name_mutex);
    name = shared.input_device_name;
  }
  bool raw_mode = shared.input_raw.load();
  bool forced = raw_policy_forced();
  LOG_INFO("audio: microphone «{}» delivers {} ({})", name, full ? "the full band" : "nothing above 8 kHz",
           raw_mode ? "raw mode" : "as the system gives it");
  if (forced) {
    return;
  }
  if (raw_mode) {
    shared.mic_memory.remember(name, full ? MicMode::Raw : MicMode::Plain);
    return;
  }
  if (full || shared.raw_refused.load() || shared.mic_memory.remembered(name) == MicMode::Plain) {
    return;
  }
  std::lock_guard lock(shared.raw_probe_mutex);
  if (!name.empty() && name == shared.raw_probe_device) {
    return;  // this device had its trial
  }
  shared.raw_probe_device = name;
  shared.raw_probe_pending.store(true);
}

// An armed trial re-opens the microphone at the first pause of 300 ms, or after 8 s at the latest.
void raw_probe_countdown(EngineShared& shared, CaptureChainState& chain, bool voice) {
  if (!shared.raw_probe_pending.load()) {
    return;
  }
  ++chain.raw_probe_frames;
  chain.raw_probe_quiet_frames = voice ? 0 : chain.raw_probe_quiet_frames + 1;
  if (chain.raw_probe_frames > 799 || chain.raw_probe_quiet_frames >= 30) {
    shared.raw_probe_pending.store(false);
    shared.raw_probe_requested.store(true);
    shared.reopen.request(true);
  }
}

// A switch into or out of the standard mode would click: fade from the last sample over 96 samples.
void mode_switch_fade(CaptureChainState& chain, Frame& frame, NoiseMode mode) {
  auto current = static_cast<std::uint8_t>(mode);
  auto standard = static_cast<std::uint8_t>(NoiseMode::standard);
  if (chain.previous_mode != 255 && chain.previous_mode != current &&
      (chain.previous_mode == standard || current == standard)) {
    float d = static_cast<float>(chain.last_sample) - static_cast<float>(frame[0]);
    for (std::size_t i = 0; i < 96; ++i) {
      frame[i] = round_to_i16(static_cast<float>(frame[i]) + d * (1.0F - static_cast<float>(i) / 95.0F));
    }
  }
  chain.previous_mode = current;
  chain.last_sample = frame[kFrameSamples - 1];
}

struct ChainOutcome {
  SpeechVerdict speech;
  float final_db = -100;
  bool voice = true;
  bool open = true;
  float gain_db = 0;
};

void publish_meter(EngineShared& shared, const records::AudioSettings& settings, const ChainOutcome& out,
                   rt::Clock::TimePoint at) {
  float peak = 0;
  {
    std::lock_guard lock(shared.peak_mutex);
    if (out.final_db >= shared.held_peak_db || at - shared.held_peak_at > std::chrono::milliseconds(300)) {
      shared.held_peak_db = out.final_db;
      shared.held_peak_at = at;
    }
    peak = shared.held_peak_db;
  }
  float threshold = VoiceGate::threshold({settings.vad_enabled, settings.vad_auto, settings.vad_threshold},
                                         out.speech, out.gain_db);
  {
    std::lock_guard lock(shared.meter_mutex);
    shared.meter = {out.final_db, peak, threshold, out.open, out.speech.p};
  }
  if (out.final_db > -95.0F) {
    std::lock_guard lock(shared.heard_mutex);
    shared.last_heard_at = at;
  }
  if (out.voice) {
    std::lock_guard lock(shared.speech_mutex);
    shared.last_speech_at = at;
  }
  if (!out.open) {
    ++shared.gated_frames;
  }
}

void taps_and_push(EngineShared& shared, Frame& frame, const Frame& raw) {
  bool silence = shared.test_playback_count.load() != 0;
  if (shared.monitor_on.load()) {
    std::lock_guard lock(shared.monitor_mutex);
    shared.monitor_queue.insert(shared.monitor_queue.end(), frame.begin(), frame.end());
    if (shared.monitor_queue.size() > kMonitorMax) {
      shared.monitor_queue.erase(shared.monitor_queue.begin(),
                                 shared.monitor_queue.end() - static_cast<std::ptrdiff_t>(kMonitorKeep));
    }
    if (!shared.monitor_live.load()) {
      silence = true;
    }
  }
  {
    std::lock_guard lock(shared.recorder_mutex);
    auto& recording = shared.mic_recorder;
    if (recording && recording->samples.size() < recording->target) {
      std::size_t take = std::min(kFrameSamples, recording->target - recording->samples.size());
      recording->samples.insert(recording->samples.end(), frame.begin(),
                                frame.begin() + static_cast<std::ptrdiff_t>(take));
      silence = true;
    }
  }
  {
    std::lock_guard lock(shared.voice_test_mutex);
    if (auto& test = shared.voice_test_capture) {
      std::size_t raw_take = std::min(kFrameSamples, test->target - std::min(test->target, test->raw.size()));
      test->raw.insert(test->raw.end(), raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(raw_take));
      std::size_t wanted = test->target + test->processing_delay;
      std::size_t take = std::min(kFrameSamples, wanted - std::min(wanted, test->processed.size()));
      test->processed.insert(test->processed.end(), frame.begin(),
                             frame.begin() + static_cast<std::ptrdiff_t>(take));
      silence = true;
    }
  }
  if (silence) {
    frame.fill(0);
  }
  std::lock_guard lock(shared.call_mutex);
  if (shared.call_source) {
    auto pushed = shared.call_source->push_frame(frame);
    if (pushed) {
      ++shared.frames_sent;
    } else if (pushed.error().message().empty()) {
      ++shared.push_failures;
    }
  }
}

void record_time(EngineShared& shared, std::chrono::steady_clock::time_point started) {
  auto elapsed = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started)
          .count());
  ++shared.capture_time_buckets[std::min<std::uint64_t>(elapsed / 100, 127)];
  std::uint64_t seen = shared.capture_max_us.load();
  while (elapsed > seen && !shared.capture_max_us.compare_exchange_weak(seen, elapsed)) {
  }
}

}  // namespace

void process_capture_frame(EngineShared& shared, Frame& frame) {
  auto started = std::chrono::steady_clock::now();  // the processing cost, in real time whatever the clock
  ++shared.frames_in;
  const Frame raw = frame;

  records::AudioSettings settings = settings_of(shared);
  bool effective_echo = settings.echo && !(settings.echo_auto && shared.output_is_headphones.load());
  apply_input_volume(frame, settings.input_volume);
  const Frame analysis = frame;
  GateSettings gate{settings.vad_enabled, settings.vad_auto, settings.vad_threshold};
  NoiseMode mode = settings.noise;

  ChainOutcome out;
  rt::Clock::TimePoint at;
  {
    std::lock_guard lock(shared.chain_mutex);
    CaptureChainState& chain = shared.chain;
    bool judged = mode != NoiseMode::off || settings.vad_enabled;
    SpeechProbability probability;
    if (judged) {
      probability = chain.speech_detector->detect(analysis);
      out.speech = chain.speech.decide(analysis, probability, chain.gate.long_hang_frames());
    } else {
      out.speech = speech_not_judged();
    }
    band_verdict(shared, chain, raw, judged ? out.speech.p >= kSpeechProbability : true);
    raw_probe_countdown(shared, chain, out.speech.voice);
    if (settings.agc) {
      chain.gain->analyse(analysis, {out.speech.p, out.speech.noise_floor_db, out.speech.noise_known, mode});
    } else {
      chain.gain->reset();
    }
    run_echo_stage(shared, chain, frame, analysis,
                   {effective_echo, high_pass(settings.bitrate), out.speech.p, out.speech.noise_floor_db});
    std::int32_t hold = shared.playback_hold_frames.load();
    while (hold > 0 && !shared.playback_hold_frames.compare_exchange_weak(hold, hold - 1)) {
    }
    if (settings.agc && out.speech.p >= kSpeechProbability) {
      chain.gain->track_speech(analysis, frame, hold != 0);
    }
    const Frame reference = frame;
    look_ahead(chain, frame, settings.vad_enabled || suppresses(mode));
    // Every mode: the stages drop what the mode does not use.
    chain.noise->filter_hiss(frame, mode, out.speech.p);
    if (settings.agc) {
      chain.gain->apply(frame);
    }
    const float gain = settings.agc ? chain.gain->gain() : 1.0F;
    chain.noise->suppress(frame, mode, {reference, out.speech.mix_target, gain, out.speech.high_snr});
    if (settings.agc) {
      chain.gain->apply_module(frame);
    }
    if (mode == NoiseMode::strong && !probability.model_result && chain.noise->denoiser_hears_voice()) {
      out.speech.voice = true;
    }
    out.final_db = level_db(frame);
    at = shared.clock.now();
    out.gain_db = settings.agc ? 20.0F * std::log10(std::max(chain.gain->gain(), 1.0F)) : 0.0F;
    out.voice = VoiceGate::voice_present(gate, out.speech, out.final_db, out.gain_db);
    const float gate_before = settings.vad_enabled ? chain.gate.gain() : 1.0F;
    out.open = chain.gate.process(frame, gate, out.speech, out.voice);
    chain.noise->after_gate(frame, mode,
                            {.reference = reference,
                             .mix_target = out.speech.mix_target,
                             .gain = gain,
                             .gate_before = gate_before,
                             .gate_after = settings.vad_enabled ? chain.gate.gain() : 1.0F,
                             .agc = settings.agc,
                             .noise_known = out.speech.noise_known,
                             .noise_floor_db = out.speech.noise_floor_db});
    mode_switch_fade(chain, frame, mode);
    chain.noise->leaving(frame);
  }
  publish_meter(shared, settings, out, at);
  taps_and_push(shared, frame, raw);
  record_time(shared, started);
}

}  // namespace brelk::audio_engine
