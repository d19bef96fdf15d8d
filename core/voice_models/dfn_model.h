#pragma once

#include <expected>
#include <memory>
#include <span>
#include <string>

#include "core/voice_models/model_slot.h"
#include "core/voice_models/rnnoise.h"

// DeepFilterNet 3 as the strong mode sees it: a model loaded once and shared, and independent streaming
// instances of it, each used by one thread. An instance's output lags its input by three frames.
namespace brelk::voice_models {

struct DfnFrameResult {
  float lsnr_db = 0;  // the frame's local SNR estimate
};

class DfnInstance {
 public:
  virtual ~DfnInstance() = default;
  virtual std::expected<DfnFrameResult, std::string> process(std::span<const float, kFrame> in,
                                                             std::span<float, kFrame> out) = 0;
  // 100 or more: no limit; below 0.01: the signal passes unprocessed.
  virtual void set_atten_limit(float db) = 0;
  // Keeps this share of the unprocessed spectrum above 2.5 kHz (0: none).
  virtual void set_hf_floor(float floor) = 0;
};

class DfnModel {
 public:
  virtual ~DfnModel() = default;
  virtual std::expected<std::unique_ptr<DfnInstance>, std::string> instance() const = 0;
};

using DfnModelSlot = ModelSlot<DfnModel>;

// BRELK_DFN_LIMIT in dB clamped to 0..100, or 24; read every time.
float dfn_atten_limit();

}  // namespace brelk::voice_models
