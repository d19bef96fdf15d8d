/*
 * Runs the two speech-enhancement networks as streaming filters and loads their plans from
 * embedded data. Each call of step queues one frame; whenever 960 samples are waiting, they are
 * windowed, transformed, passed through the network and overlap-added, and one hop of finished
 * output leaves as a chunk with its position in the run. The recurrent state travels from window
 * to window as ordinary tensors, so windows must be run in order and reset starts a new run. The
 * model source below caches one load result per kind under a mutex, and each run built from it
 * shares the plan but has its own state.
 */
#include "core/voice_models/voice_model_backend.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <nlohmann/json.hpp>
#include <numbers>

#include "core/voice_models/onnx_graph.h"

namespace brelk::voice_models {
namespace {

constexpr std::size_t kWindow = 960;
constexpr std::size_t kStateValues = 56436;
// The table fills only the first 577 of the state's 56,436 values; the rest start at zero.
constexpr std::size_t kTableValues = 577;

struct Framing {
  std::size_t transform;
  std::size_t hop;
};

// A transform of N samples gives N / 2 + 1 bins: 1024 gives NSNet2's 513 and 960 gives DPDFNet2's
// 481. The transform length must therefore agree with the shapes in inputs_of.
Framing framing(std::uint8_t kind) {
  return kind == kKindNsnet2 ? Framing{1024, 512} : Framing{960, 480};
}

// The window is applied twice, before the forward transform and after the inverse one, so its
// square is what overlaps in the output.
std::vector<float> window_of(std::uint8_t kind) {
  std::vector<float> w(kWindow);
  for (std::size_t n = 0; n < kWindow; ++n) {
    if (kind == kKindNsnet2) {
      w[n] = static_cast<float>(std::sin(std::numbers::pi * static_cast<double>(n) / 960.0));
    } else {
      // With a hop of half the window, the squares at n and n + 480 add up to 1: s * s becomes 1 -
      // s * s half a window later, turning the outer sine into a cosine. DPDFNet2's output thus
      // needs no division by the window sum.
      double s = std::sin(std::numbers::pi * (static_cast<double>(n) + 0.5) / 960.0);
      w[n] = static_cast<float>(std::sin(std::numbers::pi / 2 * s * s));
    }
  }
  return w;
}

// The order here is the order in which run_window passes its tensors, and the names and shapes
// must match the model's inputs.
std::vector<InputShape> inputs_of(std::uint8_t kind) {
  if (kind == kKindNsnet2) {
    return {{"input", {1, 1, 513}}, {"h0", {1, 1, 600}}, {"h1", {1, 1, 600}}};
  }
  return {{"spec", {1, 1, 481, 2}}, {"state_in", {static_cast<int>(kStateValues)}}};
}

}  // namespace

std::expected<std::vector<float>, std::string> parse_normalisation_table(std::string_view json) {
  // With exceptions turned off, a syntax error or trailing text gives a discarded value, which is
  // reported like a wrong type or length.
  nlohmann::json parsed = nlohmann::json::parse(json, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_array() || parsed.size() != kTableValues) {
    return std::unexpected(std::string("malformed normalisation table"));
  }
  std::vector<float> values;
  for (const auto& v : parsed) {
    if (!v.is_number()) {
      return std::unexpected(std::string("malformed normalisation table"));
    }
    values.push_back(v.get<float>());
  }
  return values;
}

// The run state, window and transform don't exist until reset has succeeded, so step must not be
// called on an object that was only constructed; build does both.
VoiceModelBackend::VoiceModelBackend(std::uint8_t kind, std::shared_ptr<const Plan> plan,
                                     std::vector<float> table)
    : kind_(kind), plan_(std::move(plan)), table_(std::move(table)) {}

std::expected<std::unique_ptr<VoiceModelBackend>, std::string> VoiceModelBackend::build(
    std::uint8_t kind, std::shared_ptr<const Plan> plan, std::vector<float> table) {
  auto backend = std::make_unique<VoiceModelBackend>(kind, std::move(plan), std::move(table));
  if (auto ok = backend->reset(); !ok) {
    return std::unexpected(ok.error());
  }
  return backend;
}

std::expected<void, std::string> VoiceModelBackend::reset() {
  // The new run state is made first, so a failure here returns before any member has changed.
  auto state = plan_->new_run_state();
  if (!state) {
    return std::unexpected(state.error());
  }
  run_state_ = std::move(*state);
  if (kind_ == kKindNsnet2) {
    state_a_ = Tensor{{1, 1, 600}, std::vector<float>(600, 0.0F)};
    state_b_ = Tensor{{1, 1, 600}, std::vector<float>(600, 0.0F)};
  } else {
    state_a_ = Tensor{{static_cast<int>(kStateValues)}, std::vector<float>(kStateValues, 0.0F)};
    std::copy(table_.begin(), table_.end(), state_a_.values.begin());
  }
  window_ = window_of(kind_);
  Framing f = framing(kind_);
  if (!fft_ || fft_->size() != f.transform) {
    fft_ = std::make_unique<fft::RealFft>(f.transform);
  }
  // DPDFNet2 starts with half a window of silence, so its first 480-sample frame already completes
  // a window. NSNet2 starts empty and needs two frames.
  input_queue_.assign(kind_ == kKindNsnet2 ? 0 : 480, 0.0F);
  ola_.assign(kWindow, 0.0F);
  window_sum_.assign(kWindow, 0.0F);
  window_count_ = 0;
  return {};
}

// Replaces the bins in place with the enhanced spectrum. The stored state is copied into the
// inputs and replaced only after the outputs have passed their size checks, so a failed window
// leaves the state as it was.
std::expected<void, std::string> VoiceModelBackend::run_window(std::vector<std::complex<float>>& bins) {
  std::vector<Tensor> inputs;
  if (kind_ == kKindNsnet2) {
    Tensor features{{1, 1, 513}, std::vector<float>(513)};
    for (std::size_t k = 0; k < 513; ++k) {
      // std::norm is the squared magnitude, so this is log power. The floor keeps a silent bin
      // finite: a power of 0 becomes -12 instead of minus infinity.
      features.values[k] = std::log10(std::max(std::norm(bins[k]), 1e-12F));
    }
    inputs = {std::move(features), state_a_, state_b_};
  } else {
    Tensor spec{{1, 1, 481, 2}, std::vector<float>(962)};
    for (std::size_t k = 0; k < 481; ++k) {
      spec.values[2 * k] = bins[k].real();
      spec.values[2 * k + 1] = bins[k].imag();
    }
    inputs = {std::move(spec), state_a_};
  }
  auto outputs = run_state_->run(inputs);
  if (!outputs) {
    return std::unexpected(outputs.error());
  }
  std::vector<Tensor>& out = *outputs;
  if (kind_ == kKindNsnet2) {
    if (out.size() < 3 || out[1].values.size() != 600 || out[2].values.size() != 600) {
      return std::unexpected(std::string("unexpected model outputs"));
    }
    state_a_.values = std::move(out[1].values);
    state_b_.values = std::move(out[2].values);
    // NSNet2 returns real gains, which change a bin's magnitude and keep its phase. Bins beyond
    // the returned gains stay unchanged.
    std::size_t n = std::min<std::size_t>(513, out[0].values.size());
    for (std::size_t k = 0; k < n; ++k) {
      bins[k] *= out[0].values[k];
    }
  } else {
    if (out.size() < 2 || out[1].values.size() != kStateValues) {
      return std::unexpected(std::string("unexpected model outputs"));
    }
    state_a_.values = std::move(out[1].values);
    std::size_t n = std::min<std::size_t>(481, out[0].values.size() / 2);
    for (std::size_t k = 0; k < n; ++k) {
      // DPDFNet2 returns the spectrum itself as real and imaginary pairs, so the bin is
      // overwritten, not scaled.
      bins[k] = {out[0].values[2 * k], out[0].values[2 * k + 1]};
    }
  }
  return {};
}

// Frames of 480 samples and NSNet2's hop of 512 don't line up: the queue holds 480 after the first
// frame, reaches 960 with the second and keeps 448 after that window. The third frame brings only
// 928, so an empty result is normal and not an error.
std::expected<std::vector<Chunk>, std::string> VoiceModelBackend::step(
    std::span<const float, kFrame> samples) {
  input_queue_.insert(input_queue_.end(), samples.begin(), samples.end());
  Framing f = framing(kind_);
  std::vector<Chunk> chunks;
  std::vector<float> frame(f.transform, 0.0F);
  std::vector<std::complex<float>> bins(f.transform / 2 + 1);
  std::vector<float> time(f.transform);
  while (input_queue_.size() >= kWindow) {
    // For NSNet2 the last 64 of the 1024 values stay zero, padding the 960-sample window to the
    // transform length.
    std::fill(frame.begin(), frame.end(), 0.0F);
    for (std::size_t n = 0; n < kWindow; ++n) {
      frame[n] = input_queue_[n] * window_[n];
    }
    fft_->forward(frame, bins);
    if (auto ok = run_window(bins); !ok) {
      return std::unexpected(ok.error());
    }
    fft_->inverse(bins, time);
    // Dividing by the transform length undoes the gain of a forward and inverse pair without
    // scaling.
    auto scale = static_cast<float>(f.transform);
    for (std::size_t n = 0; n < kWindow; ++n) {
      ola_[n] += time[n] / scale * window_[n];
      window_sum_[n] += window_[n] * window_[n];
    }
    Chunk chunk;
    chunk.samples.resize(f.hop);
    for (std::size_t n = 0; n < f.hop; ++n) {
      // NSNet2's windows overlap by only 448 samples, so the squared windows don't add up to a
      // constant and the sum is divided out. The floor prevents 0 / 0 at the run's first sample,
      // where the window is zero.
      chunk.samples[n] = kind_ == kKindNsnet2 ? ola_[n] / std::max(window_sum_[n], 1e-12F) : ola_[n];
    }
    if (kind_ == kKindNsnet2) {
      chunk.position = static_cast<std::int64_t>(window_count_ * 512);
      chunks.push_back(std::move(chunk));
    } else if (window_count_ > 0) {
      // The first window's chunk is dropped because half of its input was the initial silence.
      // Window 1 gets position -1920 and window 5 gets 0; negative positions lie before the start
      // of the run.
      chunk.position = static_cast<std::int64_t>(window_count_ * 480) - 2400;
      chunks.push_back(std::move(chunk));
    }
    window_count_ += 1;
    input_queue_.erase(input_queue_.begin(), input_queue_.begin() + static_cast<std::ptrdiff_t>(f.hop));
    // Both sums move down by one hop and their tails are cleared, so the next window adds to what
    // this one left: 448 samples for NSNet2, 480 for DPDFNet2.
    std::copy(ola_.begin() + static_cast<std::ptrdiff_t>(f.hop), ola_.end(), ola_.begin());
    std::fill(ola_.end() - static_cast<std::ptrdiff_t>(f.hop), ola_.end(), 0.0F);
    std::copy(window_sum_.begin() + static_cast<std::ptrdiff_t>(f.hop), window_sum_.end(),
              window_sum_.begin());
    std::fill(window_sum_.end() - static_cast<std::ptrdiff_t>(f.hop), window_sum_.end(), 0.0F);
  }
  return chunks;
}

namespace {

// One load per model per process; the outcome (plan or error) is kept.
class EmbeddedModelSource final : public ModelSource {
 public:
  EmbeddedModelSource(std::shared_ptr<InferenceEngine> engine, EmbeddedVoiceModels models)
      : engine_(std::move(engine)), models_(std::move(models)) {}

