#include "core/screen/app_audio_support.h"

#include <gtest/gtest.h>

#include <latch>

#include "platform/audio/pulse_audio.h"

namespace brelk::screen {
namespace {

using namespace std::chrono_literals;

TEST(AppAudioSupport, AnswersWhatTheProbeFound) {
  AppAudioSupport working([]() -> Result<void> { return {}; });
  EXPECT_EQ(records::write_text(working.answer()),
            R"({"available":true,"backend":"pulse-sink-input","reason":null})");
  AppAudioSupport broken([]() -> Result<void> { return fail("no server"); });
  auto refused = broken.answer();
  EXPECT_FALSE(refused.available);
  EXPECT_EQ(refused.reason, "звуковой сервер недоступен (no server)");
}

TEST(AppAudioSupport, DoesNotOfferSoundBeforeTheProbeAnswers) {
  std::latch release(1);
  AppAudioSupport slow([&]() -> Result<void> {
    release.wait();
    return {};
  });
  EXPECT_FALSE(slow.answer(0ms).available);
  release.count_down();
  EXPECT_TRUE(slow.answer(10s).available);
}

// The test services run a PulseAudio server: this system can capture application sound.
TEST(AppAudioSupport, TheSessionsSoundServerIsFound) {
  AppAudioSupport real([]() -> Result<void> {
    auto devices = audio::connect_pulse_audio("brelk-test");
    if (!devices) {
      return fail(std::move(devices.error()));
    }
    return {};
  });
  EXPECT_TRUE(real.answer(10s).available);
}

}  // namespace
}  // namespace brelk::screen
