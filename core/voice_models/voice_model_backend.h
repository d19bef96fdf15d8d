#pragma once

#include <complex>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/fft/fft.h"
#include "core/voice_models/denoise_worker.h"
#include "core/voice_models/inference_engine.h"
#include "core/voice_models/model_data.h"

// The speech-enhancement models of the balanced and ai modes: short-time analysis, the network per
// window with its recurrent state carried by the program, and overlap-add synthesis.
namespace brelk::voice_models {

// NSNet2: log power of 513 bins in, a gain per bin out, two GRU states of 600. DPDFNet2: 481 complex
// bins in and out, one flat state of 56,436 values that starts with the normalisation table.
class VoiceModelBackend final : public ModelRun {
 public:
  // `table` is DPDFNet2's 577 starting values (empty for NSNet2).
  static std::expected<std::unique_ptr<VoiceModelBackend>, std::string> build(
      std::uint8_t kind, std::shared_ptr<const Plan> plan, std::vector<float> table);

  VoiceModelBackend(std::uint8_t kind, std::shared_ptr<const Plan> plan, std::vector<float> table);
  std::expected<std::vector<Chunk>, std::string> step(std::span<const float, kFrame> samples) override;
  std::expected<void, std::string> reset() override;

 private:
  std::expected<void, std::string> run_window(std::vector<std::complex<float>>& bins);

  std::uint8_t kind_;
  std::shared_ptr<const Plan> plan_;
  std::vector<float> table_;
  std::unique_ptr<RunState> run_state_;
  Tensor state_a_;
  Tensor state_b_;
  std::vector<float> window_;
  std::deque<float> input_queue_;
  std::vector<float> ola_;
  std::vector<float> window_sum_;
  std::unique_ptr<fft::RealFft> fft_;
  std::uint64_t window_count_ = 0;
};

// DPDFNet2's table: a JSON array of 577 numbers (trailing whitespace allowed).
std::expected<std::vector<float>, std::string> parse_normalisation_table(std::string_view json);

// The models as carried in the program: each a gzip stream of an ONNX file, absent when not shipped.
struct EmbeddedVoiceModels {
  std::optional<Bytes> nsnet2_gz;
  std::optional<Bytes> dpdfnet2_gz;
  std::optional<std::string> dpdfnet2_table;
};

// The worker's model source: each model is loaded and optimised at most once per process, its plan shared
// by every worker; a model that fails to load keeps its error and is not loaded again.
std::shared_ptr<ModelSource> voice_model_source(std::shared_ptr<InferenceEngine> engine,
                                                EmbeddedVoiceModels models);

}  // namespace brelk::voice_models
