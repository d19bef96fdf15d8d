/*
 * Runs ONNX models on the CPU through OpenCV's dnn module, behind the engine, plan and run state
 * interfaces. Loading checks the graph's operators and input count, keeps a copy of the model's
 * bytes with its input and output names, and proves the plan with one trial run. A plan is
 * constant and can be shared; each run state made from it owns a net. Recurrent state has to
 * travel as ordinary inputs and outputs, which the caller carries from one run to the next.
 * OpenCV's exceptions are turned into error strings at the calls that can raise them.
 */
#include <algorithm>
#include <numeric>
#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include "core/voice_models/inference_engine.h"
#include "core/voice_models/onnx_graph.h"

namespace brelk::voice_models {
namespace {

// Operators whose state OpenCV keeps inside, or which it cannot run with the state as an input.
constexpr std::string_view kHiddenState[] = {"GRU", "LSTM", "RNN", "Scan", "Loop"};

// The names in the graph's order, shared by a plan and its run states. Tensors are matched to them
// by position alone.
struct Layout {
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
};

// Only a header over the tensor's own values: nothing is copied, so the tensor must outlive it and
// the result must not be written to, as the const_cast hides that the values are constant. An
// empty shape becomes one element.
cv::Mat as_mat(const Tensor& t) {
  std::vector<int> shape = t.shape.empty() ? std::vector<int>{1} : t.shape;
  return cv::Mat(static_cast<int>(shape.size()), shape.data(), CV_32F, const_cast<float*>(t.values.data()));
}

class OpenCvRunState final : public RunState {
 public:
  OpenCvRunState(cv::dnn::Net net, std::shared_ptr<const Layout> layout)
      : net_(std::move(net)), layout_(std::move(layout)) {}

  std::expected<std::vector<Tensor>, std::string> run(std::span<const Tensor> inputs) override {
    if (inputs.size() != layout_->inputs.size()) {
      return std::unexpected(std::string("wrong number of model inputs"));
    }
    try {
      for (std::size_t i = 0; i < inputs.size(); ++i) {
        // The product of the dimensions, 2 * 1 * 128 = 256 for example, has to match exactly,
        // because as_mat trusts the shape and OpenCV would read past the end of a shorter vector.
        std::size_t expected =
            std::accumulate(inputs[i].shape.begin(), inputs[i].shape.end(), std::size_t{1},
                            [](std::size_t a, int b) { return a * static_cast<std::size_t>(b); });
        if (expected != inputs[i].values.size()) {
          return std::unexpected("input " + layout_->inputs[i] + " does not fill its shape");
        }
        // The clone gives the net memory of its own, independent of the caller's tensor.
        net_.setInput(as_mat(inputs[i]).clone(), layout_->inputs[i]);
      }
      std::vector<cv::Mat> outs;
      // Asking by name in the layout's order makes result i belong to output i.
      net_.forward(outs, std::vector<cv::String>(layout_->outputs.begin(), layout_->outputs.end()));
      std::vector<Tensor> result;
      for (const cv::Mat& m : outs) {
        if (m.type() != CV_32F) {
          return std::unexpected(std::string("model output is not 32-bit floats"));
        }
        Tensor t;
        for (int d = 0; d < m.dims; ++d) {
          t.shape.push_back(m.size[d]);
        }
        // A matrix with gaps between its rows is packed first, so that the values can be copied as
        // one run.
        cv::Mat dense = m.isContinuous() ? m : m.clone();
        const auto* p = dense.ptr<float>();
        t.values.assign(p, p + dense.total());
        result.push_back(std::move(t));
      }
      return result;
    } catch (const cv::Exception& e) {
      return std::unexpected(std::string(e.what()));
    }
  }

 private:
  cv::dnn::Net net_;
  std::shared_ptr<const Layout> layout_;
};

class OpenCvPlan final : public Plan {
 public:
  OpenCvPlan(std::vector<std::uint8_t> onnx, std::shared_ptr<const Layout> layout)
      : onnx_(std::move(onnx)), layout_(std::move(layout)) {}

  std::expected<std::unique_ptr<RunState>, std::string> new_run_state() const override {
    try {
      // Parsed anew for each state, because copies of a cv::dnn::Net share one implementation and
      // two states would then overwrite each other's inputs. This is why the plan keeps the
      // model's bytes.
      cv::dnn::Net net = cv::dnn::readNetFromONNX(reinterpret_cast<const char*>(onnx_.data()), onnx_.size());
      net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
      net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
      return std::make_unique<OpenCvRunState>(std::move(net), layout_);
    } catch (const cv::Exception& e) {
      return std::unexpected(std::string(e.what()));
    }
  }

 private:
  std::vector<std::uint8_t> onnx_;
  std::shared_ptr<const Layout> layout_;
};

class OpenCvEngine final : public InferenceEngine {
 public:
  std::expected<std::shared_ptr<const Plan>, std::string> load(
      std::span<const std::uint8_t> onnx, const std::vector<InputShape>& inputs) override {
    auto graph = read_onnx_graph(onnx);
    if (!graph) {
      return std::unexpected(graph.error());
    }
    for (const std::string& op : graph->operators) {
      if (std::find(std::begin(kHiddenState), std::end(kHiddenState), op) != std::end(kHiddenState)) {
        return std::unexpected("the model keeps recurrent state inside (" + op + ")");
      }
    }
    // Only the count is compared. The names come from the graph, so the caller must list its
    // shapes in the graph's input order; a wrong shape can show up only in the trial run.
    if (graph->inputs.size() != inputs.size()) {
      return std::unexpected("the model has " + std::to_string(graph->inputs.size()) + " inputs, expected " +
                             std::to_string(inputs.size()));
    }
    auto layout = std::make_shared<Layout>(Layout{graph->inputs, graph->outputs});
    auto plan = std::make_shared<OpenCvPlan>(std::vector<std::uint8_t>(onnx.begin(), onnx.end()), layout);
    // One run on zeros, so that a model the engine cannot compute fails here rather than on a frame.
    auto state = plan->new_run_state();
    if (!state) {
      return std::unexpected(state.error());
    }
    std::vector<Tensor> zeros;
    for (const InputShape& input : inputs) {
      std::size_t n = std::accumulate(input.shape.begin(), input.shape.end(), std::size_t{1},
                                      [](std::size_t a, int b) { return a * static_cast<std::size_t>(b); });
      zeros.push_back(Tensor{input.shape, std::vector<float>(n, 0.0F)});
    }
    auto trial = (*state)->run(zeros);
    if (!trial) {
      return std::unexpected(trial.error());
    }
    return plan;
  }
};

}  // namespace

// The thread setting is process-wide and is applied again on each call; 0 makes OpenCV run its
// parallel loops on the calling thread.
std::shared_ptr<InferenceEngine> opencv_engine() {
  // The networks run one small frame at a time on the capture and denoise threads; OpenCV's worker pool
  // costs more in hand-offs than it gains (three times the CPU for DeepFilterNet's networks) and would
  // make those threads wait on others. The program uses OpenCV for nothing else.
  cv::setNumThreads(0);
  return std::make_shared<OpenCvEngine>();
}

}  // namespace brelk::voice_models
