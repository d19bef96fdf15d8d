/*
 * Compares complete log lines, byte for byte, after they have passed through Subscriber, LogWriter
 * and LineFormatter into real files. A fixed clock makes the time stamps predictable, and a
 * temporary file stands in for standard error so that both outputs can be read back. The last test
 * covers the process-wide subscriber, which the others avoid by calling their own instance.
 */
#include "base/log/line_format.h"

#include <gtest/gtest.h>

#include "base/log/subscriber.h"
#include "base/log/test_temp_dir.h"
#include "base/log/writer.h"

namespace brelk::log {
namespace {

using namespace std::chrono_literals;
using testing_support::read_file;
using testing_support::TempDir;

// 2026-12-16T03:36:01.123456789Z
const auto kFixedTime = std::chrono::system_clock::time_point(1'797'392'161s + 123'456'789ns);

// The fraction 123456789 ns must print as .123456; rounding to nearest would give .123457.
TEST(Timestamp, IsUtcWithMicrosecondsRoundedDown) {
  EXPECT_EQ(format_timestamp(kFixedTime), "2026-12-16T03:36:01.123456Z");
  EXPECT_EQ(format_timestamp(std::chrono::system_clock::time_point(0s)), "1970-01-01T00:00:00.000000Z");
}

// A subscriber with the real writer whose error stream and file are files in a temporary folder.
class Lines : public testing::Test {
 protected:
  // The filter lets trace and above through for each target except `quiet` and those below it.
  // Subscriber::write does not consult it, so it matters only to the test that calls enabled.
  Lines()
      : error_stream_(*LogFile::open(dir_.path() / "stderr")),
        writer_(std::make_shared<LogWriter>(error_stream_.fd(), LogFile::open(dir_.path() / "brelk.log"))),
        subscriber_(Filter::parse("trace,quiet=off", {}), writer_, [] { return kFixedTime; }) {}

  std::string error_text() const { return read_file(dir_.path() / "stderr"); }
  std::string file_text() const { return read_file(dir_.path() / "brelk.log"); }

  // Declaration order matters: the folder must exist before the files are opened in it, and
  // error_stream_ must be open before its descriptor is handed to writer_. Destruction runs in
  // reverse, so the folder goes last.
  TempDir dir_;
  LogFile error_stream_;
  std::shared_ptr<LogWriter> writer_;
  Subscriber subscriber_;
};

TEST_F(Lines, ExactFormatPerLevelWithFields) {
  subscriber_.write(Level::info, "zorv_brelk", "Zorv Brelk 0.5.14 started");
  subscriber_.write(Level::warn, "brelk_core::sync", "sync: retrying",
                    {{"attempt", "3"}, {"delay_ms", "500"}});
  subscriber_.write(Level::error, "brelk_core::audio", "audio: no device");
  subscriber_.write(Level::debug, "brelk_matrix::http", "GET /sync");
  subscriber_.write(Level::trace, "t", "x");
  const std::string expected =
      "2026-12-16T03:36:01.123456Z  INFO zorv_brelk: Zorv Brelk 0.5.14 started\n"
      "2026-12-16T03:36:01.123456Z  WARN brelk_core::sync: sync: retrying attempt=3 delay_ms=500\n"
      "2026-12-16T03:36:01.123456Z ERROR brelk_core::audio: audio: no device\n"
      "2026-12-16T03:36:01.123456Z DEBUG brelk_matrix::http: GET /sync\n"
      "2026-12-16T03:36:01.123456Z TRACE t: x\n";
  // The same text is expected in both outputs, so neither may add colours or drop a level.
  EXPECT_EQ(file_text(), expected);
  EXPECT_EQ(error_text(), expected);
}

TEST_F(Lines, OpenSpansComeFirstOutermostFirst) {
  {
    // Spans register with the current thread rather than with a subscriber, which is why the
    // fixture's own instance shows them.
    Span outer("session", {{"user", "@a:example.org"}, {"device", "DEV"}});
    Span inner("sync");
    subscriber_.write(Level::info, "brelk_core::sync", "sync: done", {{"rooms", "4"}});
  }
  // Both guards ended with the block above, so this line must carry no span prefix.
  subscriber_.write(Level::info, "brelk_core::sync", "after");
  EXPECT_EQ(
      file_text(),
      "2026-12-16T03:36:01.123456Z  INFO session{user=@a:example.org device=DEV}:sync: brelk_core::sync: "
      "sync: done rooms=4\n"
      "2026-12-16T03:36:01.123456Z  INFO brelk_core::sync: after\n");
}

TEST_F(Lines, FilterIsAskedBeforeWriting) {
  EXPECT_FALSE(subscriber_.enabled(Level::error, "quiet::x"));
  EXPECT_TRUE(subscriber_.enabled(Level::trace, "loud"));
}

// Covers the case where no log file could be opened: the writer gets nullopt and the line must
// still reach the error stream.
TEST(LogWriter, WithoutAFileWritesToTheErrorStreamOnly) {
  TempDir dir;
  LogFile error_stream = *LogFile::open(dir.path() / "stderr");
  auto writer = std::make_shared<LogWriter>(error_stream.fd(), std::nullopt);
  Subscriber subscriber(Filter::default_filter(), writer, [] { return kFixedTime; });
  subscriber.write(Level::warn, "x", "still here");
  EXPECT_FALSE(writer->has_file());
  EXPECT_EQ(read_file(dir.path() / "stderr"), "2026-12-16T03:36:01.123456Z  WARN x: still here\n");
}

// The first installation lasts for the rest of the process, so this test needs a process in which
// nothing has installed a subscriber before.
TEST(Global, SecondInstallFails) {
  auto make = [] {
    return std::make_unique<Subscriber>(Filter::parse("off", {}),
                                        std::make_shared<LogWriter>(-1, std::nullopt));
  };
  ASSERT_TRUE(install_global(make()).has_value());
  auto second = install_global(make());
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().message(), "a global subscriber is already installed");
  // The first subscriber is still the one being asked, and its `off` filter refuses even errors.
  EXPECT_FALSE(enabled(Level::error, "anything"));
}

}  // namespace
}  // namespace brelk::log
