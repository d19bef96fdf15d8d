#pragma once

#include <memory>

#include "core/voice_models/denoise_worker.h"
#include "core/voice_models/voice_worker.h"

namespace brelk::voice_models {

struct DenoiseWorkerOptions {
  bool flush_to_zero = true;  // false only when BRELK_DENOISE_FTZ is "off"
  VoiceWorkerTuning tuning;
};

// A fresh voice worker with its own `brelk-denoise` thread (none when the thread cannot be started;
// the worker then marks its generations failed). The thread ends when the worker is dropped.
std::unique_ptr<VoiceWorker> start_denoise_worker(std::shared_ptr<ModelSource> models,
                                                  DenoiseWorkerOptions options);

}  // namespace brelk::voice_models
