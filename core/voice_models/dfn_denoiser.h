#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <span>

#include "core/voice_models/dfn_model.h"
#include "core/voice_models/rnnoise.h"

// The strong noise mode: DeepFilterNet on the capture thread, frame by frame, with RNNoise while the
// model is not loaded and after any failure; every path has the same three-frame latency.
namespace brelk::voice_models {

enum class DfnStatus : std::uint8_t {
  off = 0,
  loading = 1,
  dfn = 2,
  rnnoise = 3,
  rnnoise_slow = 4,
  rnnoise_failed = 5
};

const char* dfn_status_text(DfnStatus status);

struct DfnOptions {
  bool normalize = true;         // BRELK_DFN_NORMALIZE
  bool force_rnnoise = false;    // BRELK_DENOISE
  float hf_floor = 0.70794576F;  // BRELK_DFN_HF_FLOOR_DB as a linear gain, read when the denoiser is built
};

// Measures the time of one frame in microseconds; a monotonic clock in the program.
class FrameTimer {
 public:
  virtual ~FrameTimer() = default;
  virtual double now_us() const = 0;
};
std::shared_ptr<FrameTimer> steady_frame_timer();

class DfnDenoiser {
 public:
  DfnDenoiser(std::shared_ptr<DfnModelSlot> slot, std::shared_ptr<FrameTimer> timer, DfnOptions options);

  enum class Mode { strong = 1, leave = 2 };
  void denoise_frame(std::span<float, kFrame> frame, Mode mode);

  bool high_snr = false;  // written by the chain before each call
  float level() const { return level_; }
  DfnStatus status() const { return status_; }
  float mean_us() const { return mean_us_; }

 private:
  void reset();
  bool run_dfn(std::span<float, kFrame> frame);
  void run_rnnoise(std::span<float, kFrame> frame);

  std::shared_ptr<DfnModelSlot> slot_;
  std::shared_ptr<FrameTimer> timer_;
  DfnOptions options_;
  std::deque<float> output_fifo_;
  std::deque<std::array<float, kFrame>> dry_line_;
  std::deque<float> gain_fifo_;
  std::unique_ptr<DfnInstance> instance_;
  std::unique_ptr<Rnnoise> rnnoise_;
  std::uint64_t frames_ = 0;
  std::uint64_t fade_pending_ = 0;
  float norm_gain_ = 1.0F;
  float wet_mix_ = 1.0F;
  float mean_us_ = 0;
  float level_ = 0;
  bool dfn_disabled_ = false;
  bool rnnoise_forced_ = false;
  bool active_ = false;
  DfnStatus status_ = DfnStatus::off;
};

}  // namespace brelk::voice_models
