/*
 * Tests the voice worker, its presence stage and the denoise loop, mostly without a real thread.
 * Rig joins a worker and a loop through one link, and a test decides when queued requests are
 * served, so lateness and full channels can be produced at will. Other tests write the shared
 * state by hand to stand for a thread that is busy but silent. WorkerLoopRig drives the loop
 * alone, one request at a time, and a single test starts the real thread to check its shutdown.
 */
#include "core/voice_models/voice_worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/voice_models/denoise_thread.h"
#include "core/voice_models/denoise_worker.h"
#include "core/voice_models/test_signals.h"

namespace brelk::voice_models {
namespace {

using audio_engine::Frame;

// Refers to the rig's flag instead of copying it, so the flag must outlive the worker that owns
// this object.
class FakeThread final : public DenoiseThread {
 public:
  explicit FakeThread(bool& ended) : ended_(ended) {}
  bool ended() const override { return ended_; }

 private:
  bool& ended_;
};

// Refuses every model. The RNNoise kinds still give output in these tests, so only kinds that ask
// the source for a model fail.
class NoModels final : public ModelSource {
 public:
  std::expected<std::unique_ptr<ModelRun>, std::string> create(std::uint8_t) override {
    return std::unexpected(std::string("no model"));
  }
};

// The worker with the thread's loop run by hand between frames, so every test is deterministic.
struct Rig {
  // Declaration order matters: the loop and the worker are built from the members above them, and
  // the worker is destroyed first, while the flag and the link still exist.
  bool ended = false;
  std::shared_ptr<DenoiseLink> link = std::make_shared<DenoiseLink>();
  NoModels models;
  DenoiseWorkerLoop loop{*link, models};
  VoiceWorker worker{link, std::make_unique<FakeThread>(ended), VoiceWorkerTuning{}};

