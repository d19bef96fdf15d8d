/*
 * Checks the device module against a running sound server by closing a loop: a tone pushed as a
 * member's sound is played on a null sink, and that sink's monitor is recorded as the microphone.
 * Hearing the tone in the recorded frames proves both directions and both device choices together.
 * A second test asks for built-in effects without acquiring the devices.
 */
#include "platform/mediaroom/adm/gst_adm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "platform/audio/pulse/test_support.h"
#include "platform/mediaroom/test_support/tone.h"

namespace brelk::mediaroom {
namespace {

using namespace std::chrono_literals;
using audio::testing::Collector;
using audio::testing::ScopedModule;
using audio::testing::unique_name;

// A null sink of the test's own, shown under its own name (every null sink is "Null Output" otherwise).
struct NamedSink {
  // Has to stay above `module`, whose arguments are built from it.
  std::string name = unique_name("brelk_adm_sink");
  ScopedModule module{
      "module-null-sink",
      {"sink_name=" + name, "rate=48000", "channels=1", "sink_properties=device.description=" + name}};
};

class RecordedTrack final : public LocalAudioTrack {
 public:
  std::string sid() const override { return "TR_mic"; }
  Result<void> push(const AudioFrame& frame) override {
    frames.add(frame);
    return {};
  }
  Collector<AudioFrame> frames;
};

std::optional<std::size_t> index_of(const std::vector<std::string>& names, const std::string& name) {
  auto at = std::find(names.begin(), names.end(), name);
  return at == names.end() ? std::nullopt : std::optional(static_cast<std::size_t>(at - names.begin()));
}

// Whether the last 100 ms recorded carry the tone.
bool hears_tone(const std::vector<AudioFrame>& frames, double hz) {
  // Ten frames of 10 ms make the 100 ms judged here; with fewer there is no verdict yet and the
  // caller goes on polling.
  if (frames.size() < 10) {
    return false;
  }
  std::vector<std::int16_t> tail;
  for (auto it = frames.end() - 10; it != frames.end(); ++it) {
    // A frame of the wrong length or channel count fails the check, so this also verifies how the
    // recorder cuts its frames.
    if (it->samples.size() != static_cast<std::size_t>(kSamplesPer10ms) || it->channels != 1) {
      return false;
    }
    tail.insert(tail.end(), it->samples.begin(), it->samples.end());
  }
  // The level test keeps near silence from passing on a chance frequency. For 660 Hz, anything
  // between 630 and 690 Hz is accepted.
  return test_support::rms(tail) > 0.05 && std::abs(test_support::dominant_frequency(tail) - hz) < 30;
}

TEST(GstAdm, PlaysTheMixOnTheChosenSpeakerAndRecordsTheChosenMicrophoneInTenMillisecondFrames) {
  NamedSink sink;
  ASSERT_TRUE(sink.module.loaded());
  auto adm = make_gst_adm();
  ASSERT_TRUE(adm->acquire_platform_adm());
  // Both directions open on the default devices here; the selections below then restart them on
  // the null sink and its monitor.
  ASSERT_TRUE(adm->enable_recording(true));
  ASSERT_TRUE(adm->enable_playout(true));

  auto speaker = index_of(adm->playout_devices(), sink.name);
  auto mic = index_of(adm->recording_devices(), "Monitor of " + sink.name);
  ASSERT_TRUE(speaker && mic) << "the sound server's devices are listed by their shown names";
  ASSERT_TRUE(adm->select_playout_device(*speaker));
  ASSERT_TRUE(adm->select_recording_device(*mic));
  // An index past the list fails before the choice is stored, so the microphone selected above
  // stays in use.
  EXPECT_FALSE(adm->select_recording_device(10'000));

  auto track = std::make_shared<RecordedTrack>();
  adm->set_recording_track(track);
  auto member = adm->add_playout_source();
  test_support::ToneSource tone(660, 0.3);
  // What a member's reader does: 10 ms of received sound every 10 ms, until the microphone hears it.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  bool heard = false;
  while (!heard && std::chrono::steady_clock::now() < deadline) {
    const auto frame = tone.next();
    member->push(frame.samples);
    std::this_thread::sleep_for(10ms);
    heard = hears_tone(track->frames.items(), 660);
  }
  EXPECT_TRUE(heard);

  adm->set_recording_track(nullptr);
  // Detaching waits for a push under way, so this count is final although the recorder is still
  // running until the release.
  const auto kept = track->frames.items().size();
  adm->release_platform_adm();
  EXPECT_EQ(adm->platform_adm_ref_count(), 0);
  // Long enough for several more 10 ms frames to show up if the track were still attached.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(track->frames.items().size(), kept) << "a detached track gets nothing more";
}

TEST(GstAdm, OffersNoEffectsOfItsOwn) {
  auto adm = make_gst_adm();
  for (auto effect :
       {BuiltinEffect::echo_cancellation, BuiltinEffect::gain_control, BuiltinEffect::noise_suppression}) {
    EXPECT_FALSE(adm->builtin_available(effect));
  }
}

}  // namespace
}  // namespace brelk::mediaroom
