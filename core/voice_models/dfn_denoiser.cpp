/*
 * Denoises one frame in place, choosing for each frame between DeepFilterNet and RNNoise.
 * denoise_frame keeps a delayed dry copy, optionally levels the input, tries run_dfn and turns to
 * run_rnnoise when that returns false; then it undoes the gain, times the work, fades after a
 * change of path and blends with the dry copy. The dry line and the gain queue have to lag by the
 * same three frames as the processed output, otherwise the blend and the gain would meet the wrong
 * frame. Leaving the mode drops the queues and both denoisers.
 */
#include "core/voice_models/dfn_denoiser.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "base/env/env.h"
#include "base/log/log.h"

namespace brelk::voice_models {
namespace {

constexpr std::string_view kLogTarget = "brelk_core::denoise";
constexpr std::size_t kDelayFrames = 3;

class SteadyTimer final : public FrameTimer {
 public:
  double now_us() const override {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

}  // namespace

std::shared_ptr<FrameTimer> steady_frame_timer() {
  return std::make_shared<SteadyTimer>();
}

const char* dfn_status_text(DfnStatus status) {
  switch (status) {
    case DfnStatus::off:
      return "off";
    case DfnStatus::loading:
      return "loading";
    case DfnStatus::dfn:
      return "dfn";
    case DfnStatus::rnnoise:
      return "rnnoise";
    case DfnStatus::rnnoise_slow:
      return "rnnoise-slow";
    case DfnStatus::rnnoise_failed:
      return "rnnoise-failed";
  }
  return "off";
}

DfnDenoiser::DfnDenoiser(std::shared_ptr<DfnModelSlot> slot, std::shared_ptr<FrameTimer> timer,
                         DfnOptions options)
    : slot_(std::move(slot)), timer_(std::move(timer)), options_(options) {}

// Clearing dfn_disabled_ matters too: a DFN given up for slowness or an error gets a new try when
// the mode is entered again.
void DfnDenoiser::reset() {
  output_fifo_.clear();
  dry_line_.clear();
  gain_fifo_.clear();
  instance_.reset();
  rnnoise_.reset();
  frames_ = 0;
  fade_pending_ = 0;
  norm_gain_ = 1.0F;
  wet_mix_ = 1.0F;
  mean_us_ = 0;
  level_ = 0;
  dfn_disabled_ = false;
  rnnoise_forced_ = false;
  active_ = false;
  status_ = DfnStatus::off;
}

// Returns true only once the frame holds DFN output. On false the frame is unchanged, so
// run_rnnoise can work on the same samples in the same call.
bool DfnDenoiser::run_dfn(std::span<float, kFrame> frame) {
  if (options_.force_rnnoise) {
    // dfn_disabled_ keeps later frames from coming here; rnnoise_forced_ makes the status rnnoise
    // rather than rnnoise_slow. The slot is never asked to load.
    dfn_disabled_ = true;
    rnnoise_forced_ = true;
    return false;
  }
  if (!instance_) {
    DfnModelSlot::State state = slot_->read();
    if (std::holds_alternative<NotLoaded>(state)) {
      // As long as the slot reads NotLoaded, each frame asks again and RNNoise fills in.
      slot_->preload();
      return false;
    }
    if (std::holds_alternative<std::string>(state)) {
      return false;
    }
    auto made = std::get<DfnModelSlot::Loaded>(state)->instance();
    if (!made) {
      LOG_WARN("denoise: DFN state: {}", made.error());
      dfn_disabled_ = true;
      return false;
    }
    instance_ = std::move(*made);
    // The limit is read once per instance, so a changed environment value takes effect with the
    // next instance.
    instance_->set_atten_limit(dfn_atten_limit());
    instance_->set_hf_floor(options_.hf_floor);
  }
  // A separate buffer, because process can fail after it has begun to write its output.
  std::array<float, kFrame> out{};
  auto result = instance_->process(frame, out);
  if (!result) {
    LOG_WARN("denoise: DFN frame failed: {} — RNNoise", result.error());
    instance_.reset();
    dfn_disabled_ = true;
    return false;
  }
  std::copy(out.begin(), out.end(), frame.begin());
  // 5 dB gives 0.5; 10 dB and more give 1, negative values 0.
  level_ = std::clamp(result->lsnr_db / 10.0F, 0.0F, 1.0F);
  status_ = DfnStatus::dfn;
  rnnoise_.reset();
  output_fifo_.clear();
  return true;
}

void DfnDenoiser::run_rnnoise(std::span<float, kFrame> frame) {
  bool load_failed = std::holds_alternative<std::string>(slot_->read());
  // The order decides: a failed load wins over the other causes. rnnoise_slow also covers a failed
  // instance or frame, not just slowness.
  status_ = load_failed       ? DfnStatus::rnnoise_failed
            : rnnoise_forced_ ? DfnStatus::rnnoise
            : dfn_disabled_   ? DfnStatus::rnnoise_slow
                              : DfnStatus::loading;
  if (!rnnoise_) {
    // Two frames of silence supply two of the three frames of delay; the third is left to RNNoise
    // itself.
    output_fifo_.assign(2 * kFrame, 0.0F);
    rnnoise_ = Rnnoise::create(RnnoiseWeights::small);
  }
  std::array<float, kFrame> in{};
  std::array<float, kFrame> out{};
  for (std::size_t i = 0; i < kFrame; ++i) {
    in[i] = frame[i] * 32768.0F;
  }
  level_ = rnnoise_ ? rnnoise_->process(in, out) : 0.0F;
  if (!rnnoise_) {
    out = in;
  }
  for (float s : out) {
    output_fifo_.push_back(s * (1.0F / 32768.0F));
  }
  for (std::size_t i = 0; i < kFrame; ++i) {
    frame[i] = output_fifo_.front();
    output_fifo_.pop_front();
  }
}

void DfnDenoiser::denoise_frame(std::span<float, kFrame> frame, Mode mode) {
  if (mode == Mode::leave) {
    if (active_) {
      reset();
    }
    level_ = 0;
    return;
  }
  if (!active_) {
    active_ = true;
    fade_pending_ = kFrame;
  }
  if (dry_line_.empty()) {
    dry_line_.assign(kDelayFrames, std::array<float, kFrame>{});
  }
  // Taken before the gain is applied, so the blend at the end uses the original level.
  std::array<float, kFrame> input{};
  std::copy(frame.begin(), frame.end(), input.begin());
  dry_line_.push_back(input);
  std::array<float, kFrame> dry = dry_line_.front();
  dry_line_.pop_front();

  if (options_.normalize) {
    double squares = 0;
    float peak = 0;
    for (float s : frame) {
      squares += static_cast<double>(s) * s;
      peak = std::max(peak, std::abs(s));
    }
    float rms = static_cast<float>(std::sqrt(squares / kFrame));
    // Aims at an RMS of 0.05: an RMS of 0.01 gives 5, near silence stops at 16. After the first
    // frame the gain moves 3% of the way per frame. The peak limit below caps this frame only: a
    // peak of 0.3 allows 3, while norm_gain_ keeps the uncapped value.
    float g = std::clamp(0.05F / std::max(rms, 0.002F), 1.0F, 16.0F);
    if (frames_ != 0) {
      g = norm_gain_ + (g - norm_gain_) * 0.03F;
    }
    norm_gain_ = g;
    float peak_limit = 0.9F / std::max(peak, 0.001F);
    float gain = std::isnan(peak_limit) ? g : std::min(g, peak_limit);
    for (float& s : frame) {
      s *= gain;
    }
    if (gain_fifo_.empty()) {
      // Three unit gains stand for the frames of silence that come out first, so each output frame
      // is divided by the gain it went in with.
      gain_fifo_.assign(kDelayFrames, 1.0F);
    }
    gain_fifo_.push_back(gain);
  }

  double started = timer_->now_us();
  DfnStatus before = status_;
  bool produced = !dfn_disabled_ && run_dfn(frame);
  if (!produced) {
    run_rnnoise(frame);
  }
  if (options_.normalize) {
    float gain = 1.0F;
    if (!gain_fifo_.empty()) {
      gain = gain_fifo_.front();
      gain_fifo_.pop_front();
    }
    for (float& s : frame) {
      s /= gain;
    }
  }

  auto elapsed = static_cast<float>(timer_->now_us() - started);
  frames_ += 1;
  mean_us_ = frames_ == 1 ? elapsed : mean_us_ + (elapsed - mean_us_) / 200.0F;
  // The first check is on frame 301, against 70% of the frame's 10 ms. This frame keeps its DFN
  // output; RNNoise starts with the next one.
  if (frames_ > 300 && status_ == DfnStatus::dfn && mean_us_ > 7000.0F) {
    LOG_WARN("denoise: DFN takes {:.1f} ms per 10 ms frame — switching to RNNoise", mean_us_ / 1000.0F);
    dfn_disabled_ = true;
    instance_.reset();
  }

  // Entering from off has already requested its fade above.
  if (before != DfnStatus::off && before != status_) {
    fade_pending_ = kFrame;
  }
  if (fade_pending_ != 0) {
    for (std::size_t i = 0; i < kFrame; ++i) {
      frame[i] *= static_cast<float>(i) / 480.0F;
    }
    fade_pending_ = 0;
  }
  float target = high_snr ? 0.0F : 1.0F;
  // Ten frames lead from fully processed to dry, five lead back.
  wet_mix_ += std::clamp(target - wet_mix_, -0.1F, 0.2F);
  for (std::size_t i = 0; i < kFrame; ++i) {
    frame[i] = frame[i] * wet_mix_ + dry[i] * (1.0F - wet_mix_);
  }
}

float dfn_atten_limit() {
  std::optional<std::string> value = env::get("BRELK_DFN_LIMIT");
  if (!value || value->empty()) {
    return 24.0F;
  }
  char* end = nullptr;
  float db = std::strtof(value->c_str(), &end);
  // strtof skips leading blanks and accepts "nan", so both are ruled out here, as is trailing
  // text: "12dB" gives 24.
  if (end != value->c_str() + value->size() || std::isnan(db) ||
      std::isspace(static_cast<unsigned char>((*value)[0]))) {
    return 24.0F;
  }
  return std::clamp(db, 0.0F, 100.0F);
}

}  // namespace brelk::voice_models
