/*
 * Checks the conversion of raw request bytes to samples, then sends one device request through a
 * real command table and dispatcher over fake devices and a fake screen source. The second test
 * queues the request, runs the event loop until it has no work left and only then reads the JSON
 * answer.
 */
#include "app/audio/audio_commands.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <vector>

#include "app/commands/dispatcher.h"
#include "app/shell/fake_app_handle.h"
#include "core/audio/test_support.h"
#include "core/screen/fake_capture_platform.h"

namespace brelk::app {
namespace {

TEST(PlayPcmBody, AtMostSixSecondsOfLittleEndianSamples) {
  struct Case {
    std::size_t bytes;
    std::size_t samples;
  };
  // A million bytes would be 500000 samples and are cut to 288000; three bytes leave one whole
  // sample, and a single byte leaves none.
  for (auto [bytes, samples] : {Case{1'000'000, 288'000}, Case{3, 1}, Case{1, 0}, Case{0, 0}}) {
    std::vector<std::uint8_t> body(bytes, 0);
    EXPECT_EQ(pcm_of_body(body).size(), samples) << bytes;
  }
  // Three pairs that tell byte order and sign apart: swapped bytes would give 0x3412 for the
  // first, and the last is the lowest 16-bit value.
  std::vector<std::uint8_t> body{0x34, 0x12, 0xff, 0xff, 0x00, 0x80};
  EXPECT_EQ(pcm_of_body(body), (std::vector<std::int16_t>{0x1234, -1, -32768}));
}

TEST(DevicesCommand, OffersTheSoundDevicesScreensAndWindowsAtOnce) {
  audio_engine::testing::FakeHost host;
  audio_engine::InlineBlocking blocking;
  boost::asio::io_context io;
  audio_engine::EmitEvent emit = [](std::string_view, const nlohmann::json&) {};
  auto checks =
      std::make_shared<audio_engine::MicChecks>(host.engine, blocking, host.clock, io.get_executor(), emit);
  auto voice_test = std::make_shared<audio_engine::VoiceTest>(host.engine, checks, blocking, host.clock, emit,
                                                              [] { return std::nullopt; });
  screen::testing::FakeCapturePlatform capture;
  // One screen and one window with different fields, so an entry put in the wrong list would show.
  capture.monitor_list = {
      {.name = "left", .device_name = "DP-1", .index = 1, .width = 1920, .height = 1080, .primary = true}};
  capture.window_list = {{.id = 77, .title = "Editor", .width = 800, .height = 600, .pid = 4242}};
  commands::CommandTable table;
  ASSERT_TRUE(bind_audio_commands(
      table, AudioCommandDeps{host.engine, checks, voice_test, blocking, host.clock,
                              std::make_shared<std::atomic<std::uint32_t>>(80), capture}));
  FakeAppHandle app;
  commands::Dispatcher dispatcher{table, io.get_executor(), commands::CallContext{&app}};
  // Stays empty until the reply callback runs; the callback refers to it, so it is declared before
  // the dispatch.
  std::optional<commands::Outcome> outcome;
  ASSERT_TRUE(dispatcher.dispatch(commands::Invocation{"brelk_devices", nlohmann::json::object(),
                                                       [&](commands::Outcome o) { outcome = std::move(o); },
                                                       "main"}));
  io.run();
  // The first half proves that a reply came, the second that it was not an error.
  ASSERT_TRUE(outcome && *outcome);
  const auto& answer = std::get<nlohmann::json>((*outcome)->value);
  EXPECT_EQ(answer["audio"]["inputs"][0]["id"], "usb-mic");
  ASSERT_EQ(answer["screens"].size(), 1U);
  EXPECT_EQ(answer["screens"][0]["primary"], true);
  EXPECT_EQ(answer["screens"][0]["window"], false);
  ASSERT_EQ(answer["windows"].size(), 1U);
  EXPECT_EQ(answer["windows"][0]["id"], 77);
  EXPECT_EQ(answer["windows"][0]["title"], "Editor");
}

}  // namespace
}  // namespace brelk::app
