#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "base/runtime/thread_name.h"
#include "platform/audio/pulse/fixture.h"
#include "platform/audio/pulse/stream_setup.h"

namespace brelk::audio::testing {
namespace {

// One sample of a stream buffer as a value in [-1, 1).
double sample_value(SampleFormat format, const std::byte* p) {
  switch (format) {
    case SampleFormat::i16: {
      std::int16_t v;
      std::memcpy(&v, p, 2);
      return v / 32768.0;
    }
    case SampleFormat::i32: {
      std::int32_t v;
      std::memcpy(&v, p, 4);
      return v / 2147483648.0;
    }
    case SampleFormat::u8:
      return (static_cast<int>(std::to_integer<std::uint8_t>(*p)) - 128) / 128.0;
    case SampleFormat::u16: {
      std::uint16_t v;
      std::memcpy(&v, p, 2);
      return (static_cast<int>(v) - 32768) / 32768.0;
    }
    case SampleFormat::f32: {
      float v;
      std::memcpy(&v, p, 4);
      return v;
    }
    case SampleFormat::f64: {
      double v;
      std::memcpy(&v, p, 8);
      return v;
    }
    default:
      return 0;
  }
}

void store_value(SampleFormat format, std::byte* p, double x) {
  switch (format) {
    case SampleFormat::i16: {
      auto v = static_cast<std::int16_t>(x * 32767);
      std::memcpy(p, &v, 2);
      return;
    }
    case SampleFormat::i32: {
      auto v = static_cast<std::int32_t>(x * 2147483647.0);
      std::memcpy(p, &v, 4);
      return;
    }
    case SampleFormat::u8:
      *p = static_cast<std::byte>(static_cast<int>(128 + x * 127));
      return;
    case SampleFormat::u16: {
      auto v = static_cast<std::uint16_t>(32768 + x * 32767);
      std::memcpy(p, &v, 2);
      return;
    }
    case SampleFormat::f32: {
      auto v = static_cast<float>(x);
      std::memcpy(p, &v, 4);
      return;
    }
    case SampleFormat::f64:
      std::memcpy(p, &x, 8);
      return;
    default:
      return;
  }
}

StreamOptions options(std::string device, StreamConfig config = {}) {
  StreamOptions o;
  o.device_id = std::move(device);
  o.config = config;
  o.realtime = false;
  return o;
}

struct FormatCase {
  StreamConfig play;
  StreamConfig capture;
};

FormatCase same(SampleFormat format, std::uint16_t channels) {
  return {{48000, channels, format}, {48000, channels, format}};
}

std::string config_name(const StreamConfig& c) {
  return std::string(format_name(c.format)) + "x" + std::to_string(c.channels) + "_" + std::to_string(c.rate);
}

std::string case_name(const ::testing::TestParamInfo<FormatCase>& info) {
  if (info.param.play == info.param.capture) {
    return config_name(info.param.play);
  }
  return config_name(info.param.play) + "_to_" + config_name(info.param.capture);
}

class ToneRoundTrip : public PulseTest, public ::testing::WithParamInterface<FormatCase> {};

// A 1 kHz tone at half scale played into a sink comes back from its monitor at the right pitch and level,
// in whole 10 ms periods of the asked format (the server converts rate and channels between the two).
TEST_P(ToneRoundTrip, ToneInToneOut) {
  TestSink sink;
  ASSERT_TRUE(sink.module.loaded());
  const StreamConfig play_config = GetParam().play;
  const StreamConfig config = GetParam().capture;
  constexpr double kFrequency = 1000;
  constexpr double kAmplitude = 0.5;

  std::size_t t = 0;
  PlaybackCallbacks play;
  play.on_fill = [&](const MutableSampleBlock& block) {
    std::size_t size = bytes_per_sample(block.format);
    for (std::size_t f = 0; f < block.frames; ++f, ++t) {
      double x = kAmplitude *
                 std::sin(2 * std::numbers::pi * kFrequency * static_cast<double>(t) / play_config.rate);
      for (std::size_t c = 0; c < block.channels; ++c) {
        store_value(block.format, block.bytes.data() + (f * block.channels + c) * size, x);
      }
    }
  };
  StreamOptions out = options(sink.name, play_config);
  out.stream_name = "test tone";
  auto playback = devices_->open_playback(out, std::move(play));
  ASSERT_TRUE(playback) << playback.error().chain_text();
  EXPECT_EQ((*playback)->report().device_id, sink.name);
  EXPECT_EQ((*playback)->report().config, play_config);

  Collector<std::vector<double>> periods;
  std::atomic<int> bad_blocks{0};
  CaptureCallbacks capture_cb;
  capture_cb.on_data = [&](const SampleBlock& block) {
    if (block.frames != config.rate / 100 || block.channels != config.channels ||
        block.format != config.format || block.bytes.size() != config.period_bytes()) {
      ++bad_blocks;
    }
    std::vector<double> first_channel(block.frames);
    std::size_t size = bytes_per_sample(block.format);
    for (std::size_t f = 0; f < block.frames; ++f) {
      first_channel[f] = sample_value(block.format, block.bytes.data() + f * block.channels * size);
    }
    periods.add(std::move(first_channel));
  };
  StreamOptions in = options(sink.monitor(), config);
  auto capture = devices_->open_capture(in, std::move(capture_cb));
  ASSERT_TRUE(capture) << capture.error().chain_text();
  EXPECT_EQ((*capture)->report().device_id, sink.monitor());

  ASSERT_TRUE((*capture)->start());
  ASSERT_TRUE((*playback)->start());
  // The tone is judged on the latest 30 periods that carry sound, once 40 have. A late callback on a
  // busy machine leaves a gap in a period now and then, so the judgement is asked again of each later
  // window until one meets it or the deadline passes; a wrong conversion never meets it.
  auto loud = [](const std::vector<double>& p) { return rms_dbfs(p) > -40; };
  const double expected_level = 20 * std::log10(kAmplitude / std::sqrt(2.0));
  struct Judgement {
    double tone = 0;
    double second_harmonic = 1;
    double median_level = -100;
    bool met(double expected) const {
      return tone >= 0.75 && second_harmonic < 0.05 && std::abs(median_level - expected) <= 1.0;
    }
  };
  auto judge = [&](const std::vector<std::vector<double>>& window) {
    std::vector<double> levels;
    for (const auto& p : window) {
      levels.push_back(rms_dbfs(p));
    }
    std::nth_element(levels.begin(), levels.begin() + 15, levels.end());
    return Judgement{periods_with_tone(window, kFrequency, config.rate),
                     mean_share(window, 2 * kFrequency, config.rate), levels[15]};
  };
  Judgement last;
  std::vector<std::size_t> sounding;  // indices of the periods that carry sound
  std::size_t scanned = 0;
  periods.wait_until([&](const auto& seen) {
    const std::size_t before = sounding.size();
    for (; scanned < seen.size(); ++scanned) {
      if (loud(seen[scanned])) {
        sounding.push_back(scanned);
      }
    }
    if (sounding.size() < 40 || sounding.size() == before) {
      return false;
    }
    std::vector<std::vector<double>> window;
    for (auto i = sounding.end() - 30; i != sounding.end(); ++i) {
      window.push_back(seen[*i]);
    }
    last = judge(window);
    return last.met(expected_level);
  });
  capture->reset();
  playback->reset();

  ASSERT_GE(sounding.size(), 40U) << "too few periods carried sound";
  EXPECT_EQ(bad_blocks.load(), 0);
  // 1 kHz is ten whole cycles per 10 ms period at any rate.
  EXPECT_GE(last.tone, 0.75);
  EXPECT_LT(last.second_harmonic, 0.05);
  EXPECT_NEAR(last.median_level, expected_level, 1.0) << "median level";
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ToneRoundTrip,
    ::testing::Values(same(SampleFormat::i16, 1), same(SampleFormat::i32, 1), same(SampleFormat::u8, 1),
                      same(SampleFormat::u16, 1), same(SampleFormat::f32, 1), same(SampleFormat::f64, 1),
                      same(SampleFormat::f32, 2), same(SampleFormat::i16, 2),
                      FormatCase{{48000, 1, SampleFormat::i16}, {44100, 2, SampleFormat::f32}},
                      FormatCase{{48000, 2, SampleFormat::f64}, {16000, 1, SampleFormat::u16}}),
    case_name);

using StreamOpening = PulseTest;

// With no device named, streams take the server's defaults: the test microphone hears the test sink.
// Other tests may play into the same sink, so the tone has a frequency of its own and the bar is lower.
TEST_F(StreamOpening, DefaultDevicesCarryATone) {
  constexpr double kFrequency = 1200;
  std::size_t t = 0;
  PlaybackCallbacks play;
  play.on_fill = [&](const MutableSampleBlock& block) {
    auto samples = block.samples<std::int16_t>();
    for (auto& s : samples) {
      s = static_cast<std::int16_t>(
          12000 * std::sin(2 * std::numbers::pi * kFrequency * static_cast<double>(t++) / 48000));
    }
  };
  auto playback = devices_->open_playback(options(""), std::move(play));
  ASSERT_TRUE(playback) << playback.error().chain_text();
  EXPECT_EQ((*playback)->report().device_id, "brelk_null");

  Collector<std::vector<double>> periods;
  CaptureCallbacks cb;
  cb.on_data = [&](const SampleBlock& block) {
    std::vector<double> x;
    for (auto s : block.samples<const std::int16_t>()) {
      x.push_back(s / 32768.0);
    }
    periods.add(std::move(x));
  };
  auto capture = devices_->open_capture(options(""), std::move(cb));
  ASSERT_TRUE(capture) << capture.error().chain_text();
  EXPECT_EQ((*capture)->report().device_id, "brelk_mic");
  ASSERT_TRUE((*capture)->start());
  ASSERT_TRUE((*playback)->start());
  ASSERT_TRUE(periods.wait_until([&](const auto& seen) {
    if (seen.size() < 20) {
      return false;
    }
    return periods_with_tone({seen.end() - 20, seen.end()}, kFrequency, 48000, 0.5) > 0.5;
  }));
}

// The server asks for part of a period at a time (half a period beyond its own latency); the stream
// renders just what it asks, never more than a period, so no render comes before its time.
TEST_F(StreamOpening, PlaybackRendersWhatTheServerAsksFor) {
  Collector<std::size_t> blocks;
  PlaybackCallbacks play;
  play.on_fill = [&](const MutableSampleBlock& block) { blocks.add(block.frames); };
  auto playback = devices_->open_playback(options(""), std::move(play));
  ASSERT_TRUE(playback) << playback.error().chain_text();
  ASSERT_TRUE((*playback)->start());
  ASSERT_TRUE(blocks.wait_until([](const auto& seen) { return seen.size() >= 40; }));
  const auto seen = blocks.items();
  const std::size_t period = StreamConfig{}.period_frames();
  EXPECT_TRUE(std::ranges::all_of(seen, [&](std::size_t frames) { return frames > 0 && frames <= period; }));
  EXPECT_TRUE(std::ranges::any_of(seen, [&](std::size_t frames) { return frames < period; }));
}

// A program that fills its playback too late leaves the server without sound: each time it runs dry is
// counted, and a stream that keeps up counts nothing until then.
TEST_F(StreamOpening, APlaybackThatRunsDryCountsItsUnderflows) {
  Collector<std::size_t> fills;
  std::size_t count = 0;  // on the stream's thread
  PlaybackCallbacks play;
  play.on_fill = [&](const MutableSampleBlock& block) {
    fills.add(block.frames);
    if (++count == 40) {
      std::this_thread::sleep_for(300ms);  // far longer than the stream's buffer: the server runs dry
    }
  };
  auto playback = devices_->open_playback(options(""), std::move(play));
  ASSERT_TRUE(playback) << playback.error().chain_text();
  EXPECT_EQ((*playback)->glitches(), 0U);
  ASSERT_TRUE((*playback)->start());
  ASSERT_TRUE(fills.wait_until([&](const auto&) { return (*playback)->glitches() > 0; }));
}

// The index of our capture stream on the server, found by its name.
std::string source_output_index(const std::string& stream_name) {
  auto listing = run({"pactl", "list", "source-outputs"}).out;
  auto at = listing.find("media.name = \"" + stream_name + "\"");
  if (at == std::string::npos) {
    return {};
  }
  auto begin = listing.rfind("Source Output #", at);
  auto digits = begin + std::strlen("Source Output #");
  return listing.substr(digits, listing.find('\n', digits) - digits);
}

// A stream on the default device may be moved by the server (or the user); it reports where it went.
// When that device goes, the server takes the stream back to the default instead of ending it.
TEST_F(StreamOpening, AMovedStreamReportsItsNewDevice) {
  std::string other = unique_name("brelk_test_other_mic");
  ScopedModule source("module-null-source", {"source_name=" + other});
  ASSERT_TRUE(source.loaded());
  Collector<StreamEvent> events;
  StreamOptions o = options("");
  o.stream_name = unique_name("moving");
  auto capture = devices_->open_capture(
      o, {.on_data = [](const SampleBlock&) {}, .on_event = [&](const StreamEvent& e) { events.add(e); }});
  ASSERT_TRUE(capture) << capture.error().chain_text();
  ASSERT_TRUE((*capture)->start());
  auto index = source_output_index(o.stream_name);
  ASSERT_FALSE(index.empty());
  ASSERT_EQ(run({"pactl", "move-source-output", index, other}).status, 0);
  ASSERT_TRUE(events.wait_until([](const auto& seen) { return !seen.empty(); }));
  EXPECT_EQ(events.items()[0].kind, StreamEvent::Kind::moved);
  EXPECT_EQ(events.items()[0].device_id, other);
  EXPECT_EQ((*capture)->report().device_id, "brelk_mic") << "the report keeps what was opened";

  ASSERT_TRUE(source.unload());
  ASSERT_TRUE(events.wait_until([](const auto& seen) { return seen.size() >= 2; }));
  EXPECT_EQ(events.items()[1].kind, StreamEvent::Kind::moved);
  EXPECT_EQ(events.items()[1].device_id, "brelk_mic");
}

class DeviceLoss : public PulseTest, public ::testing::WithParamInterface<Direction> {};

// Unloading the device under a running stream ends it with a device_lost event; dropping it afterwards
// is clean.
TEST_P(DeviceLoss, IsReportedAndTheStreamEndsCleanly) {
  TestSink sink;
  ASSERT_TRUE(sink.module.loaded());
  Collector<StreamEvent> events;
  std::unique_ptr<CaptureStream> capture;
  std::unique_ptr<PlaybackStream> playback;
  std::string device;
  if (GetParam() == Direction::input) {
    device = sink.monitor();
    CaptureCallbacks cb{.on_data = [](const SampleBlock&) {},
                        .on_event = [&](const StreamEvent& e) { events.add(e); }};
    auto opened = devices_->open_capture(options(device), std::move(cb));
    ASSERT_TRUE(opened) << opened.error().chain_text();
    capture = std::move(*opened);
    ASSERT_TRUE(capture->start());
  } else {
    device = sink.name;
    PlaybackCallbacks cb{.on_fill = [](const MutableSampleBlock&) {},
                         .on_event = [&](const StreamEvent& e) { events.add(e); }};
    auto opened = devices_->open_playback(options(device), std::move(cb));
    ASSERT_TRUE(opened) << opened.error().chain_text();
    playback = std::move(*opened);
    ASSERT_TRUE(playback->start());
  }
  ASSERT_TRUE(sink.module.unload());
  ASSERT_TRUE(events.wait_until([](const auto& seen) { return !seen.empty(); }));
  auto seen = events.items();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].kind, StreamEvent::Kind::device_lost) << seen[0].text;
  EXPECT_EQ(seen[0].device_id, device);
  if (capture) {
    EXPECT_FALSE(capture->start()) << "an ended stream does not start again";
  }
  capture.reset();
  playback.reset();
}

