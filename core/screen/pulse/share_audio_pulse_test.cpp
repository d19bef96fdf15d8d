#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include "core/screen/share_audio_capture.h"
#include "platform/audio/pulse/test_support.h"
#include "platform/audio/pulse_audio.h"

namespace brelk::screen {
namespace {

using namespace std::chrono_literals;

// Mono blocks a capture sent, counted loud when they carry the tone.
class LoudBlocks {
 public:
  ShareAudioSink::Send send() {
    return [this](std::vector<std::int16_t> block) {
      double sum = 0;
      for (std::int16_t s : block) {
        sum += double(s) * s;
      }
      std::lock_guard lock(mutex_);
      if (std::sqrt(sum / double(block.size())) > 300) {
        ++loud_;
        changed_.notify_all();
      }
      return true;
    };
  }
  bool wait_loud(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return loud_ >= count; });
  }
  int loud() {
    std::lock_guard lock(mutex_);
    return loud_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int loud_ = 0;
};

ProcessFacts facts_with_own(std::uint32_t own_pid) {
  ProcessFacts facts = system_process_facts();
  facts.own_pid = own_pid;
  return facts;
}

// No process of this system has this id: a stand-in program outside the test's process tree.
constexpr std::uint32_t kElsewhere = 0x7ffffff0;

TEST(ShareAudioFromPulse, HearsAnApplicationAndLeavesTheProgramsOwnSoundOut) {
  auto devices = audio::connect_pulse_audio("brelk-share-audio-test");
  ASSERT_TRUE(devices) << devices.error().chain_text();
  audio::testing::TonePlayer player("brelk_null", 400);
  ASSERT_GT(player.pid(), 0);
  const auto request_app =
      AppAudioRequest{AppAudioRequest::Kind::process, static_cast<std::uint64_t>(player.pid())};
  const auto request_all = AppAudioRequest{AppAudioRequest::Kind::system, 0};

  LoudBlocks app;
  auto app_capture =
      start_share_audio_capture(**devices, request_app, facts_with_own(kElsewhere), {}, app.send(), {});
  ASSERT_TRUE(app_capture) << app_capture.error().chain_text();
  EXPECT_EQ(app_capture->scope, "app");
  ASSERT_TRUE(app.wait_loud(5));

  // Everything but a program elsewhere hears the player; everything but this process's tree does not.
  LoudBlocks others;
  auto others_capture =
      start_share_audio_capture(**devices, request_all, facts_with_own(kElsewhere), {}, others.send(), {});
  LoudBlocks own;
  auto own_capture = start_share_audio_capture(
      **devices, request_all, facts_with_own(static_cast<std::uint32_t>(getpid())), {}, own.send(), {});
  ASSERT_TRUE(others_capture && own_capture);
  EXPECT_EQ(own_capture->scope, "all");
  ASSERT_TRUE(others.wait_loud(5));
  EXPECT_EQ(own.loud(), 0);
  EXPECT_EQ(own_capture->capture->status().streams, 0u);
  EXPECT_GE(others_capture->capture->status().streams, 1u);

  // The player is a child of this process: as the program, it may not share its own tree's sound.
  auto refused = start_share_audio_capture(
      **devices, request_app, facts_with_own(static_cast<std::uint32_t>(getpid())), {}, own.send(), {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "звук дерева процессов Brelk нельзя передавать в трансляцию");
}

}  // namespace
}  // namespace brelk::screen
