#pragma once

#include <cstddef>
#include <memory>
#include <span>

struct brelk_rnnoise;

// RNNoise 0.2: 480 samples at 48 kHz in the 16-bit range in, the denoised 480 out (delayed by one frame
// inside the network) and the frame's speech probability. One instance per thread at a time.
namespace brelk::voice_models {

inline constexpr std::size_t kFrame = 480;

// The small set is RNNoise's default network; the large set is the bigger one of the second package.
enum class RnnoiseWeights { small, large };

class Rnnoise {
  struct Key {};

 public:
  // Null when the module cannot allocate a state.
  static std::unique_ptr<Rnnoise> create(RnnoiseWeights weights);
  Rnnoise(Key, brelk_rnnoise* state) : state_(state) {}
  ~Rnnoise();
  Rnnoise(const Rnnoise&) = delete;
  Rnnoise& operator=(const Rnnoise&) = delete;

  float process(std::span<const float, kFrame> in, std::span<float, kFrame> out);

 private:
  brelk_rnnoise* state_;
};

}  // namespace brelk::voice_models
