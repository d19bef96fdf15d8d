/*
 * Checks the OpenCV engine's numbers against stored reference outputs, and its refusal of models
 * it must not accept. The parameterised test loads each model with fixed input shapes, cuts one
 * flat file of floats into the input tensors, and compares all outputs, joined in order, with a
 * second flat file.
 */
#include "core/voice_models/inference_engine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <numeric>

#include "core/voice_models/model_test_support.h"

namespace brelk::voice_models {
namespace {

struct ModelCase {
  const char* name;
  std::vector<InputShape> inputs;
};

// Starting from a size_t 1 keeps the product in size_t; {2, 1, 128} gives 256, and an empty shape
// counts as one value.
std::size_t count(const std::vector<int>& shape) {
  return std::accumulate(shape.begin(), shape.end(), std::size_t{1},
                         [](std::size_t a, int b) { return a * b; });
}

class EngineReferenceTest : public ::testing::TestWithParam<ModelCase> {};

// The engine's outputs against the numpy reference, twice on one run state (nothing carries over).
TEST_P(EngineReferenceTest, MatchesTheReference) {
  const ModelCase& c = GetParam();
  auto plan = opencv_engine()->load(test_models::bytes(std::string(c.name) + ".onnx"), c.inputs);
  ASSERT_TRUE(plan.has_value()) << plan.error();
  auto state = (*plan)->new_run_state();
  ASSERT_TRUE(state.has_value()) << state.error();
  std::vector<float> in = test_models::floats(std::string(c.name) + ".in.bin");
  std::vector<float> expected = test_models::floats(std::string(c.name) + ".out.bin");
  std::vector<Tensor> inputs;
  std::size_t at = 0;
  // The input file holds the tensors back to back in the order of c.inputs. For vad the first
  // takes floats 0 to 575 and the state the next 256, so the file must hold exactly 832; the check
  // after the loop catches a shape that does not match the file.
  for (const InputShape& shape : c.inputs) {
    std::size_t n = count(shape.shape);
    inputs.push_back(Tensor{shape.shape, std::vector<float>(in.begin() + at, in.begin() + at + n)});
    at += n;
  }
  ASSERT_EQ(at, in.size());
  for (int round = 0; round < 2; ++round) {
    auto outputs = (*state)->run(inputs);
    ASSERT_TRUE(outputs.has_value()) << outputs.error();
    std::vector<float> got;
    for (const Tensor& t : *outputs) {
      got.insert(got.end(), t.values.begin(), t.values.end());
    }
    ASSERT_EQ(got.size(), expected.size());
    double worst = 0;
    // The largest single difference counts, not the mean, so one wrong value among many fails the
    // case.
    for (std::size_t i = 0; i < got.size(); ++i) {
      worst = std::max(worst, static_cast<double>(std::abs(got[i] - expected[i])));
    }
    EXPECT_LT(worst, 1e-4) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Models, EngineReferenceTest,
    ::testing::Values(ModelCase{"vad", {{"input", {1, 576}}, {"state", {2, 1, 128}}}},
                      ModelCase{"nsnet2", {{"input", {1, 1, 513}}, {"h0", {1, 1, 600}}, {"h1", {1, 1, 600}}}},
                      ModelCase{"dpdfnet2", {{"spec", {1, 1, 481, 2}}, {"state_in", {56436}}}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// Listing h0 and h1 as inputs does not help a model that contains a GRU layer; the error has to
// name the GRU so that the cause can be told from a mismatch of inputs.
TEST(InferenceEngineTest, RefusesAModelThatKeepsItsStateInside) {
  auto plan = opencv_engine()->load(test_models::bytes("gru_layer.onnx"),
                                    {{"input", {1, 1, 4}}, {"h0", {1, 1, 8}}, {"h1", {1, 1, 8}}});
  ASSERT_FALSE(plan.has_value());
  EXPECT_NE(plan.error().find("GRU"), std::string::npos);
}

TEST(InferenceEngineTest, RefusesWhatIsNoModel) {
  std::vector<std::uint8_t> junk{0xFF, 0xFF, 0xFF, 0x01};
  EXPECT_FALSE(opencv_engine()->load(junk, {{"input", {1, 576}}}).has_value());
  // A valid model, but its state input is left out of the list.
  EXPECT_FALSE(opencv_engine()->load(test_models::bytes("vad.onnx"), {{"input", {1, 576}}}).has_value());
}

}  // namespace
}  // namespace brelk::voice_models