  // The plan is obtained before the table is parsed, so a model that cannot load reports its own
  // error even if the table is bad too.
  std::expected<std::unique_ptr<ModelRun>, std::string> create(std::uint8_t kind) override {
    if (kind != kKindNsnet2 && kind != kKindDpdfnet2) {
      return std::unexpected(std::string("not a voice model kind"));
    }
    std::expected<std::shared_ptr<const Plan>, std::string> plan = loaded(kind);
    if (!plan) {
      return std::unexpected(plan.error());
    }
    std::vector<float> table;
    if (kind == kKindDpdfnet2) {
      if (!models_.dpdfnet2_table) {
        return std::unexpected(std::string("no normalisation table is embedded"));
      }
      auto parsed = parse_normalisation_table(*models_.dpdfnet2_table);
      if (!parsed) {
        return std::unexpected(parsed.error());
      }
      table = std::move(*parsed);
    }
    auto backend = VoiceModelBackend::build(kind, *plan, std::move(table));
    if (!backend) {
      return std::unexpected(backend.error());
    }
    return std::unique_ptr<ModelRun>(std::move(*backend));
  }

 private:
  std::expected<std::shared_ptr<const Plan>, std::string> loaded(std::uint8_t kind) {
    // The lock is held during the load itself, so a second caller waits for the first result
    // instead of loading the model again.
    std::lock_guard lock(mutex_);
    auto& slot = kind == kKindNsnet2 ? nsnet2_ : dpdfnet2_;
    if (!slot) {
      slot = load(kind);
    }
    return *slot;
  }

