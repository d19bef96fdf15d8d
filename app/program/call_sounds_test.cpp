#include "app/program/call_sounds.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>

#include "core/audio/stages.h"
#include "platform/audio/fake_audio_devices.h"

namespace brelk::app {
namespace {

audio::DeviceInfo speakers() {
  audio::DeviceInfo device;
  device.id = "speakers";
  device.name = "Speakers";
  device.direction = audio::Direction::output;
  device.kind = "unknown";
  return device;
}

// Whether the default output rendered anything but silence in `periods` periods.
bool heard(audio::FakeAudioDevices& devices, int periods) {
  bool any = false;
  for (int i = 0; i < periods; ++i) {
    for (const auto& rendered : devices.render("")) {
      any = any || std::ranges::any_of(rendered, [](std::byte b) { return b != std::byte{0}; });
    }
  }
  return any;
}

class CallSoundsTest : public ::testing::Test {
 protected:
  void SetUp() override { devices_.set_devices({{}, {speakers()}, std::nullopt, "speakers"}); }
  template <class T>
  T run(rt::Task<T> task) {
    return boost::asio::co_spawn(pool_, std::move(task), boost::asio::use_future).get();
  }

  // Outlives the blocking pool: a blocking thread still holds this pool's work for a moment after it
  // hands a result back, so the blocking pool must be joined first.
  boost::asio::thread_pool pool_{1};
  audio::FakeAudioDevices devices_;
  std::shared_ptr<audio_engine::AudioEngine> engine_ = std::make_shared<audio_engine::AudioEngine>(
      devices_, rt::real_clock(), audio_engine::pass_through_stages());
  audio_engine::BlockingPool blocking_;
  std::shared_ptr<std::atomic<std::uint32_t>> volume_ = std::make_shared<std::atomic<std::uint32_t>>(80);
  EngineCallSounds sounds_{engine_, blocking_, volume_};
};

TEST_F(CallSoundsTest, TheRingToneReachesTheOutputAtTheRingVolumeAndTheOutputIsGivenBack) {
  ASSERT_TRUE(run(sounds_.acquire_output()));
  EXPECT_EQ(engine_->output_users(), 1U);
  sounds_.play(people::CallTone::Ringtone);
  EXPECT_TRUE(heard(devices_, 20)) << "the ring is heard";
  EXPECT_GT(sounds_.frames_out(), 0U);

  volume_->store(0);
  (void)heard(devices_, 400);
  sounds_.play(people::CallTone::Ringtone);
  EXPECT_FALSE(heard(devices_, 20)) << "a ring volume of 0 plays nothing";
  run(sounds_.release_output());
  EXPECT_EQ(engine_->output_users(), 0U);
}

}  // namespace
}  // namespace brelk::app
