/*
 * Feeds reference frames to the denoise thread and mixes its answers back in eight frames later.
 * For one frame, process_voice_frame stores the input, offers a request, drains the results that
 * have arrived, and then blends only if the whole wanted stretch of output is there. Rings indexed
 * by absolute sample position line up input and output. A change of kind opens a new generation,
 * and the number in the shared state tells both sides which requests, results and failure marks
 * still count.
 */
#include "core/voice_models/voice_worker.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brelk::voice_models {
namespace {

// Marks an output slot as unwritten; no sample position reaches this value, so it never matches a
// read.
constexpr std::uint64_t kEmpty = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kReadBack = 3840;
constexpr std::uint32_t kSlowRun = 30;
// Lies inside the 16-bit range, so the cast in round_clamp cannot overflow. Blended samples are
// limited to it even when the mix is 0.
constexpr float kClamp = 32112.0F;

std::int16_t round_clamp(float v) {
  return static_cast<std::int16_t>(std::clamp(std::round(v), -kClamp, kClamp));
}

// Moves up by at most 0.2 and down by at most 0.1 per call: 0 to 1 takes five frames, 1 to 0 takes
// ten.
float step_towards(float value, float target) {
  return value + std::clamp(target - value, -0.1F, 0.2F);
}

}  // namespace

VoiceWorker::VoiceWorker(std::shared_ptr<DenoiseLink> link, std::unique_ptr<DenoiseThread> thread,
                         VoiceWorkerTuning tuning)
    : link_(std::move(link)),
      thread_(std::move(thread)),
      tuning_(tuning),
      output_ring_(std::make_unique<std::array<float, kRing>>()),
      output_tags_(std::make_unique<std::array<std::uint64_t, kRing>>()),
      input_ring_(std::make_unique<std::array<float, kRing>>()),
      band_filters_{high_pass_150(), low_pass_2500(), high_pass_150(), low_pass_2500()} {
  output_ring_->fill(0);
  output_tags_->fill(kEmpty);
  input_ring_->fill(0);
}

VoiceWorker::~VoiceWorker() {
  // Closing the request channel ends the thread; closing the results frees it from a full channel.
  link_->requests.close_sender();
  link_->results.close_receiver();
  thread_.reset();
}

// Drops all that was learned from the old kind's output. was_wet_, tail_delta_ and mix_ are kept
// on purpose of continuity: the first dry frame after the change can still fade out from the last
// wet sample.
void VoiceWorker::change_kind(std::uint8_t kind, float gain) {
  kind_ = kind;
  generation_ += 1;
  generation_start_ = frame_index_;
  link_->shared.generation.store(generation_);
  output_tags_->fill(kEmpty);
  band_filters_ = {high_pass_150(), low_pass_2500(), high_pass_150(), low_pass_2500()};
  energy_in_ = energy_out_ = cross_energy_ = 0;
  active_frames_ = 0;
  // The stage delays by 128 samples, so it is primed with the last 128 samples sent out (352 to
  // 479) and continues from them without a gap.
  presence_stage_.restart(std::span<const std::int16_t, 128>(last_output.data() + 352, 128));
  gain_ = gain;
  speech_hold_ = 0;
  in_speech_ = false;
  wet_ = 0;
  consecutive_late_ = 0;
  link_->shared.mean_us.store(0);
}

void VoiceWorker::offer(const audio_engine::Frame& reference, std::uint8_t kind) {
  DenoiseShared& shared = link_->shared;
  bool gone = thread_ == nullptr || thread_->ended();
  bool queued = false;
  if (thread_ != nullptr) {
    DenoiseRequest request;
    request.generation = generation_;
    request.kind = kind;
    request.frame_index = frame_index_;
    for (std::size_t i = 0; i < kFrame; ++i) {
      request.samples[i] = static_cast<float>(reference[i]) / 32768.0F;
    }
    // Counted before it is sent, so the thread never ends more requests than were counted.
    shared.queued.fetch_add(1);
    queued = !gone && link_->requests.try_send(request);
    if (!queued) {
      shared.queued.fetch_sub(1);
    }
  }
  if (queued) {
    return;
  }
  // A refused request counts as dropped only once the thread works on this generation; refusals
  // before that are not counted.
  if (shared.processing.load() == generation_) {
    dropped_requests_ += 1;
  }
  if (gone) {
    shared.failed.store(generation_);
  }
}

