/*
 * Builds model sets from test files and checks what comes out of them. One test loads the
 * DeepFilterNet slot and inspects the model behind it; the other loads the slot, builds a noise
 * stage from the same set and feeds it frames until its status names the model. The load is called
 * directly, but the stage changes its status through another thread's work, so that test polls
 * against a deadline.
 */
#include "core/voice_models/voice_models.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <variant>

#include "core/voice_models/model_test_support.h"

namespace brelk::voice_models {
namespace {

using namespace std::chrono_literals;

TEST(VoiceModels, TheDeepFilterNetLoadUsesTheThresholdsGiven) {
  EmbeddedModels models;
  models.dfn_archive = test_models::bytes("dfn_pass.tar.gz");
  // Three different values, so thresholds passed on in the wrong order would fail the checks
  // below.
  VoiceModels voice(opencv_engine(), std::move(models), {.min_db = -10, .max_db_erb = 30, .max_db_df = 20});
  voice.dfn_slot().load();
  auto state = voice.dfn_slot().read();
  ASSERT_TRUE(std::holds_alternative<DfnModelSlot::Loaded>(state));
  const auto* model = dynamic_cast<const DfnPipelineModel*>(std::get<DfnModelSlot::Loaded>(state).get());
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->thresholds.min_db, -10);
  EXPECT_EQ(model->thresholds.max_db_erb, 30);
  EXPECT_EQ(model->thresholds.max_db_df, 20);
}

EmbeddedModels test_set() {
  EmbeddedModels models;
  models.voice = {test_models::gzip(test_models::bytes("nsnet2.onnx")),
                  test_models::gzip(test_models::bytes("dpdfnet2.onnx")), test_models::normalisation_table()};
  models.dfn_archive = test_models::bytes("dfn_pass.tar.gz");
  return models;
}

// Runs frames through the stage as the chain does until its status names `wanted` (the worker's thread
// answers in its own time); what it named last.
std::string run_until(ModelNoiseStage& stage, records::NoiseMode mode, const std::string& wanted) {
  audio_engine::Frame reference{};
  for (std::size_t i = 0; i < reference.size(); ++i) {
    // The subtraction wraps in std::size_t for remainders under 1000 and the cast brings the
    // negative value back: i = 0 gives -1000, i = 55 gives 35 - 1000 = -965.
    reference[i] = static_cast<std::int16_t>((i * 37) % 2000 - 1000);
  }
  auto deadline = std::chrono::steady_clock::now() + 30s;
  std::string seen;
  while (std::chrono::steady_clock::now() < deadline) {
    // A fresh copy each round, because the stage edits the frame in place and the reference must
    // stay unprocessed.
    audio_engine::Frame frame = reference;
    stage.suppress(frame, mode, {reference, 0.5F, 1.0F, false});
    stage.after_gate(frame, mode, {.reference = reference});
    stage.leaving(frame);
    seen = stage.status(mode);
    if (seen == wanted) {
      break;
    }
    std::this_thread::yield();
  }
  return seen;
}

// With the DeepFilterNet model loaded, the strong mode reports it from its next frame on.
TEST(VoiceModels, WithItsModelTheStrongModeReportsDeepFilterNet) {
  VoiceModels voice(opencv_engine(), test_set(), {});
  voice.dfn_slot().load();
  auto stage = voice.noise_stage(StageSettings{});
  EXPECT_EQ(stage->status(records::NoiseMode::strong), "off");
  EXPECT_EQ(run_until(*stage, records::NoiseMode::strong, "dfn"), "dfn");
}

}  // namespace
}  // namespace brelk::voice_models
