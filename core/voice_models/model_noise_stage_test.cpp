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
  stage->suppress(frame, NoiseMode::balanced, {frame, 0.5F, 1.0F, true});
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
    stage->suppress(f, NoiseMode::balanced, {loud, 0.5F, 1.0F, true});
    EXPECT_EQ(f, loud);
  }
  stage->suppress(frame, NoiseMode::strong, {frame, 0.5F, 1.0F, true});
  EXPECT_EQ(stage->status(NoiseMode::strong), "rnnoise-failed");
}

// The standard mode's worker runs after the gate, with the gate's gains and the quiet mix; the other
// steps leave it alone, and the chain's output is kept for the worker's fades.
TEST(ModelNoiseStageTest, TheStandardWorkerRunsAfterTheGateWithItsGains) {
  auto models = program_voice_models(DfnThresholds{});
  auto stage = models->noise_stage(StageSettings{});
  audio_engine::Frame frame{};
  stage->suppress(frame, NoiseMode::standard, {frame, 0.5F, 1.0F, true});
  EXPECT_EQ(stage->worker().kind(), kNoNetwork);  // not before the gate
  stage->after_gate(frame, NoiseMode::standard,
                    {.reference = frame, .gate_before = 0.25F, .gate_after = 0.5F, .quiet_mix_on = true});
  EXPECT_EQ(stage->worker().kind(), kKindMumbleRnnoise);
  EXPECT_EQ(stage->worker().gate_before, 0.25F);
  EXPECT_EQ(stage->worker().gate_after, 0.5F);
  EXPECT_TRUE(stage->worker().quiet_mix_on);
  stage->after_gate(frame, NoiseMode::light, {.reference = frame, .gate_before = 0.75F});
  EXPECT_EQ(stage->worker().gate_before, 0.25F);  // other modes: nothing after the gate
  audio_engine::Frame out{};
  out.fill(1234);
  stage->leaving(out);
  EXPECT_EQ(stage->worker().last_output, out);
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