std::pair<bool, std::uint64_t> VoiceWorker::receive_result(const DenoiseResult& result) {
  if (result.end_marker) {
    return {true, result.frame_index};
  }
  // Tags hold positions, not generations, so a late chunk of the previous kind would pass for
  // current output if it were stored.
  if (result.generation != generation_) {
    return {false, 0};
  }
  if (result.has_probability) {
    probabilities_[(result.position / kFrame) % 128] = result.probability;
  }
  for (std::size_t k = 0; k < result.count; ++k) {
    std::uint64_t at = result.position + k;
    (*output_ring_)[at % kRing] = result.samples[k];
    (*output_tags_)[at % kRing] = at;
  }
  return {false, 0};
}

// `reference` may be the same object as `frame`: its last read comes before the first write to
// `frame`.
void VoiceWorker::process_voice_frame(const audio_engine::Frame& reference, std::uint8_t kind,
                                      float mix_target, float gain, audio_engine::Frame& frame) {
  DenoiseShared& shared = link_->shared;
  if (kind != kind_) {
    change_kind(kind, gain);
  }
  std::uint64_t base = frame_index_ * kFrame;
  for (std::size_t i = 0; i < kFrame; ++i) {
    (*input_ring_)[(base + i) % kRing] = static_cast<float>(reference[i]) / 32768.0F;
  }
  shared.latest_index.store(frame_index_);
  if (kind != kNoNetwork) {
    offer(reference, kind);
  }
  while (auto result = link_->results.try_receive()) {
    receive_result(*result);
  }
  const audio_engine::Frame dry = frame;

  // Before frame 8 the subtraction below would wrap; at frame 8 base is 3840 and the read starts
  // at sample 0.
  bool ran = kind != kNoNetwork && frame_index_ >= 8;
  bool available = false;
  if (ran) {
    std::uint64_t read = base - kReadBack;
    available = shared.slow.load() != generation_;
    // All 480 tags must match. A slot still holding the sample from one ring length (16384)
    // earlier has another tag and makes the frame dry.
    for (std::size_t i = 0; available && i < kFrame; ++i) {
      available = (*output_tags_)[(read + i) % kRing] == read + i;
    }
    float old_wet = wet_;
    float new_wet = 0;
    if (available) {
      consecutive_late_ = 0;
      // Full wetness takes two available frames, 0 to 0.5 and then to 1, while a missing one sets
      // it straight back to 0.
      new_wet = std::min(wet_ + 0.5F, 1.0F);
    } else if (read / kFrame >= shared.start_index.load() && frame_index_ > generation_start_ + 10 &&
               shared.processing.load() == generation_) {
      late_frames_ += 1;
      consecutive_late_ += 1;
      if (consecutive_late_ >= kSlowRun) {
        shared.slow.store(generation_);
      }
    } else {
      consecutive_late_ = 0;
    }
    wet_ = new_wet;
    std::array<float, kFrame> d{};
    std::array<float, kFrame> w{};
    for (std::size_t i = 0; i < kFrame; ++i) {
      d[i] = (*input_ring_)[(read + i) % kRing];
      w[i] = (*output_ring_)[(read + i) % kRing];
    }
    blend_weight(kind, mix_target, gain, available, read, frame, d, w);

    for (std::size_t i = 0; i < kFrame && available; ++i) {
      float x = frame[i];
      float g = gain;
      // The gate is applied to the wet signal here, sample by sample. Opening adds 1/240 per
      // sample, so 0 to 1 takes 240 samples; closing from 1 loses at most about 0.079 in a frame.
      if (kind == kKindMumbleRnnoise) {
        float ramp =
            gate_after >= gate_before
                ? std::min(gate_before + static_cast<float>(i + 1) / 240.0F, gate_after)
                : std::max(gate_before - static_cast<float>(i + 1) * 0.9437659F / 5760.0F, gate_after);
        g = ramp * gain_;
      }
      float delta = g * 32768.0F * w[i] - x;
      float share = old_wet + (new_wet - old_wet) * static_cast<float>(i + 1) / 480.0F;
      frame[i] = round_clamp(x + share * mix_ * delta);
    }
  }

  // Runs on dry frames too, since the stage's delay must see every frame of this kind.
  if (kind == kKindMumbleRnnoise) {
    presence_stage_.apply(dry, frame, quiet_mix_on ? tuning_.mumble_presence : 1.0F);
    was_wet_ = available;
  } else if (kind != kNoNetwork && available) {
    was_wet_ = true;
  } else {
    // Spreads the jump from wet to dry over 96 samples: sample 0 gets 95/96 of the last offset,
    // sample 95 gets none.
    if (was_wet_) {
      for (std::size_t k = 0; k < 96; ++k) {
        frame[k] = round_clamp(static_cast<float>(frame[k]) +
                               tail_delta_ * (1.0F - static_cast<float>(k + 1) / 96.0F));
      }
    }
    was_wet_ = false;
  }
  tail_delta_ = static_cast<float>(frame[kFrame - 1]) - static_cast<float>(dry[kFrame - 1]);
  frame_index_ += 1;
}