  // Answers stay in the result channel until the next process_voice_frame collects them.
  void serve() {
    while (auto request = link->requests.try_receive()) {
      loop.handle(*request);
    }
  }
};

Frame noise_frame(std::uint32_t seed, double rms) {
  // 0.01 s is one frame of 480 samples at 48 kHz. The transform writes as many samples as the
  // generator returns, so a longer duration would run past the frame.
  std::vector<float> n = test_signals::white_noise(0.01, rms, seed);
  Frame f{};
  std::transform(n.begin(), n.end(), f.begin(), [](float v) { return audio_engine::round_to_i16(v); });
  return f;
}

TEST(VoiceWorkerTest, LightModeLeavesTheFirstEightFramesAndThenTakesNoiseDown) {
  Rig rig;
  double in_energy = 0;
  double out_energy = 0;
  for (std::uint32_t n = 0; n < 200; ++n) {
    Frame reference = noise_frame(n + 1, 0.05);
    Frame frame = reference;
    rig.worker.process_voice_frame(reference, kKindRnnoise, 1.0F, 1.0F, frame);
    if (n < 8) {
      EXPECT_EQ(frame, reference) << "frame " << n;
    }
    rig.serve();
    // Measured late, when the mix and the network have settled; -20 dB means under a hundredth of
    // the input energy.
    if (n >= 150) {
      for (std::size_t i = 0; i < kFrame; ++i) {
        in_energy += double(reference[i]) * reference[i];
        out_energy += double(frame[i]) * frame[i];
      }
    }
  }
  EXPECT_LT(10 * std::log10(out_energy / in_energy), -20.0);
  EXPECT_EQ(rig.worker.late_frames(), 0U);
  EXPECT_EQ(rig.link->shared.produced.load(), rig.worker.generation());
}

// The backlog counts what the thread has not ended, whether it ran the frame or skipped it as stale, and
// never what the full request channel refused.
TEST(VoiceWorkerTest, TheBacklogCountsQueuedFramesUntilTheThreadEndsThem) {
  Rig rig;
  Frame frame{};
  for (int n = 0; n < 3; ++n) {
    rig.worker.process_voice_frame(frame, kKindRnnoise, 1.0F, 1.0F, frame);
  }
  EXPECT_EQ(rig.worker.backlog(), 3U);
  rig.serve();
  EXPECT_EQ(rig.worker.backlog(), 0U);
  // Nothing is served in this loop, so the first kRequestCapacity requests fill the channel and
  // the last four are refused. They count as dropped because the earlier serve put the thread on
  // this generation.
  for (std::size_t n = 0; n < kRequestCapacity + 4; ++n) {
    rig.worker.process_voice_frame(frame, kKindRnnoise, 1.0F, 1.0F, frame);
  }
  EXPECT_EQ(rig.worker.backlog(), kRequestCapacity);
  EXPECT_EQ(rig.worker.dropped_requests(), 4U);
  rig.serve();
  EXPECT_EQ(rig.worker.backlog(), 0U);
}

TEST(VoiceWorkerTest, ThirtyLateFramesInARowMarkTheGenerationSlow) {
  Rig rig;
  rig.link->shared.processing.store(1);  // the thread is on this generation but answers nothing
  Frame frame{};
  std::uint64_t first_late = 0;
  for (std::uint64_t n = 0; n < 60; ++n) {
    rig.worker.process_voice_frame(frame, kKindRnnoise, 0.0F, 1.0F, frame);
    // Emptied without answering, so requests keep being accepted and only the missing output is at
    // work.
    while (rig.link->requests.try_receive()) {
    }
    if (rig.worker.late_frames() == 1 && first_late == 0) {
      first_late = n;
    }
    if (rig.worker.late_frames() == 29) {
      EXPECT_NE(rig.link->shared.slow.load(), rig.worker.generation());
    }
  }
  EXPECT_EQ(first_late, 11U);  // the change frame and the ten after it are not counted
  EXPECT_EQ(rig.link->shared.slow.load(), rig.worker.generation());
  // Frames 11 to 59 are late, which makes 49. The 30th of them, frame 40, sets the slow mark, and
  // counting goes on after it.
  EXPECT_EQ(rig.worker.late_frames(), 49U);
}

TEST(VoiceWorkerTest, RequestsThatFindTheChannelFullAreCountedAsDropped) {
  Rig rig;
  // The first frame opens generation 1; without this match the refusals would not be counted.
  rig.link->shared.processing.store(1);
  Frame frame{};
  for (int n = 0; n < 12; ++n) {
    rig.worker.process_voice_frame(frame, kKindMumbleRnnoise, 0.0F, 1.0F, frame);
  }
  EXPECT_EQ(rig.worker.dropped_requests(), 12U - kRequestCapacity);
  EXPECT_NE(rig.link->shared.failed.load(), rig.worker.generation());
}

TEST(VoiceWorkerTest, WithoutAThreadGenerationsAreFailedAndFramesPassUnblended) {
  auto link = std::make_shared<DenoiseLink>();
  VoiceWorker worker(link, nullptr, VoiceWorkerTuning{});
  for (std::uint32_t n = 0; n < 20; ++n) {
    Frame reference = noise_frame(n + 1, 0.05);
    Frame frame = reference;
    worker.process_voice_frame(reference, kKindDpdfnet2, 1.0F, 1.0F, frame);
    // No output ever arrives, so nothing is blended and there is no wet tail to fade.
    EXPECT_EQ(frame, reference);
  }
  EXPECT_EQ(link->shared.failed.load(), worker.generation());
  EXPECT_FALSE(link->requests.try_receive().has_value());
}

TEST(VoiceWorkerTest, LeavingForNoNetworkFadesFromTheLastWetSample) {
  Rig rig;
  Frame frame{};
  for (std::uint32_t n = 0; n < 40; ++n) {
    Frame reference = noise_frame(n + 1, 0.05);
    frame = reference;
    rig.worker.process_voice_frame(reference, kKindRnnoise, 1.0F, 1.0F, frame);
    rig.serve();
  }
  Frame reference = noise_frame(41, 0.05);
  Frame dry = reference;
  Frame out = reference;
  rig.worker.process_voice_frame(reference, kNoNetwork, 0.0F, 1.0F, out);
  // The change of kind keeps the last wet offset, and sample 0 still carries 95/96 of it.
  EXPECT_NE(out[0], dry[0]);
  // The fade weight at k = 95 is 1 - 96/96 = 0, so the frame is dry from there on.
  for (std::size_t k = 95; k < kFrame; ++k) {
    EXPECT_EQ(out[k], dry[k]) << k;
  }
}

TEST(VoiceWorkerTest, TheStandardModeOnlyDelaysByTheStageAtFirst) {
  Rig rig;
  Frame previous{};
  Frame frame{};
  for (std::uint32_t n = 0; n < 8; ++n) {
    Frame reference = noise_frame(n + 1, 0.05);
    frame = reference;
    rig.worker.process_voice_frame(reference, kKindMumbleRnnoise, 0.0F, 1.0F, frame);
    for (std::size_t i = 0; i < kFrame; ++i) {
      // With no output yet and unity gain only the 128-sample delay remains: sample 0 is the
      // previous frame's 352, sample 128 is this frame's 0. Before frame 0 the history is zeros.
      std::int16_t expected = i < 128 ? previous[352 + i] : reference[i - 128];
      ASSERT_EQ(frame[i], expected) << "frame " << n << " sample " << i;
    }
    previous = reference;
  }
}

TEST(VoiceWorkerTest, ChunksOfAnOlderGenerationAreIgnored) {
  Rig rig;
  Frame frame{};
  rig.worker.process_voice_frame(frame, kKindRnnoise, 0.0F, 1.0F, frame);
  DenoiseResult old;
  old.generation = rig.worker.generation() - 1;
  old.position = 0;
  old.count = 480;
  old.samples.fill(0.5F);
  EXPECT_FALSE(rig.worker.receive_result(old).first);
  // No generation is set, because a marker is recognised before generations are compared.
  DenoiseResult marker;
  marker.end_marker = true;
  marker.frame_index = 7;
  EXPECT_EQ(rig.worker.receive_result(marker), std::make_pair(true, std::uint64_t{7}));
}

TEST(PresenceStageTest, AtUnityItIsAPureDelayEvenAtFullScale) {
  PresenceStage stage;
  std::array<std::int16_t, 128> tail{};
  stage.restart(tail);
  Frame a{};
  a.fill(32767);
  Frame out = a;
  stage.apply(a, out, 1.0F);
  EXPECT_EQ(out[127], 0);
  // At unity the sample passes unclamped; the next test, with a gain of 1.25, tops out at 32112.
  EXPECT_EQ(out[128], 32767);
}

TEST(PresenceStageTest, TheGeneralPathClampsAndGlidesTowardsItsTarget) {
  PresenceStage stage;
  std::array<std::int16_t, 128> tail{};
  stage.restart(tail);
  Frame a{};
  a.fill(32767);
  Frame out = a;
  stage.apply(a, out, 1.25F);
  EXPECT_EQ(*std::max_element(out.begin(), out.end()), 32112);
}

TEST(DenoiseThreadTest, AWorkerOnItsOwnThreadEndsWhenDropped) {
  auto worker = start_denoise_worker(std::make_shared<NoModels>(), DenoiseWorkerOptions{});
  Frame frame{};
  for (int n = 0; n < 50; ++n) {
    worker->process_voice_frame(frame, kKindRnnoise, 1.0F, 1.0F, frame);
  }
  worker.reset();  // joins the thread, even while it waits on a full result channel
}

struct WorkerLoopRig {
  std::shared_ptr<DenoiseLink> link = std::make_shared<DenoiseLink>();
  NoModels models;
  DenoiseWorkerLoop loop{*link, models};

