/*
 * Runs the echo canceller on each captured frame and judges from the level drop whether the output
 * can be heard in the microphone. The start mode comes from the echo memory; the stage then
 * measures, writes its verdicts back to that memory and switches modes through `echo_bypass`. The
 * module is not swapped at the switch itself: the next frame sees that the flag differs from the
 * stored configuration and rebuilds. The far end is known here by `reverse_active_frames`, which
 * is counted elsewhere and set back to zero with every rebuild.
 */
#include "core/audio/echo_control.h"

#include <algorithm>
#include <limits>

#include "base/log/log.h"

namespace brelk::audio_engine {
namespace {

constexpr std::string_view kLogTarget = "brelk_core::audio";
constexpr float kHeadphoneGain = 0.03F;
constexpr float kEchoSpeechProbability = 0.85F;
constexpr float kEchoLoweredDb = 10.0F;

std::string output_name(EngineShared& shared) {
  std::lock_guard lock(shared.output_name_mutex);
  return shared.current_output_name;
}

// Rebuilds the module when the configuration changed or the slot was emptied, then runs it.
void run_module(EngineShared& shared, Frame& frame, bool effective_echo, bool high_pass) {
  // Taken in the order configuration, module, measurement; other code that nests these locks must
  // keep it.
  std::lock_guard config_lock(shared.echo_config_mutex);
  std::lock_guard slot_lock(shared.echo_mutex);
  if (!effective_echo) {
    shared.echo_module.reset();  // the configuration stays: the next echo frame builds anew
    return;
  }
  bool headphone = shared.echo_bypass.load();
  auto& config = shared.echo_config;
  if (!config.configured || config.high_pass != high_pass || config.headphone != headphone ||
      !shared.echo_module) {
    shared.echo_module = shared.stages->echo_module({high_pass, headphone ? kHeadphoneGain : 1.0F});
    config = {true, high_pass, headphone};
    // A new module has to adapt again, so the old counts say nothing about it: the far-end count,
    // the wish to leave headphone mode and the measurement start over.
    shared.reverse_active_frames.store(0);
    shared.leave_headphone_mode.store(false);
    std::lock_guard measure_lock(shared.echo_measure_mutex);
    shared.echo_measure = EngineShared::EchoMeasurement{};
    shared.echo_measure.warmup_frames = headphone ? 200 : 1000;
  }
  shared.echo_module->process_stream(frame, shared.output_delay_ms.load());
}

// Compares the level before and after the canceller, but only while the far end speaks or has just
// spoken and the warm-up is over. Returns `none` until rule_echo() reaches a verdict.
EchoVerdict measure(EngineShared& shared, float before, float after, float noise_floor_db) {
  std::lock_guard lock(shared.echo_measure_mutex);
  auto& m = shared.echo_measure;
  std::uint64_t r = shared.reverse_active_frames.load();
  bool idle = false;
  if (r == m.last_reverse_count) {
    // The far end's sound may still echo after its last loud frame. From 30, the first 29 quiet
    // frames are still measured and the 30th, which finds the countdown at 1, is idle.
    idle = m.far_end_countdown < 2;
    m.far_end_countdown = m.far_end_countdown == 0 ? 0 : m.far_end_countdown - 1;
    if (m.far_end_quiet_frames < std::numeric_limits<std::uint32_t>::max()) {
      ++m.far_end_quiet_frames;
    }
  } else {
    m.far_end_countdown = 30;
    m.far_end_quiet_frames = 0;
  }
  m.last_reverse_count = r;
  float prev = m.prev_level_db;
  m.prev_level_db = before;
  if (idle || r < m.warmup_frames) {
    return EchoVerdict::none;
  }
  ++m.measured_frames;
  // The louder of this frame and the previous one is compared, so a cut that shows one frame late
  // still counts.
  float level = std::max(prev, before);
  // With a noise floor of -70 dB the limit is -50, since -55 lies below it; with -30 dB it is -15.
  if (level > std::max(noise_floor_db + 15.0F, -50.0F)) {
    ++m.loud_frames;
    if (level - after >= 12.0F) {
      ++m.cancelled_frames;
    }
  }
  auto ruling = rule_echo(m.measured_frames, m.loud_frames, m.cancelled_frames);
  if (ruling.restart) {
    m.measured_frames = 0;
    m.loud_frames = 0;
    m.cancelled_frames = 0;
  }
  return ruling.verdict;
}

}  // namespace

EchoRuling rule_echo(std::uint32_t measured, std::uint32_t loud, std::uint32_t cancelled) {
  // Widened to 64 bits so the multiplications below cannot overflow.
  std::uint64_t m = measured, l = loud, c = cancelled;
  if (l <= 299 && m < 3000) {
    return {};
  }
  if (l <= 299 && m >= 3000 && l < 150) {
    return {EchoVerdict::no_echo, true};
  }
  // Enough loud frames can settle it early, but only if at least half were cancelled: 150 of 400
  // waits, 250 of 400 goes on to the echo verdict.
  if (l >= 300 && m < 3000 && 2 * c < l) {
    return {};
  }
  if (4 * c >= l) {
    return {EchoVerdict::echo, true};
  }
  // Between an eighth and a quarter is undecided: 60 of 400 gives no verdict and measures anew.
  if (8 * c > l) {
    return {EchoVerdict::none, true};
  }
  return {EchoVerdict::no_echo, true};
}

void apply_echo_start_mode(EngineShared& shared) {
  bool echo_auto = settings_of(shared).echo_auto;
  std::optional<EchoResult> hint;
  {
    // The name stays locked during the lookup, so the hint belongs to the output named at that
    // moment.
    std::lock_guard lock(shared.output_name_mutex);
    hint = shared.echo_memory.echo_start_hint(shared.current_output_name);
  }
  bool headphone = echo_auto && hint == EchoResult::NoEcho;
  {
    std::lock_guard lock(shared.chain_mutex);
    shared.chain.echo_bypass->reset(headphone);
  }
  if (shared.echo_bypass.exchange(headphone) != headphone) {
    LOG_INFO("audio: echo canceller starts in {} mode",
             headphone ? "headphone (no echo on this output last time)" : "loudspeaker");
  }
}

void run_echo_stage(EngineShared& shared, CaptureChainState& chain, Frame& frame, const Frame& analysis,
                    const EchoStageInput& input) {
  run_module(shared, frame, input.effective_echo, input.high_pass);
  if (!input.effective_echo) {
    chain.echo_bypass->reset(false);
    return;
  }
  // `analysis` still holds the frame as it was before run_module() changed `frame`, so the two
  // levels show what the canceller took away.
  const float before = level_db(analysis);
  const float after = level_db(frame);
  EchoVerdict verdict = measure(shared, before, after, input.noise_floor_db);
  if (verdict != EchoVerdict::none) {
    std::lock_guard lock(shared.output_name_mutex);
    shared.echo_memory.remember_echo_result(
        shared.current_output_name, verdict == EchoVerdict::echo ? EchoResult::Echo : EchoResult::NoEcho);
  }
  // Only a wish is noted here. The switch waits for 100 frames without far-end sound, because the
  // rebuilt module has to adapt from nothing.
  if (verdict == EchoVerdict::echo && shared.echo_bypass.load()) {
    shared.leave_headphone_mode.store(true);
  }
  std::uint32_t quiet_frames = 0;
  {
    std::lock_guard lock(shared.echo_measure_mutex);
    quiet_frames = shared.echo_measure.far_end_quiet_frames;
  }
  if (quiet_frames > 99 && shared.leave_headphone_mode.exchange(false)) {
    shared.echo_bypass.store(false);  // the next frame builds the loudspeaker module
  }
  EchoBypassInput bypass_input{shared.playback_activity_bits.load(), shared.playback_level_db.load(),
                               input.speech_prob, before, after};
  if (chain.echo_bypass->decide(bypass_input, analysis, frame)) {
    // Makes the next frame rebuild the module with the headphone gain. The output is remembered as
    // free of echo only if nothing is known about it, so a measured verdict is kept.
    shared.echo_bypass.store(true);
    shared.echo_memory.remember_no_echo_if_unknown(output_name(shared));
    LOG_INFO(
        "audio: no echo in the microphone while the other side speaks — the voice goes past the echo "
        "canceller");
  }
  // These counters cover likely speech only; a frame lowered by more than 10 dB counts as cut
  // unless the bypass is letting the voice past the canceller.
  if (input.speech_prob >= kEchoSpeechProbability) {
    ++shared.echo_speech_frames;
    if (before - after > kEchoLoweredDb && !chain.echo_bypass->bypassed()) {
      ++shared.echo_lowered_frames;
    }
  }
}

}  // namespace brelk::audio_engine
