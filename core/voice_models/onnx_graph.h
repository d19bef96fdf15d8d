#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

// The little of an ONNX file the program reads itself: the graph's inputs and outputs in order and the
// operators it uses.
namespace brelk::voice_models {

struct OnnxGraph {
  std::vector<std::string> inputs;  // without the initialisers some exporters also list as inputs
  std::vector<std::vector<std::int64_t>> input_shapes;  // per input; -1 for a named or unknown dimension
  std::vector<std::string> outputs;
  std::vector<std::string> operators;
};

std::expected<OnnxGraph, std::string> read_onnx_graph(std::span<const std::uint8_t> onnx);

}  // namespace brelk::voice_models