  // Handles one request and returns all it produced, chunks before the end marker.
  std::vector<DenoiseResult> answer(std::uint64_t generation, std::uint8_t kind, std::uint64_t index) {
    DenoiseRequest r;
    r.generation = generation;
    r.kind = kind;
    r.frame_index = index;
    loop.handle(r);
    std::vector<DenoiseResult> out;
    while (auto result = link->results.try_receive()) {
      out.push_back(*result);
    }
    return out;
  }
};

TEST(DenoiseWorkerLoopTest, RnnoiseChunksStartOnTheThirdRequestOfARun) {
  WorkerLoopRig rig;
  rig.link->shared.generation.store(1);
  for (std::uint64_t i = 5; i < 8; ++i) {
    // Keeps the request current; an index too far behind the latest one is skipped as stale.
    rig.link->shared.latest_index.store(i);
    auto results = rig.answer(1, kKindRnnoise, i);
    ASSERT_FALSE(results.empty());
    EXPECT_TRUE(results.back().end_marker);
    EXPECT_EQ(results.back().frame_index, i);
    EXPECT_EQ(results.size(), i < 7 ? 1U : 2U);
    if (i == 7) {
      // Request 7 yields the audio of frame 5, so a chunk's position lies two frames behind the
      // request that released it.
      EXPECT_EQ(results[0].position, 5U * 480);
      EXPECT_TRUE(results[0].has_probability);
    }
  }
  EXPECT_EQ(rig.link->shared.processing.load(), 1U);
  EXPECT_EQ(rig.link->shared.produced.load(), 1U);
}

TEST(DenoiseWorkerLoopTest, StaleRequestsGetOnlyTheirEndMarker) {
  WorkerLoopRig rig;
  rig.link->shared.generation.store(2);
  rig.link->shared.latest_index.store(20);
  struct Case {
    std::uint64_t generation;
    std::uint64_t index;
    std::uint64_t slow;
    std::uint64_t failed;
  };
  // In turn: an older generation, a frame eight behind the latest, a generation marked slow, and
  // one marked failed. At frame 20 the worker already reads frame 12, so an answer for it would
  // come too late. A mark of 0 matches no generation here.
  for (Case c : {Case{1, 20, 0, 0}, Case{2, 12, 0, 0}, Case{2, 20, 2, 0}, Case{2, 20, 0, 2}}) {
    rig.link->shared.slow.store(c.slow);
    rig.link->shared.failed.store(c.failed);
    auto results = rig.answer(c.generation, kKindRnnoise, c.index);
    ASSERT_EQ(results.size(), 1U);
    EXPECT_TRUE(results[0].end_marker);
  }
  EXPECT_EQ(rig.link->shared.processing.load(), 0U);
}

TEST(DenoiseWorkerLoopTest, AModelThatCannotBeMadeFailsItsGeneration) {
  WorkerLoopRig rig;
  rig.link->shared.generation.store(3);
  auto results = rig.answer(3, kKindNsnet2, 0);
  ASSERT_EQ(results.size(), 1U);
  // A failed request is still ended, otherwise the worker's backlog would never come down.
  EXPECT_TRUE(results[0].end_marker);
  EXPECT_EQ(rig.link->shared.failed.load(), 3U);
}

}  // namespace
}  // namespace brelk::voice_models
