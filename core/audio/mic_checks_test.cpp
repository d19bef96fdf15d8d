#include "core/audio/mic_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <string>
#include <vector>

#include "base/runtime/task.h"
#include "base/runtime/test_support.h"
#include "core/audio/test_support.h"

namespace brelk::audio_engine {
namespace {

using namespace std::chrono_literals;

using testing::store;

// Member order matters: `checks` is built from the host, the blocking runner and the context, and
// its callback writes to `events`, so all of them are declared before it and destroyed after it.
struct Checks : ::testing::Test {
  boost::asio::io_context io;
  testing::FakeHost host;
  InlineBlocking blocking;
  std::vector<std::pair<std::string, nlohmann::json>> events;
  MicChecks checks{host.engine, blocking, host.clock, io.get_executor(),
                   [this](std::string_view event, const nlohmann::json& payload) {
                     events.emplace_back(std::string(event), payload);
                   }};
  testing::SineSource sine{host.mic_config, 440, 0.5};

  // 10 ms of virtual time with one microphone period, when the microphone is open.
  void tick(bool deliver = true) {
    // Delivers sound only while a capture is open; the clock advances either way, so timeouts can
    // be tested without sound.
    if (deliver && host.devices.open_captures() > 0) {
      host.devices.deliver("", sine.period());
    }
    rt::testing::advance_and_run(host.clock, io, 10ms);
  }

  std::vector<std::string> record_phases() const {
    std::vector<std::string> out;
    for (const auto& [event, payload] : events) {
      if (event == "brelk://mic-record") {
        auto p = payload.at("phase").get<std::string>();
        // Folds runs of the same phase into one entry, since the number of progress events depends
        // on polling.
        if (out.empty() || out.back() != p)
          out.push_back(p);
      }
    }
    return out;
  }
};

TEST_F(Checks, RecordingCheckRecordsThenPlaysBack) {
  std::optional<Result<void>> result;
  rt::spawn(io.get_executor(), store(&result, checks.mic_record(1)), "record");
  // Up to 3 s of virtual time: 1 s of recording, then playback with its 250 ms margin and the
  // polling steps.
  for (int i = 0; i < 300 && !result; ++i) {
    tick();
  }
  ASSERT_TRUE(result);
  EXPECT_TRUE(*result);
  EXPECT_EQ(record_phases(), (std::vector<std::string>{"recording", "playing", "done"}));
  EXPECT_EQ(host.engine->microphone_users(), 0u);
  EXPECT_EQ(host.engine->output_users(), 0u);
  // Taking the flag works only if the finished recording cleared it. The call sets it again, so it
  // comes last.
  EXPECT_TRUE(checks.try_start_recording()) << "the busy flag is clear again";
}

TEST_F(Checks, ASecondRecordingIsRefusedAndASilentMicrophoneReported) {
  std::optional<Result<void>> first;
  std::optional<Result<void>> second;
  rt::spawn(io.get_executor(), store(&first, checks.mic_record(0)), "first");
  rt::spawn(io.get_executor(), store(&second, checks.mic_record(0)), "second");
  // Time does not move here: the first call waits in its poll while the second is refused straight
  // away.
  rt::testing::run_ready(io);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->error().message(), "code:recording_busy: запись уже идёт");
  // A length of 0 still gets a 4 s deadline, and 500 ticks cover 5 s.
  for (int i = 0; i < 500 && !first; ++i) {
    tick(false);  // the microphone delivers nothing
  }
  ASSERT_TRUE(first);
  EXPECT_EQ(first->error().message(), "code:mic_silent: микрофон не дал звука — проверьте устройство");
  EXPECT_GE(host.clock.now().time_since_epoch(), 4s);
}

// The deadline is computed in 64 bits: the largest `secs` does not wrap it into the past.
TEST_F(Checks, TheLargestDurationDoesNotEndAtOnce) {
  std::optional<Result<void>> result;
  rt::spawn(io.get_executor(), store(&result, checks.mic_record(UINT32_MAX)), "long");
  for (int i = 0; i < 1000; ++i) {
    tick(false);
  }
  // After 10 s of silence the call must still be waiting.
  EXPECT_FALSE(result);
  checks.mic_record_stop();
  // The stop is seen at the next 100 ms poll, and 20 ticks cover 200 ms.
  for (int i = 0; i < 20 && !result; ++i) {
    tick(false);
  }
  ASSERT_TRUE(result);
  EXPECT_TRUE(*result);
  // Searched from the back because the idle level event can follow the last recording event.
  auto last = std::find_if(events.rbegin(), events.rend(),
                           [](const auto& e) { return e.first == "brelk://mic-record"; });
  ASSERT_NE(last, events.rend());
  EXPECT_EQ(last->second.value("stopped", false), true);
}

TEST_F(Checks, StaleSwitchesAreIgnoredAndLevelEventsEndWithAnIdleOne) {
  auto call = [&](bool on, std::uint64_t seq) {
    std::optional<Result<records::AudioStatus>> status;
    rt::spawn(io.get_executor(), store(&status, checks.mic_test(on, seq)), "test");
    rt::testing::run_ready(io);
    // The switch must finish without the clock moving, and without an error.
    EXPECT_TRUE(status && *status);
  };
  call(true, 7);
  // A newer number with the same state is accepted but must not count the microphone twice.
  call(true, 8);
  EXPECT_EQ(host.engine->microphone_users(), 1u);
  call(false, 5);  // late: ignored
  EXPECT_EQ(host.engine->microphone_users(), 1u);
  for (int i = 0; i < 10; ++i)
    tick();
  call(false, 9);
  EXPECT_EQ(host.engine->microphone_users(), 0u);
  // The emitter sees the empty listener count only when its 50 ms sleep ends, so time has to pass
  // before the idle event.
  for (int i = 0; i < 20; ++i)
    tick();
  std::size_t levels = 0;
  for (const auto& [event, payload] : events) {
    levels += event == "brelk://mic-level";
  }
  EXPECT_GE(levels, 2u);
  const auto& last = events.back();
  EXPECT_EQ(last.first, "brelk://mic-level");
  EXPECT_EQ(last.second.at("db"), -100);
  EXPECT_EQ(last.second.at("open"), false);
  auto count = events.size();
  for (int i = 0; i < 20; ++i)
    tick();
  EXPECT_EQ(events.size(), count) << "no level events after the idle one";
}

}  // namespace
}  // namespace brelk::audio_engine
