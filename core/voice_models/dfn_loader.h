#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "core/voice_models/dfn_pipeline.h"
#include "core/voice_models/inference_engine.h"
#include "core/voice_models/model_data.h"

// Loading DeepFilterNet 3 from its archive (tar.gz: enc.onnx, erb_dec.onnx, df_dec.onnx, config.ini),
// once per process on `brelk-dfn-load`.
namespace brelk::voice_models {

std::expected<std::shared_ptr<const DfnModel>, std::string> load_dfn_model(
    InferenceEngine& engine, std::span<const std::uint8_t> archive, DfnThresholds thresholds);

// The slot whose background load reads `archive` (none embedded: the load fails). Logs the outcome.
std::shared_ptr<DfnModelSlot> dfn_model_slot(std::shared_ptr<InferenceEngine> engine,
                                             std::optional<Bytes> archive, DfnThresholds thresholds = {});

}  // namespace brelk::voice_models