INSTANTIATE_TEST_SUITE_P(Directions, DeviceLoss, ::testing::Values(Direction::input, Direction::output),
                         [](const auto& p) { return p.param == Direction::input ? "capture" : "playback"; });

TEST_F(StreamOpening, AMissingDeviceIsAnError) {
  auto capture = devices_->open_capture(options(unique_name("brelk_no_such_source")), {});
  ASSERT_FALSE(capture);
  EXPECT_TRUE(capture.error().chain_text().starts_with("open capture: ")) << capture.error().chain_text();
}

TEST_F(StreamOpening, ConfigurationsThatCannotMakeTenMillisecondPeriodsAreRefused) {
  for (StreamConfig config :
       {StreamConfig{48000, 1, SampleFormat::i24}, StreamConfig{0, 1, SampleFormat::i16},
        StreamConfig{44150, 1, SampleFormat::i16}, StreamConfig{48000, 0, SampleFormat::f32},
        StreamConfig{48000, 33, SampleFormat::f32}}) {
    auto capture = devices_->open_capture(options("", config), {});
    EXPECT_FALSE(capture) << config.rate << " Hz " << config.channels << " ch " << format_name(config.format);
  }
}

struct RawCase {
  const char* name;
  bool echo_canceller;  // the filter is the server's echo canceller, else a channel remap
  bool raw;
  bool open_filter;  // open the filter source, else the device under it
  RawOutcome outcome;
  bool opens_master;
  bool as_client_default = false;  // named by the client's own default source, not by the stream
};

