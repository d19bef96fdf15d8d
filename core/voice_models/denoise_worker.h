#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/voice_models/denoise_messages.h"
#include "core/voice_models/rnnoise.h"

// The `brelk-denoise` thread's side: back ends per kind, created on first use and reset whenever a run
// of consecutive frames breaks; input normalisation; CPU timing; one end marker per request.
namespace brelk::voice_models {

// Processed audio at a position relative to the back end's run.
struct Chunk {
  std::int64_t position = 0;
  std::vector<float> samples;
};

// One speech-enhancement model's streaming run (the model step over STFT frames).
class ModelRun {
 public:
  virtual ~ModelRun() = default;
  virtual std::expected<std::vector<Chunk>, std::string> step(std::span<const float, kFrame> samples) = 0;
  // Back to the start of a run: recurrent state, queues and accumulators.
  virtual std::expected<void, std::string> reset() = 0;
};

// Makes the model run of a model kind (nsnet2, dpdfnet2), or the reason it cannot.
class ModelSource {
 public:
  virtual ~ModelSource() = default;
  virtual std::expected<std::unique_ptr<ModelRun>, std::string> create(std::uint8_t kind) = 0;
};

// The worker thread's state between requests. `handle` answers one request; the thread body calls it
// for every request it receives.
class DenoiseWorkerLoop {
 public:
  DenoiseWorkerLoop(DenoiseLink& link, ModelSource& models);
  void handle(const DenoiseRequest& request);

 private:
  struct Backend {
    std::unique_ptr<Rnnoise> rnnoise;
    std::unique_ptr<ModelRun> model;
    float probability = 0;
    std::uint64_t base_index = 0;
    std::array<float, 128> gains{};
    float peak_max = 0;
    float rms_max = 0;
    std::uint8_t kind = 0;
  };

  bool stale(const DenoiseRequest& request) const;
  bool reset(Backend& backend, const DenoiseRequest& request);
  std::expected<std::vector<DenoiseResult>, std::string> process(Backend& backend,
                                                                 const DenoiseRequest& request);
  void end(const DenoiseRequest& request);

  DenoiseLink& link_;
  ModelSource& models_;
  std::array<std::optional<Backend>, 4> backends_;
  bool has_previous_ = false;
  std::uint64_t previous_generation_ = 0;
  std::uint64_t previous_index_ = 0;
  bool previous_ok_ = false;
  std::optional<std::uint64_t> in_generation_;
  std::uint64_t timed_ = 0;
  double mean_ = 0;
};

// Runs requests until the request channel closes. Sets flush-to-zero for the thread unless told not to.
void run_denoise_worker(DenoiseLink& link, ModelSource& models, bool flush_to_zero);

}  // namespace brelk::voice_models