  std::expected<std::shared_ptr<const Plan>, std::string> load(std::uint8_t kind) {
    const std::optional<Bytes>& gz = kind == kKindNsnet2 ? models_.nsnet2_gz : models_.dpdfnet2_gz;
    if (!gz) {
      return std::unexpected(
          std::string(kind == kKindNsnet2 ? "no nsnet2 model is embedded" : "no dpdfnet2 model is embedded"));
    }
    auto onnx = gunzip(*gz);
    if (!onnx) {
      return std::unexpected(onnx.error());
    }
    auto graph = read_onnx_graph(*onnx);
    if (!graph) {
      return std::unexpected(graph.error());
    }
    // The engine runs recurrent layers only written out, with their state as inputs and outputs.
    std::size_t expected_inputs = kind == kKindNsnet2 ? 3 : 2;
    if (graph->inputs.size() != expected_inputs || graph->outputs.size() != expected_inputs ||
        std::any_of(graph->operators.begin(), graph->operators.end(),
                    [](const std::string& op) { return op == "GRU" || op == "LSTM" || op == "RNN"; })) {
      return std::unexpected(std::string("expected explicit GRU scans in voice model"));
    }
    return engine_->load(*onnx, inputs_of(kind));
  }

  std::shared_ptr<InferenceEngine> engine_;
  EmbeddedVoiceModels models_;
  std::mutex mutex_;
  // Empty means not tried yet; afterwards it holds either the plan or the error, and both are
  // final.
  std::optional<std::expected<std::shared_ptr<const Plan>, std::string>> nsnet2_;
  std::optional<std::expected<std::shared_ptr<const Plan>, std::string>> dpdfnet2_;
};

}  // namespace

// Nothing is unpacked here; the first create for a kind pays for its load.
std::shared_ptr<ModelSource> voice_model_source(std::shared_ptr<InferenceEngine> engine,
                                                EmbeddedVoiceModels models) {
  return std::make_shared<EmbeddedModelSource>(std::move(engine), std::move(models));
}

}  // namespace brelk::voice_models
