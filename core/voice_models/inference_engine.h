#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

// The ONNX inference engine as the models use it: a plan made once from a model file and shared, and run
// states of it, one per thread, each run with its inputs and outputs addressed by position.
namespace brelk::voice_models {

struct Tensor {
  std::vector<int> shape;
  std::vector<float> values;
};

class RunState {
 public:
  virtual ~RunState() = default;
  virtual std::expected<std::vector<Tensor>, std::string> run(std::span<const Tensor> inputs) = 0;
};

class Plan {
 public:
  virtual ~Plan() = default;
  virtual std::expected<std::unique_ptr<RunState>, std::string> new_run_state() const = 0;
};

// The shape each input is fixed to when the model is loaded.
struct InputShape {
  std::string name;
  std::vector<int> shape;
};

class InferenceEngine {
 public:
  virtual ~InferenceEngine() = default;
  // Refuses a model whose inputs are not the given ones in that order, or that keeps recurrent state
  // inside (every state must be an input and an output the program carries).
  virtual std::expected<std::shared_ptr<const Plan>, std::string> load(
      std::span<const std::uint8_t> onnx, const std::vector<InputShape>& inputs) = 0;
};

// OpenCV DNN. It cannot take a GRU's state as an input and computes some GRU forms wrongly, so models
// for it write their recurrent cells out as elementary operations with the state as an input.
std::shared_ptr<InferenceEngine> opencv_engine();

}  // namespace brelk::voice_models
