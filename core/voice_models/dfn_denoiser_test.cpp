/*
 * Drives DfnDenoiser through a real DfnModelSlot with a fake model, whose instances only delay the
 * signal, and a fake clock that steps on each reading. Since the fake changes nothing but the
 * timing, the expected output is simply an earlier input frame. Rig ties the parts together, and a
 * test sets its behaviour before the slot loads or the frames run. The cases cover the loading
 * phase, the fallbacks and their status, the time limit, the dry blend and the environment
 * setting.
 */
#include "core/voice_models/dfn_denoiser.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/env/env.h"
#include "core/voice_models/test_signals.h"

namespace brelk::voice_models {
namespace {

// A model whose instances pass the frame three frames late, or fail as told.
struct FakeBehaviour {
  bool fail_instance = false;
  // Counted from 0 within one instance; -1 never matches, so nothing fails.
  int fail_at_frame = -1;
  float lsnr = 20;
};

class DelayInstance final : public DfnInstance {
 public:
  explicit DelayInstance(const FakeBehaviour& b) : b_(b) {}
  std::expected<DfnFrameResult, std::string> process(std::span<const float, kFrame> in,
                                                     std::span<float, kFrame> out) override {
    // The counter advances on the failing call too, so just one frame fails.
    if (frames_++ == b_.fail_at_frame) {
      return std::unexpected(std::string("broken"));
    }
    line_.insert(line_.end(), in.begin(), in.end());
    // The line starts with three frames of zeros and always holds three between calls, so the
    // fourth call is the first to return real input.
    std::copy_n(line_.begin(), kFrame, out.begin());
    line_.erase(line_.begin(), line_.begin() + kFrame);
    return DfnFrameResult{b_.lsnr};
  }
  void set_atten_limit(float db) override { limit = db; }
  void set_hf_floor(float f) override { floor = f; }
  float limit = -1;
  float floor = -1;

 private:
  // A reference into the Rig, so a test may change the behaviour after the instance exists, but
  // the Rig has to outlive it.
  const FakeBehaviour& b_;
  int frames_ = 0;
  std::vector<float> line_ = std::vector<float>(3 * kFrame, 0.0F);
};

class FakeModel final : public DfnModel {
 public:
  explicit FakeModel(const FakeBehaviour& b) : b_(b) {}
  std::expected<std::unique_ptr<DfnInstance>, std::string> instance() const override {
    if (b_.fail_instance) {
      return std::unexpected(std::string("no memory"));
    }
    return std::make_unique<DelayInstance>(b_);
  }

 private:
  const FakeBehaviour& b_;
};

class FakeTimer final : public FrameTimer {
 public:
  // denoise_frame reads the clock twice, so each frame appears to take exactly one step. The
  // interface is const, hence the mutable counter.
  double now_us() const override { return now += step; }
  mutable double now = 0;
  double step = 100;  // between two readings
};

// Member order matters: behaviour comes first because the model refers to it, and slot and timer
// precede the denoiser built from them. The loader captures this, so a Rig must stay where it was
// created.
struct Rig {
  FakeBehaviour behaviour;
  bool load_fails = false;
  int loads = 0;
  std::shared_ptr<DfnModelSlot> slot = std::make_shared<DfnModelSlot>(
      "brelk-dfn-load", [this]() -> std::expected<std::shared_ptr<const DfnModel>, std::string> {
        ++loads;
        if (load_fails) {
          return std::unexpected(std::string("corrupt archive"));
        }
        return std::make_shared<FakeModel>(behaviour);
      });
  std::shared_ptr<FakeTimer> timer = std::make_shared<FakeTimer>();
  // Normalization is off, so samples can be compared with the input directly.
  DfnDenoiser denoiser{slot, timer, DfnOptions{false, false, 0.5F}};

