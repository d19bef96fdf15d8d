/*
 * Checks device listing and device events against a running sound server. The listing tests take a
 * snapshot and look devices up by id, some of them after loading a server module that adds a
 * device. The event tests subscribe first, then change the server through modules or pactl and
 * wait for the expected event, because it arrives some time after the change. The fixture connects
 * anew for each test, so no test inherits another's `devices_`.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/audio/pulse/fixture.h"

namespace brelk::audio::testing {
namespace {

// The result points into `list`, so it is valid only while the snapshot it came from lives; null
// means no device has that id.
const DeviceInfo* find(const std::vector<DeviceInfo>& list, const std::string& id) {
  auto it = std::find_if(list.begin(), list.end(), [&](const DeviceInfo& d) { return d.id == id; });
  return it == list.end() ? nullptr : &*it;
}

using DeviceListing = PulseTest;

TEST_F(DeviceListing, ShowsTheNullSinkAndItsMonitor) {
  auto snapshot = devices_->snapshot();
  ASSERT_TRUE(snapshot) << snapshot.error().chain_text();
  const DeviceInfo* sink = find(snapshot->outputs, "brelk_null");
  ASSERT_NE(sink, nullptr);
  EXPECT_EQ(sink->direction, Direction::output);
  EXPECT_FALSE(sink->name.empty());
  EXPECT_EQ(sink->kind, "virtual");
  EXPECT_FALSE(sink->monitor);
  EXPECT_EQ(sink->default_config.rate, 48000u);
  // The device's own format may also be i24, which the list of stream formats below leaves out.
  EXPECT_TRUE(is_stream_format(sink->default_config.format) ||
              sink->default_config.format == SampleFormat::i24);
  // Every stream format is offered at the device's channel count, 48 kHz included.
  for (SampleFormat f : {SampleFormat::i16, SampleFormat::i32, SampleFormat::u8, SampleFormat::u16,
                         SampleFormat::f32, SampleFormat::f64}) {
    // A single range must match format, channel count and rate together: one from 44100 to 96000
    // would do, one from 8000 to 44100 would not. The printed name tells which format failed.
    EXPECT_TRUE(std::any_of(sink->ranges.begin(), sink->ranges.end(), [&](const ConfigRange& r) {
      return r.format == f && r.channels == sink->default_config.channels && r.min_rate <= 48000 &&
             r.max_rate >= 48000;
    })) << format_name(f);
  }

  const DeviceInfo* monitor = find(snapshot->inputs, "brelk_null.monitor");
  ASSERT_NE(monitor, nullptr);
  EXPECT_TRUE(monitor->monitor);
  EXPECT_EQ(monitor->direction, Direction::input);
  // A monitor records what a sink plays, so it belongs among the inputs and must not show up as an
  // output.
  EXPECT_EQ(find(snapshot->outputs, "brelk_null.monitor"), nullptr);

  // The test microphone: an input that is no monitor, a filter over the null sink's monitor.
  const DeviceInfo* mic = find(snapshot->inputs, "brelk_mic");
  ASSERT_NE(mic, nullptr);
  EXPECT_FALSE(mic->monitor);
  EXPECT_EQ(mic->over, "brelk_null.monitor");
  EXPECT_EQ(snapshot->default_input, "brelk_mic");
  EXPECT_EQ(snapshot->default_output, "brelk_null");
}

TEST_F(DeviceListing, DefaultsAreTheServerDefaults) {
  auto snapshot = devices_->snapshot();
  ASSERT_TRUE(snapshot) << snapshot.error().chain_text();
  // Asking pactl gives an answer that does not pass through `devices_`; trimming keeps surrounding
  // whitespace out of the comparison.
  auto sink = trimmed(run({"pactl", "get-default-sink"}).out);
  auto source = trimmed(run({"pactl", "get-default-source"}).out);
  ASSERT_TRUE(snapshot->default_output.has_value());
  EXPECT_EQ(*snapshot->default_output, sink);
  ASSERT_TRUE(snapshot->default_input.has_value());
  EXPECT_EQ(*snapshot->default_input, source);
  EXPECT_NE(find(snapshot->outputs, sink), nullptr);
  EXPECT_NE(find(snapshot->inputs, source), nullptr);
}

TEST_F(DeviceListing, NullSourceIsAnInputThatIsNoMonitor) {
  std::string name = unique_name("brelk_test_source");
  ScopedModule source("module-null-source", {"source_name=" + name});
  ASSERT_TRUE(source.loaded());
  auto snapshot = devices_->snapshot();
  ASSERT_TRUE(snapshot) << snapshot.error().chain_text();
  const DeviceInfo* input = find(snapshot->inputs, name);
  ASSERT_NE(input, nullptr);
  EXPECT_FALSE(input->monitor);
  EXPECT_EQ(input->kind, "virtual");
}

TEST_F(DeviceListing, FilterSourcesNameTheDeviceTheySitOn) {
  std::string master = unique_name("brelk_test_master");
  std::string filter = unique_name("brelk_test_filter");
  ScopedModule source("module-null-source", {"source_name=" + master});
  // The remap source refers to `master` by name, so the null source is loaded first; as locals,
  // the two are destroyed in the opposite order.
  ScopedModule remap("module-remap-source", {"source_name=" + filter, "master=" + master});
  ASSERT_TRUE(source.loaded() && remap.loaded());
  auto snapshot = devices_->snapshot();
  ASSERT_TRUE(snapshot) << snapshot.error().chain_text();
  const DeviceInfo* over = find(snapshot->inputs, filter);
  ASSERT_NE(over, nullptr);
  EXPECT_EQ(over->over, master);
  EXPECT_EQ(find(snapshot->inputs, master)->over, std::nullopt);
}

using DeviceEvents = PulseTest;

bool has(const std::vector<DeviceEvent>& events, DeviceEvent wanted) {
  return std::find(events.begin(), events.end(), wanted) != events.end();
}

TEST_F(DeviceEvents, LoadingAndUnloadingASinkIsReported) {
  Collector<DeviceEvent> events;
  // Subscribing before the module loads keeps the added events from slipping by. The callback
  // refers to `events`, which is declared earlier and so outlives the subscription.
  auto subscription = devices_->subscribe([&](const DeviceEvent& e) { events.add(e); });
  std::string name = unique_name("brelk_test_hotplug");
  ScopedModule sink("module-null-sink", {"sink_name=" + name});
  ASSERT_TRUE(sink.loaded());
  const DeviceEvent added_output{DeviceEvent::Kind::added, Direction::output, name};
  const DeviceEvent added_monitor{DeviceEvent::Kind::added, Direction::input, name + ".monitor"};
  // One null sink brings two devices, so two events are awaited; searching the whole list makes
  // their order irrelevant.
  EXPECT_TRUE(events.wait_until(
      [&](const auto& seen) { return has(seen, added_output) && has(seen, added_monitor); }));

  ASSERT_TRUE(sink.unload());
  const DeviceEvent removed_output{DeviceEvent::Kind::removed, Direction::output, name};
  const DeviceEvent removed_monitor{DeviceEvent::Kind::removed, Direction::input, name + ".monitor"};
  EXPECT_TRUE(events.wait_until(
      [&](const auto& seen) { return has(seen, removed_output) && has(seen, removed_monitor); }));

  auto snapshot = devices_->snapshot();
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(find(snapshot->outputs, name), nullptr);
}

// The only test that moves the server's defaults; it puts them back.
TEST_F(DeviceEvents, ChangingTheDefaultOutputIsReported) {
  TestSink sink;
  ASSERT_TRUE(sink.module.loaded());
  // Taken before the change, this holds the default to return to; the next check makes sure there
  // is a name to dereference later.
  auto before = devices_->snapshot();
  ASSERT_TRUE(before && before->default_output);
  Collector<DeviceEvent> events;
  auto subscription = devices_->subscribe([&](const DeviceEvent& e) { events.add(e); });
  ASSERT_EQ(run({"pactl", "set-default-sink", sink.name}).status, 0);
  EXPECT_TRUE(events.wait_until([&](const auto& seen) {
    return has(seen, {DeviceEvent::Kind::default_changed, Direction::output, sink.name});
  }));
  ASSERT_EQ(run({"pactl", "set-default-sink", *before->default_output}).status, 0);
  // Going back is a change of its own and must be reported under the old name; the earlier event
  // carries `sink.name` instead.
  EXPECT_TRUE(events.wait_until([&](const auto& seen) {
    return has(seen, {DeviceEvent::Kind::default_changed, Direction::output, *before->default_output});
  }));
  auto after = devices_->snapshot();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->default_output, before->default_output);
}

// The kept subscription is the control: once it has seen the new source, the event did go out, so
// an empty `dropped` list means something.
TEST_F(DeviceEvents, ADroppedSubscriptionHearsNothingMore) {
  Collector<DeviceEvent> kept;
  Collector<DeviceEvent> dropped;
  auto keep = devices_->subscribe([&](const DeviceEvent& e) { kept.add(e); });
  auto drop = devices_->subscribe([&](const DeviceEvent& e) { dropped.add(e); });
  drop.reset();
  std::string name = unique_name("brelk_test_quiet");
  ScopedModule source("module-null-source", {"source_name=" + name});
  ASSERT_TRUE(source.loaded());
  EXPECT_TRUE(kept.wait_until([&](const auto& seen) {
    return has(seen, {DeviceEvent::Kind::added, Direction::input, name});
  }));
  EXPECT_TRUE(dropped.items().empty());
}

// Destroys the device object first and the subscription second. There is no value to compare: the
// test passes when the late release neither crashes nor hangs.
TEST_F(DeviceEvents, ASubscriptionMayOutliveTheDevices) {
  auto subscription = devices_->subscribe([](const DeviceEvent&) {});
  devices_.reset();
  subscription.reset();
}

}  // namespace
}  // namespace brelk::audio::testing
