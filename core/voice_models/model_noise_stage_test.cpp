#include "core/voice_models/model_noise_stage.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/voice_models/dfn_loader.h"
#include "core/voice_models/voice_models.h"

namespace brelk::voice_models {
namespace {

using records::NoiseMode;

TEST(ModelNoiseStageTest, StatusStringsOfEachModeWithoutModels) {
  auto models = program_voice_models(DfnThresholds{});
  models->dfn_slot().load();
  auto stage = models->noise_stage(StageSettings{});
  audio_engine::Frame frame{};
  EXPECT_EQ(stage->status(NoiseMode::off), "off");
  EXPECT_EQ(stage->status(NoiseMode::classic), "webrtc");
  EXPECT_EQ(stage->status(NoiseMode::light), "webrtc");  // the worker has not been given the kind yet
  stage->process(frame, NoiseMode::balanced, frame, 0.5F, 0.0F);
  std::string balanced = stage->status(NoiseMode::balanced);
  EXPECT_TRUE(balanced == "loading" || balanced == "webrtc-failed") << balanced;
  // The worker thread finds no model: the generation fails and the frames pass unblended.
  for (int spin = 0; spin < 1000000 && stage->status(NoiseMode::balanced) != "webrtc-failed"; ++spin) {
    std::this_thread::yield();
  }
  EXPECT_EQ(stage->status(NoiseMode::balanced), "webrtc-failed");
  audio_engine::Frame loud{};
  loud.fill(1000);
  for (int n = 0; n < 20; ++n) {
    audio_engine::Frame f = loud;
    stage->process(f, NoiseMode::balanced, loud, 0.5F, 0.0F);
    EXPECT_EQ(f, loud);
  }
  stage->process(frame, NoiseMode::strong, frame, 0.5F, 0.0F);
  EXPECT_EQ(stage->status(NoiseMode::strong), "rnnoise-failed");
}

TEST(ModelNoiseStageTest, WorkerKindsOfTheModes) {
  EXPECT_EQ(worker_kind(NoiseMode::standard), kKindMumbleRnnoise);
  EXPECT_EQ(worker_kind(NoiseMode::light), kKindRnnoise);
  EXPECT_EQ(worker_kind(NoiseMode::balanced), kKindNsnet2);
  EXPECT_EQ(worker_kind(NoiseMode::ai), kKindDpdfnet2);
  for (NoiseMode m : {NoiseMode::off, NoiseMode::classic, NoiseMode::strong}) {
    EXPECT_EQ(worker_kind(m), kNoNetwork);
  }
}

}  // namespace
}  // namespace brelk::voice_models
