/*
 * Drives the fake through its scripting calls and checks what the callbacks, snapshots and stream
 * objects show. The callbacks run inside the test's own calls, so counters and vectors captured by
 * reference need no locking and can be checked right after each call. Each test builds its own
 * fake, so scripted failures do not carry over.
 */
#include "platform/audio/fake_audio_devices.h"

#include <gtest/gtest.h>

#include <cstring>

namespace brelk::audio {
namespace {

DeviceInfo device(std::string id, Direction direction) {
  DeviceInfo d;
  d.id = id;
  d.name = "Name of " + id;
  d.direction = direction;
  d.kind = "unknown";
  return d;
}

TEST(FakeAudioDevices, ScriptedListsAndEvents) {
  FakeAudioDevices fake;
  fake.set_devices(
      {{device("mic", Direction::input)}, {device("speakers", Direction::output)}, "mic", "speakers"});
  std::vector<DeviceEvent> events;
  auto subscription = fake.subscribe([&](const DeviceEvent& e) { events.push_back(e); });
  fake.add_device(device("headset", Direction::output));
  fake.set_default(Direction::output, "headset");
  fake.remove_device(Direction::input, "mic");
  auto snapshot = fake.snapshot();
  ASSERT_TRUE(snapshot);
  EXPECT_TRUE(snapshot->inputs.empty());
  // The speakers from the first list plus the added headset; removing the mic touches only the
  // inputs.
  EXPECT_EQ(snapshot->outputs.size(), 2u);
  EXPECT_EQ(snapshot->default_output, "headset");
  EXPECT_EQ(events,
            (std::vector<DeviceEvent>{{DeviceEvent::Kind::added, Direction::output, "headset"},
                                      {DeviceEvent::Kind::default_changed, Direction::output, "headset"},
                                      {DeviceEvent::Kind::removed, Direction::input, "mic"}}));
  fake.fail_snapshot(Error("input devices"));
  EXPECT_FALSE(fake.snapshot());
}

TEST(FakeAudioDevices, StreamsGetPeriodsOnlyOnceStartedAndEndWithTheirDevice) {
  FakeAudioDevices fake;
  StreamOptions options;
  options.device_id = "mic";
  // At 44100 Hz the callback is expected to see 441 frames, that is 10 ms per period.
  options.config = {44100, 2, SampleFormat::f32};
  int periods = 0;
  std::vector<StreamEvent> events;
  auto capture = fake.open_capture(options, {[&](const SampleBlock& b) {
                                               EXPECT_EQ(b.frames, 441u);
                                               ++periods;
                                             },
                                             [&](const StreamEvent& e) { events.push_back(e); }});
  ASSERT_TRUE(capture);
  std::vector<std::byte> period(options.config.period_bytes());
  EXPECT_FALSE(fake.deliver("mic", period)) << "not started";
  ASSERT_TRUE((*capture)->start());
  EXPECT_TRUE(fake.deliver("mic", period));
  EXPECT_FALSE(fake.deliver("mic", std::span(period).first(10))) << "not one period";
  fake.stream_event("mic", {StreamEvent::Kind::device_lost, "mic", "gone"});
  EXPECT_FALSE(fake.deliver("mic", period));
  EXPECT_FALSE((*capture)->start());
  // Of the four deliveries only the second counts: the first comes before start(), the third is 10
  // bytes long and the fourth follows the lost device.
  EXPECT_EQ(periods, 1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, StreamEvent::Kind::device_lost);
  // Destroys the stream itself, not the Result around it; the stream's destructor removes the
  // entry that open_captures() counts.
  capture->reset();
  EXPECT_EQ(fake.open_captures(), 0u);
}

TEST(FakeAudioDevices, PlaybackRendersWhatTheCallbackWrites) {
  FakeAudioDevices fake;
  StreamOptions options;
  auto playback = fake.open_playback(options, {[](const MutableSampleBlock& b) {
                                                 auto s = b.samples<std::int16_t>();
                                                 s[0] = 1234;
                                               },
                                               {}});
  ASSERT_TRUE(playback && (*playback)->start());
  auto rendered = fake.render("");
  ASSERT_EQ(rendered.size(), 1u);
  ASSERT_EQ(rendered[0].size(), 960u);
  std::int16_t first = 0;
  // Copied out because the buffer holds plain bytes, not int16_t objects.
  std::memcpy(&first, rendered[0].data(), 2);
  EXPECT_EQ(first, 1234);
}

TEST(FakeAudioDevices, OpeningsCanBeMadeToFailOnce) {
  FakeAudioDevices fake;
  fake.fail_next_open(Error("device busy"));
  auto first = fake.open_capture({}, {});
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().chain_text(), "open capture: device busy");
  EXPECT_TRUE(fake.open_capture({}, {}));
  // Two openings were tried, but the failed one returned before it was recorded. The successful
  // stream was a temporary and is already closed, yet its options stay listed.
  EXPECT_EQ(fake.openings().size(), 1u);
}

TEST(FakeAudioDevices, ApplicationBlocksReachRunningCaptures) {
  FakeAudioDevices fake;
  int blocks = 0;
  auto app = fake.start_app_capture({AppAudioTarget::Mode::process_tree, 42},
                                    {[&](std::span<const std::int16_t>) { ++blocks; }, {}});
  ASSERT_TRUE(app);
  std::vector<std::int16_t> block(kAppAudioBlockSamples);
  fake.app_block(block);
  (*app)->stop();
  // stop() has erased the entry, so this second block finds no callback and the count stays at 1.
  fake.app_block(block);
  EXPECT_EQ(blocks, 1);
  EXPECT_TRUE(fake.app_targets().empty());
}

}  // namespace
}  // namespace brelk::audio
