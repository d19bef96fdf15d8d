#include "core/voice_models/speech_vad.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/log/log.h"
#include "core/voice_models/model_data.h"

namespace brelk::voice_models {
namespace {

constexpr std::string_view kLogTarget = "brelk_core::speech_vad";
// New samples per model run. With the 64 kept from the run before they make the 576 the model
// takes.
constexpr std::size_t kBlock = 512;

std::array<float, 127> decimation_taps() {
  std::array<float, 127> taps{};
  float sum = 0;
  for (int n = 0; n < 127; ++n) {
    int t = n - 63;
    // 0.3 is the cutoff as a share of half the input rate: 7.2 kHz at 48 kHz, below the 8 kHz that
    // a third of the rate can carry. At the centre it is also the limit of the sinc, where the
    // formula would divide by zero.
    double s = t == 0 ? 0.3 : std::sin(0.3 * std::numbers::pi * t) / (std::numbers::pi * t);
    double w = 0.42 - 0.5 * std::cos(2 * std::numbers::pi * n / 126.0) +
               0.08 * std::cos(4 * std::numbers::pi * n / 126.0);
    taps[n] = static_cast<float>(s * w);
    sum += taps[n];
  }
  for (float& t : taps) {
    t /= sum;
  }
  return taps;
}

}  // namespace

std::shared_ptr<SpeechModelSlot> speech_model_slot(std::shared_ptr<InferenceEngine> engine,
                                                   std::optional<std::string> embedded_base64) {
  // The lambda owns the engine and the text, and nothing is decoded until the slot runs it. An
  // error at any step becomes the slot's lasting failed state.
  auto loader =
      [engine = std::move(engine),
       text = std::move(embedded_base64)]() -> std::expected<std::shared_ptr<const Plan>, std::string> {
    if (!text) {
      return std::unexpected(std::string("no speech model is embedded"));
    }
    auto compressed = decode_base64_lines(*text);
    if (!compressed) {
      return std::unexpected(compressed.error());
    }
    auto onnx = gunzip(*compressed);
    if (!onnx) {
      return std::unexpected(onnx.error());
    }
    return engine->load(*onnx, {{"input", {1, 576}}, {"state", {2, 1, 128}}});
  };
  return std::make_shared<SpeechModelSlot>("brelk-vad-load", std::move(loader));
}

SpeechVad::SpeechVad(std::shared_ptr<SpeechModelSlot> slot, bool rnnoise_only)
    : slot_(std::move(slot)),
      rnnoise_(Rnnoise::create(RnnoiseWeights::small)),
      taps_(decimation_taps()),
      rnnoise_only_(rnnoise_only) {}

float SpeechVad::fallback(const audio_engine::Frame& frame) {
  float peak = 0;
  double squares = 0;
  for (std::int16_t s : frame) {
    peak = std::max(peak, std::abs(static_cast<float>(s)));
    squares += static_cast<double>(s) * s;
  }
  float rms = static_cast<float>(std::sqrt(squares / kFrame));
  // Lifts quiet frames towards an RMS of 1600, at most 32 times, with the peak held to 28000. An
  // RMS of 100 with a peak of 400 gives min(70, 16) = 16. In digital silence the first term is
  // infinite and the gain is 32, which leaves the zeros as they are.
  float g = std::min(28000.0F / peak, std::clamp(1600.0F / std::max(rms, 25.0F), 1.0F, 32.0F));
  std::array<float, kFrame> in{};
  std::array<float, kFrame> out{};
  for (std::size_t i = 0; i < kFrame; ++i) {
    in[i] = static_cast<float>(frame[i]) * g;
  }
  // Only the probability is used; the denoised samples are dropped. Without an RNNoise state the
  // answer is 0.
  return rnnoise_ ? rnnoise_->process(in, out) : 0.0F;
}

void SpeechVad::feed(const audio_engine::Frame& frame) {
  double squares = 0;
  float peak = 0;
  for (std::int16_t s : frame) {
    float x = static_cast<float>(s) / 32768.0F;
    squares += static_cast<double>(x) * x;
    peak = std::max(peak, std::abs(x));
  }
  float rms = static_cast<float>(std::sqrt(squares / kFrame));
  // NaN marks that no frame has come yet. Afterwards the level jumps up at once but falls by at
  // most 5 percent a frame, so the gain does not surge in short pauses.
  peak_hold_ = std::isnan(peak_hold_) ? rms : std::max(peak_hold_ * 0.95F, rms);
  float gain = std::min(0.9F / std::max(peak, 0.00001F),
                        std::clamp(0.017782794F / std::max(peak_hold_, 0.00001F), 1.0F, 32.0F));
  for (std::int16_t s : frame) {
    // Samples are stored with their frame's gain already applied, so a new gain does not change
    // older ones. The 128 slots hold the 127 that the filter looks back on.
    ring_[sample_count_ % 128] = static_cast<float>(s) / 32768.0F * gain;
    // The filter is worked out only for the samples that are kept, one in three: a frame of 480
    // adds exactly 160 to the queue.
    if (sample_count_ % 3 == 2) {
      float y = 0;
      for (std::size_t k = 0; k < taps_.size(); ++k) {
        y += taps_[k] * ring_[(sample_count_ - k) % 128];
      }
      queue_.push_back(y);
    }
    ++sample_count_;
  }
}

// The queue must hold at least a full block, which detect checks before calling.
std::optional<float> SpeechVad::run_model(const std::shared_ptr<const Plan>& plan) {
  std::vector<float> input(context_.begin(), context_.end());
  input.insert(input.end(), queue_.begin(), queue_.begin() + kBlock);
  queue_.erase(queue_.begin(), queue_.begin() + kBlock);
  // Saved for the next run before the input is moved into its tensor below.
  std::copy(input.end() - 64, input.end(), context_.begin());
  std::string error;
  if (!run_state_) {
    auto made = plan->new_run_state();
    if (made) {
      run_state_ = std::move(*made);
    } else {
      error = made.error();
    }
  }
  if (run_state_) {
    std::array<Tensor, 2> inputs{Tensor{{1, 576}, std::move(input)},
                                 Tensor{{2, 1, 128}, std::vector<float>(state_.begin(), state_.end())}};
    auto outputs = run_state_->run(inputs);
    // The second output is the recurrent state, 2 * 1 * 128 = 256 values. It replaces the old one
    // only when both outputs have the expected form.
    if (outputs && outputs->size() >= 2 && (*outputs)[1].values.size() == 256 &&
        !(*outputs)[0].values.empty()) {
      std::copy((*outputs)[1].values.begin(), (*outputs)[1].values.end(), state_.begin());
      return std::clamp((*outputs)[0].values[0], 0.0F, 1.0F);
    }
    error = outputs ? std::string("unexpected model outputs") : outputs.error();
  }
  LOG_WARN("speech classifier failed: {}; using RNNoise VAD", error);
  failed_ = true;
  return std::nullopt;
}

audio_engine::SpeechProbability SpeechVad::detect(const audio_engine::Frame& frame) {
  // Runs even while the model answers, so RNNoise's own state is up to date if the model fails.
  float p = fallback(frame);
  bool produced = false;
  if (!failed_ && !rnnoise_only_) {
    feed(frame);
    SpeechModelSlot::State state = slot_->read();
    if (std::holds_alternative<NotLoaded>(state)) {
      slot_->preload();
      // Whole blocks are thrown away while waiting, so the queue cannot grow and the model starts
      // on recent sound rather than on a backlog.
      while (queue_.size() >= kBlock) {
        queue_.erase(queue_.begin(), queue_.begin() + kBlock);
      }
    } else if (std::holds_alternative<std::string>(state)) {
      failed_ = true;
    } else if (queue_.size() >= kBlock) {
      if (auto model_p = run_model(std::get<SpeechModelSlot::Loaded>(state))) {
        probability_ = *model_p;
        has_result_ = true;
        produced = true;
      }
    }
  }
  // Between blocks the last model result is repeated; true marks it as the model's, false as
  // RNNoise's.
  if (produced || (has_result_ && !failed_ && !rnnoise_only_)) {
    return {probability_, true};
  }
  float clamped = std::clamp(p, 0.0F, 1.0F);
  float decayed = fallback_probability_ * 0.7F;
  // Rises at once and falls by 30 percent a frame: after 0.9, silent frames give 0.63 and then
  // 0.441. NaN stands for no earlier value.
  fallback_probability_ = std::isnan(decayed) ? clamped : std::max(clamped, decayed);
  return {fallback_probability_, false};
}

}  // namespace brelk::voice_models
