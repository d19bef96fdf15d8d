#include <gtest/gtest.h>

#include <optional>

#include "platform/audio/pulse/fixture.h"

namespace brelk::audio::testing {
namespace {

// Blocks of one capture, with the left channel kept for measuring.
struct Blocks {
  Collector<std::vector<double>> left;
  std::atomic<int> wrong_size{0};

  AppAudioCallbacks callbacks() {
    AppAudioCallbacks cb;
    cb.on_block = [this](std::span<const std::int16_t> block) {
      if (block.size() != kAppAudioBlockSamples) {
        ++wrong_size;
      }
      std::vector<double> l(block.size() / 2);
      for (std::size_t i = 0; i < l.size(); ++i) {
        l[i] = block[2 * i] / 32768.0;
      }
      left.add(std::move(l));
    };
    return cb;
  }

  // Waits for `count` blocks with sound and returns the left channel of the last `count` of them.
  std::optional<std::vector<std::vector<double>>> sound(std::size_t count) {
    auto loud = [](const std::vector<double>& b) { return rms_dbfs(b) > -40; };
    if (!left.wait_until([&](const auto& seen) {
          return static_cast<std::size_t>(std::count_if(seen.begin(), seen.end(), loud)) >= count;
        })) {
      return std::nullopt;
    }
    std::vector<std::vector<double>> out;
    for (auto& b : left.items()) {
      if (loud(b)) {
        out.push_back(std::move(b));
      }
    }
    out.erase(out.begin(), out.end() - static_cast<std::ptrdiff_t>(count));
    return out;
  }
};

// Polls a condition that no event announces (a stream no longer being captured), up to the deadline.
template <typename F>
bool eventually(F condition) {
  auto until = std::chrono::steady_clock::now() + kDeadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) {
      return false;
    }
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

struct OrderCase {
  const char* name;
  bool player_first;   // the target plays before the capture starts, else after
  bool through_shell;  // the sound comes from a child of the target process
};

class AppSound : public PulseTest, public ::testing::WithParamInterface<OrderCase> {};

// Two players on one sink: 400 Hz from the target, 1 kHz from another process. Only the first is heard.
TEST_P(AppSound, CapturesOneProcessTreeAndNotAnother) {
  TestSink sink;
  ASSERT_TRUE(sink.module.loaded());
  TonePlayer other(sink.name, 1000);
  std::optional<TonePlayer> target;
  if (GetParam().player_first) {
    target.emplace(sink.name, 400, GetParam().through_shell);
    // Make sure its stream exists: a first capture of it hears it.
    Blocks warm;
    auto first = devices_->start_app_capture(
        {AppAudioTarget::Mode::process_tree, static_cast<std::uint32_t>(target->pid())}, warm.callbacks());
    ASSERT_TRUE(first) << first.error().chain_text();
    ASSERT_TRUE(warm.sound(5));
  }

  Blocks blocks;
  std::uint32_t pid = 0;
  auto start = [&] {
    return devices_->start_app_capture({AppAudioTarget::Mode::process_tree, pid}, blocks.callbacks());
  };
  Result<std::unique_ptr<AppAudioCapture>> capture = fail("not started");
  if (GetParam().player_first) {
    pid = static_cast<std::uint32_t>(target->pid());
    capture = start();
  } else {
    // Named right after it is spawned: its stream appears later and is picked up from the server's events.
    target.emplace(sink.name, 400, GetParam().through_shell);
    pid = static_cast<std::uint32_t>(target->pid());
    capture = start();
  }
  ASSERT_TRUE(capture) << capture.error().chain_text();
  EXPECT_EQ((*capture)->status().method, "monitor streams on the target's sink inputs");

  auto sound = blocks.sound(40);
  ASSERT_TRUE(sound);
  EXPECT_EQ(blocks.wrong_size.load(), 0);
  // Both tones are whole cycles per 10 ms block. The player is fed through a pipe and may fall short
  // now and then on a busy machine; the other tone must never be there.
  EXPECT_GE(periods_with_tone(*sound, 400, 48000, 0.8), 0.75);
  EXPECT_LT(mean_share(*sound, 1000, 48000), 0.01);
  EXPECT_EQ((*capture)->status().streams, 1u);

  // The target goes away: its stream leaves the capture, which keeps running.
  target.reset();
  EXPECT_TRUE(eventually([&] { return (*capture)->status().streams == 0; }));
  (*capture)->stop();
  auto after_stop = blocks.left.items().size();
  (*capture)->stop();  // again: nothing more happens
  EXPECT_EQ(blocks.left.items().size(), after_stop);
}

INSTANTIATE_TEST_SUITE_P(Orders, AppSound,
                         ::testing::Values(OrderCase{"player_first", true, false},
                                           OrderCase{"capture_first", false, false},
                                           OrderCase{"child_of_target", false, true}),
                         [](const auto& p) { return std::string(p.param.name); });

using AppSoundExclusion = PulseTest;

// Everything but one process tree: the excluded player's tone is absent, the other's is there. Other
// areas' tests may play at the same time, so the frequencies here are used by no other test.
TEST_F(AppSoundExclusion, LeavesOutTheGivenProcessTree) {
  TestSink sink;
  ASSERT_TRUE(sink.module.loaded());
  TonePlayer excluded(sink.name, 700);
  TonePlayer heard(sink.name, 1700);
  Blocks blocks;
  auto capture = devices_->start_app_capture(
      {AppAudioTarget::Mode::all_but_process_tree, static_cast<std::uint32_t>(excluded.pid())},
      blocks.callbacks());
  ASSERT_TRUE(capture) << capture.error().chain_text();
  // Wait until the heard player's tone is there at all, then judge a stretch of it.
  auto sound = blocks.sound(30);
  ASSERT_TRUE(sound);
  EXPECT_GE(periods_with_tone(*sound, 1700, 48000, 0.5), 0.75);
  EXPECT_LT(mean_share(*sound, 700, 48000), 0.002);
}

TEST_F(AppSoundExclusion, NoProcessIsNoTarget) {
  auto capture = devices_->start_app_capture({AppAudioTarget::Mode::process_tree, 0}, {});
  ASSERT_FALSE(capture);
}

}  // namespace
}  // namespace brelk::audio::testing