// The client's own default source (what libpulse reads as the program starts), for one test.
class ClientDefaultSource {
 public:
  explicit ClientDefaultSource(const std::string& name) { setenv("PULSE_SOURCE", name.c_str(), 1); }
  ~ClientDefaultSource() { unsetenv("PULSE_SOURCE"); }
  ClientDefaultSource(const ClientDefaultSource&) = delete;
  ClientDefaultSource& operator=(const ClientDefaultSource&) = delete;
};

class RawMode : public PulseTest, public ::testing::WithParamInterface<RawCase> {};

// A processing filter of the server over a null source standing for the microphone.
TEST_P(RawMode, SkipsTheServersProcessingFilters) {
  std::string master = unique_name("brelk_test_mic");
  std::string filter = unique_name("brelk_test_mic_filtered");
  TestSink speakers;
  ScopedModule source("module-null-source", {"source_name=" + master});
  std::optional<ScopedModule> module;
  if (GetParam().echo_canceller) {
    module.emplace("module-echo-cancel",
                   std::vector<std::string>{"source_master=" + master, "sink_master=" + speakers.name,
                                            "source_name=" + filter, "sink_name=" + filter + "_sink",
                                            "aec_method=webrtc"});
  } else {
    module.emplace("module-remap-source",
                   std::vector<std::string>{"source_name=" + filter, "master=" + master});
  }
  ASSERT_TRUE(speakers.module.loaded() && source.loaded() && module->loaded());
  const std::string opened = GetParam().open_filter ? filter : master;
  std::optional<ClientDefaultSource> client_default;
  if (GetParam().as_client_default) {
    client_default.emplace(opened);  // the server's default source stays another one
  }
  StreamOptions o = options(GetParam().as_client_default ? "" : opened);
  o.raw = GetParam().raw;
  auto capture = devices_->open_capture(o, {});
  ASSERT_TRUE(capture) << capture.error().chain_text();
  const OpenReport& report = (*capture)->report();
  EXPECT_EQ(report.raw, GetParam().outcome) << report.raw_text;
  EXPECT_EQ(report.device_id, GetParam().opens_master ? master : filter);
  EXPECT_EQ(report.raw_text.empty(), !GetParam().raw);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RawMode,
    ::testing::Values(
        RawCase{"echo_canceller_raw", true, true, true, RawOutcome::bypassed, true},
        RawCase{"echo_canceller_plain", true, false, true, RawOutcome::not_requested, false},
        RawCase{"remap_raw", false, true, true, RawOutcome::bypassed, true},
        RawCase{"under_the_filter_raw", false, true, false, RawOutcome::no_filter, true},
        RawCase{"remap_plain", false, false, true, RawOutcome::not_requested, false},
        RawCase{"remap_as_client_default_raw", false, true, true, RawOutcome::bypassed, true, true},
        RawCase{"under_the_filter_as_client_default_raw", false, true, false, RawOutcome::no_filter, true,
                true},
        RawCase{"remap_as_client_default_plain", false, false, true, RawOutcome::not_requested, false, true}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(StreamOpening, RawModeOnPlaybackIsReportedUnavailable) {
  TestSink sink;
  auto playback = devices_->open_playback(
      [&] {
        auto o = options(sink.name);
        o.raw = true;
        return o;
      }(),
      {});
  ASSERT_TRUE(playback) << playback.error().chain_text();
  EXPECT_EQ((*playback)->report().raw, RawOutcome::unavailable);
}

// The media role our stream shows the server, read back through pactl.
std::string role_of_stream(const std::string& stream_name) {
  auto listing = run({"pactl", "list", "sink-inputs"}).out;
  auto at = listing.find("media.name = \"" + stream_name + "\"");
  if (at == std::string::npos) {
    return "<no stream>";
  }
  auto begin = listing.rfind("Sink Input #", at);
  auto end = listing.find("Sink Input #", at);
  auto block = listing.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  auto role = block.find("media.role = \"");
  if (role == std::string::npos) {
    return "";
  }
  role += std::strlen("media.role = \"");
  return block.substr(role, block.find('"', role) - role);
}

// One test walks every ducking set-up in turn: the ducking module is loaded once per server.
TEST_F(StreamOpening, DuckingOptOutSaysWhatItCouldDo) {
  TestSink sink;
  auto open = [&](bool duck_others) {
    std::string name = unique_name("ducking");
    StreamOptions o = options(sink.name);
    o.duck_others = duck_others;
    o.stream_name = name;
    auto playback = devices_->open_playback(o, {});
    EXPECT_TRUE(playback) << playback.error().chain_text();
    return std::pair{std::move(*playback), name};
  };
  {
    auto [stream, name] = open(false);
    EXPECT_EQ(stream->report().ducking, DuckingOutcome::opted_out);
    EXPECT_NE(stream->report().ducking_text.find("runs no role-based ducking"), std::string::npos)
        << stream->report().ducking_text;
    EXPECT_EQ(role_of_stream(name), "");
  }
  {
    ScopedModule ducking("module-role-ducking", {});
    ASSERT_TRUE(ducking.loaded());
    auto [quiet, quiet_name] = open(false);
    EXPECT_EQ(quiet->report().ducking, DuckingOutcome::opted_out);
    EXPECT_NE(quiet->report().ducking_text.find("(phone)"), std::string::npos)
        << quiet->report().ducking_text;
    auto [ducking_stream, ducking_name] = open(true);
    EXPECT_EQ(ducking_stream->report().ducking, DuckingOutcome::ducks_others);
    EXPECT_EQ(role_of_stream(ducking_name), "phone");
  }
  {
    ScopedModule ducking("module-role-ducking", {"trigger_roles=no_role"});
    ASSERT_TRUE(ducking.loaded());
    auto [stream, name] = open(false);
    EXPECT_EQ(stream->report().ducking, DuckingOutcome::not_possible) << stream->report().ducking_text;
  }
}

struct ThreadFacts {
  int policy = -1;
  int nice = 0;
  std::string name;
  std::string full_name;
};

class SchedulingHint : public PulseTest, public ::testing::WithParamInterface<bool> {};

// What the report says about the stream thread's scheduling is what the thread really runs with.
TEST_P(SchedulingHint, ReportMatchesTheStreamThread) {
  TestSink sink;
  Collector<ThreadFacts> facts;
  CaptureCallbacks cb;
  cb.on_data = [&](const SampleBlock&) {
    ThreadFacts f;
    f.policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
    errno = 0;
    f.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    f.name = name;
    f.full_name = std::string(rt::current_thread_name());
    facts.add(f);
  };
  auto capture = devices_->open_capture(
      [&] {
        auto o = options(sink.monitor());
        o.realtime = GetParam();
        return o;
      }(),
      std::move(cb));
  ASSERT_TRUE(capture) << capture.error().chain_text();
  ASSERT_TRUE((*capture)->start());
  ASSERT_TRUE(facts.wait_until([](const auto& seen) { return !seen.empty(); }));
  ThreadFacts f = facts.items().front();
  const OpenReport& report = (*capture)->report();
  EXPECT_EQ(f.name, "brelk-audio-cap");
  EXPECT_EQ(f.full_name, "brelk-audio-capture");
  switch (report.realtime) {
    case RealtimeOutcome::realtime:
      EXPECT_EQ(f.policy, SCHED_FIFO);
      break;
    case RealtimeOutcome::raised_priority:
      EXPECT_EQ(f.policy, SCHED_OTHER);
      EXPECT_EQ(f.nice, -11);
      break;
    case RealtimeOutcome::unavailable:
    case RealtimeOutcome::not_requested:
      EXPECT_EQ(f.policy, SCHED_OTHER);
      break;
  }
  EXPECT_EQ(report.realtime == RealtimeOutcome::not_requested, !GetParam()) << report.realtime_text;
  EXPECT_EQ(report.realtime_text.empty(), !GetParam());
}

// Playback keeps one period queued and is asked for half a period at a time; capture hands over one
// period at a time; everything else is the server's to choose.
TEST(BufferAttr, AsksForTenMillisecondPeriodsAndOneQueuedForPlayback) {
  constexpr auto kServer = static_cast<std::uint32_t>(-1);
  struct Case {
    Direction direction;
    std::size_t period;
    pa_buffer_attr expected;  // maxlength, tlength, prebuf, minreq, fragsize
  };
  const Case cases[] = {
      {Direction::output, 1920, {kServer, 1920, kServer, 960, kServer}},  // 48 kHz stereo 16-bit
      {Direction::output, 960, {kServer, 960, kServer, 480, kServer}},    // 48 kHz mono 16-bit
      {Direction::input, 1920, {kServer, kServer, kServer, kServer, 1920}},
      {Direction::input, 3528, {kServer, kServer, kServer, kServer, 3528}},  // 44.1 kHz stereo float
  };
  for (const auto& c : cases) {
    const pa_buffer_attr attr = pulse::buffer_attr(c.direction, c.period);
    EXPECT_EQ(attr.maxlength, c.expected.maxlength) << c.period;
    EXPECT_EQ(attr.tlength, c.expected.tlength) << c.period;
    EXPECT_EQ(attr.prebuf, c.expected.prebuf) << c.period;
    EXPECT_EQ(attr.minreq, c.expected.minreq) << c.period;
    EXPECT_EQ(attr.fragsize, c.expected.fragsize) << c.period;
  }
}

INSTANTIATE_TEST_SUITE_P(Asked, SchedulingHint, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "realtime" : "plain"; });

}  // namespace
}  // namespace brelk::audio::testing
