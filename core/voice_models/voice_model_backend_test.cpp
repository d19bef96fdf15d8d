/*
 * Runs both enhancement models through the real engine and checks when chunks arrive, which
 * positions they carry and how unusable models are refused. One test joins the voice worker, the
 * request link and the denoise loop on a single thread, so its timing doesn't depend on
 * scheduling. The expected positions follow from the window and hop sizes in the backend, and a
 * change there must be carried over here.
 */
#include "core/voice_models/voice_model_backend.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "core/voice_models/model_test_support.h"
#include "core/voice_models/voice_worker.h"

namespace brelk::voice_models {
namespace {

// Each call gives a source with an empty cache, so no test sees another's loaded models.
std::shared_ptr<ModelSource> source() {
  return voice_model_source(opencv_engine(),
                            EmbeddedVoiceModels{test_models::gzip(test_models::bytes("nsnet2.onnx")),
                                                test_models::gzip(test_models::bytes("dpdfnet2.onnx")),
                                                test_models::normalisation_table()});
}

// Feeds a quiet continuous sine and returns, for each request, the positions of the chunks it
// delivered; an empty entry means that no window gave output. The sine restarts at phase zero on
// each call.
std::vector<std::vector<std::int64_t>> positions_of(ModelRun& run, int requests) {
  std::vector<std::vector<std::int64_t>> out;
  std::array<float, kFrame> samples{};
  for (int r = 0; r < requests; ++r) {
    for (std::size_t i = 0; i < kFrame; ++i) {
      samples[i] = 0.01F * std::sin(0.01F * static_cast<float>(r * 480 + static_cast<int>(i)));
    }
    auto chunks = run.step(samples);
    EXPECT_TRUE(chunks.has_value()) << (chunks ? "" : chunks.error());
    std::vector<std::int64_t> positions;
    for (const Chunk& c : chunks.value_or(std::vector<Chunk>{})) {
      positions.push_back(c.position);
      for (float s : c.samples) {
        EXPECT_TRUE(std::isfinite(s));
      }
    }
    out.push_back(positions);
  }
  return out;
}

TEST(VoiceModelBackendTest, DpdfnetDeliversRunPositionZeroOnTheSixthRequest) {
  auto run = source()->create(kKindDpdfnet2);
  ASSERT_TRUE(run.has_value()) << run.error();
  auto positions = positions_of(**run, 7);
  EXPECT_TRUE(positions[0].empty());  // the first window's chunk is discarded
  for (int r = 1; r < 5; ++r) {
    ASSERT_EQ(positions[r].size(), 1U);
    EXPECT_LT(positions[r][0], 0);
  }
  // Each request completes one window here, so the sixth is window 5: 5 * 480 - 2400 = 0.
  EXPECT_EQ(positions[5], std::vector<std::int64_t>{0});
  EXPECT_EQ(positions[6], std::vector<std::int64_t>{480});
}

TEST(VoiceModelBackendTest, NsnetDeliversFiveHundredTwelveSampleChunks) {
  auto run = source()->create(kKindNsnet2);
  ASSERT_TRUE(run.has_value()) << run.error();
  auto positions = positions_of(**run, 20);
  EXPECT_TRUE(positions[0].empty());
  // The second request brings the queue to 960 samples and completes window 0; the fourth
  // completes window 1 at position 512.
  EXPECT_EQ(positions[1], std::vector<std::int64_t>{0});
  EXPECT_TRUE(positions[2].empty());
  EXPECT_EQ(positions[3], std::vector<std::int64_t>{512});
  // Each request adds 480 samples and each window removes 512, so the remainder shrinks by 32 per
  // request: 896 after the fourth, 448 after the eighteenth. The nineteenth reaches only 928 and
  // delivers nothing.
  EXPECT_TRUE(positions[18].empty());  // request 19
  // A reset starts the run again.
  ASSERT_TRUE((*run)->reset().has_value());
  EXPECT_TRUE(positions_of(**run, 1)[0].empty());
}

TEST(VoiceModelBackendTest, ModelsThatCannotServeAreRefusedWithTheirReason) {
  struct Case {
    const char* name;
    EmbeddedVoiceModels models;
    std::uint8_t kind;
    std::string error;
  };
  auto gru = test_models::gzip(test_models::bytes("gru_layer.onnx"));
  std::vector<Case> cases;
  cases.push_back({"missing", {}, kKindNsnet2, "no nsnet2 model is embedded"});
  // This model unzips and parses, but a recurrent layer that hides its state cannot have it
  // carried from window to window by the backend.
  cases.push_back({"hidden state",
                   {gru, std::nullopt, std::nullopt},
                   kKindNsnet2,
                   "expected explicit GRU scans in voice model"});
  cases.push_back(
      {"not gzip", {std::vector<std::uint8_t>{1, 2, 3}, std::nullopt, std::nullopt}, kKindNsnet2, "gzip"});
  // The model itself is valid, so the plan loads and only the table stops the run.
  cases.push_back(
      {"bad table",
       {std::nullopt, test_models::gzip(test_models::bytes("dpdfnet2.onnx")), std::string("[1, 2] x")},
       kKindDpdfnet2,
       "malformed normalisation table"});
  for (Case& c : cases) {
    auto s = voice_model_source(opencv_engine(), c.models);
    // The second attempt must give the same reason, whether the error comes from the kept load
    // result or from parsing the table again.
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto run = s->create(c.kind);
      ASSERT_FALSE(run.has_value()) << c.name;
      EXPECT_NE(run.error().find(c.error), std::string::npos) << c.name << ": " << run.error();
    }
  }
}

// Reports a thread that is still running although none exists; the test does the thread's work by
// calling the loop itself.
class NoThread final : public DenoiseThread {
 public:
  bool ended() const override { return false; }
};

// The balanced mode end to end: the voice worker, the thread's loop (run by hand) and the model.
TEST(VoiceModelBackendTest, TheBalancedModeBlendsTheModelsOutputWithoutLateFrames) {
  auto link = std::make_shared<DenoiseLink>();
  auto models = source();
  DenoiseWorkerLoop loop(*link, *models);
  VoiceWorker worker(link, std::make_unique<NoThread>(), VoiceWorkerTuning{});
  int changed = 0;
  for (int n = 0; n < 40; ++n) {
    audio_engine::Frame reference{};
    for (std::size_t i = 0; i < kFrame; ++i) {
      reference[i] = static_cast<std::int16_t>(
          3000 * std::sin(0.02 * static_cast<double>(n * 480 + static_cast<int>(i))));
    }
    audio_engine::Frame frame = reference;
    worker.process_voice_frame(reference, kKindNsnet2, 1.0F, 1.0F, frame);
    changed += frame != reference ? 1 : 0;
    // Emptying the queue after each frame means the model's output is ready before the worker
    // handles the next one, which is why no frame may be late.
    while (auto request = link->requests.try_receive()) {
      loop.handle(*request);
    }
  }
  EXPECT_EQ(link->shared.produced.load(), worker.generation());
  EXPECT_NE(link->shared.failed.load(), worker.generation());
  EXPECT_EQ(worker.late_frames(), 0U);
  // Half of the 40 frames is a loose bound that leaves room for the start, when no model output is
  // available yet.
  EXPECT_GT(changed, 20);
  EXPECT_GT(link->shared.mean_us.load(), 0U);
}

TEST(VoiceModelBackendTest, TheTableIsAnArrayOf577Numbers) {
  EXPECT_TRUE(parse_normalisation_table(test_models::normalisation_table()).has_value());
  EXPECT_FALSE(parse_normalisation_table("[1, 2, 3]").has_value());
  // A complete array followed by an extra bracket must fail as a whole, not be accepted up to its
  // end.
  EXPECT_FALSE(parse_normalisation_table(test_models::normalisation_table() + "]").has_value());
}

}  // namespace
}  // namespace brelk::voice_models
