/*
 * Ties the lifetime of one C-style RNNoise state to a C++ object, which frees it on destruction
 * and passes frames through it.
 */
#include "core/voice_models/rnnoise.h"

#include "core/voice_models/wasm/rnnoise_wasm.h"

namespace brelk::voice_models {

std::unique_ptr<Rnnoise> Rnnoise::create(RnnoiseWeights weights) {
  brelk_rnnoise* state = brelk_rnnoise_new(weights == RnnoiseWeights::small ? 0 : 1);
  if (state == nullptr) {
    return nullptr;
  }
  return std::make_unique<Rnnoise>(Key{}, state);
}

Rnnoise::~Rnnoise() {
  brelk_rnnoise_delete(state_);
}

float Rnnoise::process(std::span<const float, kFrame> in, std::span<float, kFrame> out) {
  // The wrapped call takes the output before the input.
  return brelk_rnnoise_process(state_, out.data(), in.data());
}

}  // namespace brelk::voice_models