  std::array<float, kFrame> frame(int n) {
    std::array<float, kFrame> f{};
    for (std::size_t i = 0; i < kFrame; ++i) {
      // The phase runs on across frames, so frame(n - 3) is the same signal exactly three frames
      // earlier.
      f[i] = 0.1F * std::sin(0.05F * static_cast<float>(n * 480 + static_cast<int>(i)));
    }
    return f;
  }
};

TEST(DfnDenoiserTest, RnnoiseServesWhileLoadingThenDeepFilterNetFadesIn) {
  Rig rig;
  std::array<float, kFrame> f = rig.frame(0);
  rig.denoiser.denoise_frame(f, DfnDenoiser::Mode::strong);
  EXPECT_EQ(rig.denoiser.status(), DfnStatus::loading);
  EXPECT_EQ(f, (std::array<float, kFrame>{}));  // three frames of delay: zeros first
  rig.slot->load();
  std::array<float, kFrame> g = rig.frame(1);
  rig.denoiser.denoise_frame(g, DfnDenoiser::Mode::strong);
  EXPECT_EQ(rig.denoiser.status(), DfnStatus::dfn);
  // One load in total, although the first frame had already asked for a preload.
  EXPECT_EQ(rig.loads, 1);
  for (int n = 2; n < 8; ++n) {
    std::array<float, kFrame> h = rig.frame(n);
    rig.denoiser.denoise_frame(h, DfnDenoiser::Mode::strong);
    // The instance first sees frame 1 and returns its initial zeros for frames 1 to 3; frame 4
    // brings out frame 1.
    if (n >= 4) {
      std::array<float, kFrame> expected = rig.frame(n - 3);
      for (std::size_t i = 0; i < kFrame; ++i) {
        ASSERT_NEAR(h[i], expected[i], 1e-6F) << n << " " << i;
      }
    }
  }
  EXPECT_NEAR(rig.denoiser.level(), 1.0F, 1e-6F);  // 20 dB / 10, clamped
}

TEST(DfnDenoiserTest, FailuresFallBackToRnnoiseWithTheirStatus) {
  struct Case {
    const char* name;
    bool load_fails;
    bool fail_instance;
    int fail_at_frame;
    DfnStatus expected;
  };
  for (Case c : {Case{"load", true, false, -1, DfnStatus::rnnoise_failed},
                 Case{"instance", false, true, -1, DfnStatus::rnnoise_slow},
                 Case{"frame", false, false, 2, DfnStatus::rnnoise_slow}}) {
    Rig rig;
    rig.load_fails = c.load_fails;
    rig.behaviour.fail_instance = c.fail_instance;
    rig.behaviour.fail_at_frame = c.fail_at_frame;
    rig.slot->load();
    for (int n = 0; n < 10; ++n) {
      std::array<float, kFrame> f = rig.frame(n);
      rig.denoiser.denoise_frame(f, DfnDenoiser::Mode::strong);
    }
    EXPECT_EQ(rig.denoiser.status(), c.expected) << c.name;
    // A failed load is not tried again by the frames that follow.
    EXPECT_EQ(rig.loads, 1) << c.name;
  }
}

TEST(DfnDenoiserTest, ForcedRnnoiseAndLeavingTheMode) {
  Rig rig;
  DfnDenoiser forced(rig.slot, rig.timer, DfnOptions{true, true, 0.5F});
  std::array<float, kFrame> f = rig.frame(0);
  forced.denoise_frame(f, DfnDenoiser::Mode::strong);
  EXPECT_EQ(forced.status(), DfnStatus::rnnoise);
  // The forced path returns before it touches the slot's loading.
  EXPECT_EQ(rig.loads, 0);
  forced.denoise_frame(f, DfnDenoiser::Mode::leave);
  EXPECT_EQ(forced.status(), DfnStatus::off);
  EXPECT_EQ(forced.level(), 0.0F);
}

TEST(DfnDenoiserTest, TooSlowGivesUpAfterThreeHundredFrames) {
  Rig rig;
  rig.slot->load();
  rig.timer->step = 8000;  // 8 ms between the two readings of a frame
  for (int n = 0; n < 302; ++n) {
    std::array<float, kFrame> f = rig.frame(n);
    rig.denoiser.denoise_frame(f, DfnDenoiser::Mode::strong);
    // Frames 0 to 299 are too early for the check. Frame 300 is the 301st: its mean of 8000 µs
    // exceeds 7000, and frame 301 is the first from RNNoise.
    if (n < 300) {
      EXPECT_EQ(rig.denoiser.status(), DfnStatus::dfn) << n;
    }
  }
  EXPECT_EQ(rig.denoiser.status(), DfnStatus::rnnoise_slow);
}

TEST(DfnDenoiserTest, HighSnrReachesTheDelayedInputInTenFrames) {
  Rig rig;
  rig.slot->load();
  rig.denoiser.high_snr = true;
  std::array<float, kFrame> f{};
  // The dry share reaches 1 on the tenth frame; the last one, 12, then equals input frame 9.
  for (int n = 0; n < 13; ++n) {
    f = rig.frame(n);
    rig.denoiser.denoise_frame(f, DfnDenoiser::Mode::strong);
  }
  std::array<float, kFrame> expected = rig.frame(9);
  for (std::size_t i = 0; i < kFrame; ++i) {
    ASSERT_NEAR(f[i], expected[i], 1e-6F);
  }
}

TEST(DfnDenoiserTest, TheAttenuationLimitComesFromTheEnvironment) {
  struct Case {
    std::optional<std::string> value;
    float expected;
  };
  // Unset and unreadable values give the default, numbers out of range are clamped to 0 or 100.
  for (Case c :
       {Case{std::nullopt, 24}, Case{"200", 100}, Case{"-5", 0}, Case{"loud", 24}, Case{"12.5", 12.5F}}) {
    env::ScopedSource source([&](std::string_view name) -> std::optional<std::string> {
      return name == "BRELK_DFN_LIMIT" ? c.value : std::nullopt;
    });
    EXPECT_FLOAT_EQ(dfn_atten_limit(), c.expected) << c.value.value_or("unset");
  }
}

}  // namespace
}  // namespace brelk::voice_models