void VoiceWorker::blend_weight(std::uint8_t kind, float mix_target, float gain, bool available,
                               std::uint64_t read, const audio_engine::Frame& frame,
                               std::span<const float, kFrame> dry_in, std::span<const float, kFrame> wet_in) {
  if (kind == kKindMumbleRnnoise) {
    mix_ = step_towards(mix_, mix_target * tuning_.mumble_strength);
    if (!available) {
      return;
    }
    float e_p = 0;
    float e_w = 0;
    float x = 0;
    for (std::size_t i = 0; i < kFrame; ++i) {
      float p = frame[i];
      float w = 32768.0F * wet_in[i];
      e_p += p * p;
      e_w += w * w;
      x += p * w;
    }
    float p = probabilities_[(read / kFrame) % 128];
    // Speech starts at 0.85 and is kept by 0.6. After the last such frame, 20 lower ones use up
    // the hold and the 21st ends it.
    if ((!in_speech_ && p >= 0.85F) || (in_speech_ && p >= 0.6F)) {
      in_speech_ = true;
      speech_hold_ = 20;
    } else if (speech_hold_ == 0) {
      in_speech_ = false;
    } else {
      speech_hold_ -= 1;
    }
    // Never under 0.25, which also keeps the lower bound of the clamp below its upper bound.
    float ceiling = std::max(gain, 0.25F);
    gain_ = std::min(gain_, ceiling);
    // x / e_w is the least-squares gain from wet to dry. It is learned only from correlated speech
    // with the gate open, as a closing gate would be taken for a lower gain. With wet twice as
    // loud as dry the fit is 0.5, and gain_ goes from 1 to 0.95.
    if (p >= 0.6F && in_speech_ && e_p > 480.0F && gate_before >= 0.99F &&
        x * x / std::max(e_p * e_w, 1.0F) > 0.1F) {
      gain_ += (std::clamp(x / std::max(e_w, 1.0F), 0.25F, ceiling) - gain_) * 0.1F;
    }
    return;
  }
  if (!available) {
    mix_ = step_towards(mix_, mix_target);
    return;
  }
  double sm = 0;
  double sl = 0;
  double sx = 0;
  for (std::size_t i = 0; i < kFrame; ++i) {
    double m = band_filters_[1].run(band_filters_[0].run(dry_in[i]));
    double l = band_filters_[3].run(band_filters_[2].run(wet_in[i]));
    sm += m * m;
    sl += l * l;
    sx += m * l;
  }
  if (sm > 1e-14) {
    active_frames_ += 1;
  }
  energy_in_ = 0.9 * energy_in_ + 0.1 * sm;
  energy_out_ = 0.9 * energy_out_ + 0.1 * sl;
  cross_energy_ = 0.9 * cross_energy_ + 0.1 * sx;
  float k = 0;
  if (energy_in_ < 1e-20) {
    energy_in_ = energy_out_ = cross_energy_ = 0;
    active_frames_ = 0;
  } else if (energy_in_ >= 1e-14 && active_frames_ >= 6) {
    // Squared correlation of the smoothed bands, 1 when the network changed nothing but the level.
    // A silent output gives 0 and so a full mix.
    double r = std::min(cross_energy_ * cross_energy_ / std::max(energy_out_ * energy_in_, 1e-30), 1.0);
    // With r = 0.9 this gives 0.5 for RNNoise and 1 for the other kinds; mix_target remains the
    // floor.
    k = kind == kKindRnnoise ? static_cast<float>(std::clamp((0.95 - r) / 0.1, 0.0, 1.0))
                             : static_cast<float>(std::clamp((0.98 - r) / 0.08, 0.0, 1.0));
  }
  mix_ = step_towards(mix_, std::max(mix_target, k));
}

}  // namespace brelk::voice_models
