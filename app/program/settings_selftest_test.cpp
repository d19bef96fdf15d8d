/*
 * Checks how a self-test's outcome becomes report text and an exit code, first on selftest_report
 * alone, then through the whole task. The task tests go through run_task, which runs the coroutine
 * on its own io_context with a preset outcome and a fake shell that keeps the exit code; file_text
 * then reads back what reached the disk.
 */
#include "app/program/settings_selftest.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <fstream>
#include <sstream>

#include "app/shell/fake_app_handle.h"
#include "base/log/test_temp_dir.h"

namespace brelk::app {
namespace {

using nlohmann::json;

struct ReportCase {
  const char* name;
  Result<json> outcome;
  int code;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in its messages
// instead of the raw value.
void PrintTo(const ReportCase& c, std::ostream* out) {
  *out << c.name;
}

class Reports : public ::testing::TestWithParam<ReportCase> {};

TEST_P(Reports, OnlyAnObjectWhosePassIsTrueEndsWithZero) {
  EXPECT_EQ(selftest_report(GetParam().outcome).exit_code, GetParam().code);
}

// Only a boolean true counts: the text "true" and the number 1 both end with 1, and so does an
// array, even one that holds a passing object. The names become part of the test names, so they
// must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Values, Reports,
                         ::testing::Values(ReportCase{"passed", json{{"pass", true}, {"raw", true}}, 0},
                                           ReportCase{"failed", json{{"pass", false}}, 1},
                                           ReportCase{"no_pass", json{{"raw", true}}, 1},
                                           ReportCase{"pass_as_text", json{{"pass", "true"}}, 1},
                                           ReportCase{"pass_as_number", json{{"pass", 1}}, 1},
                                           ReportCase{"not_an_object", json::array({json{{"pass", true}}}),
                                                      1},
                                           ReportCase{"error", fail("no microphone"), 1}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(SelftestReport, AnErrorIsReportedAsItsTextWithPassFalseMembersByName) {
  auto report = selftest_report(fail(Error("нет микрофона").context("the voice test recorded nothing")));
  EXPECT_EQ(report.text,
            "{\n  \"error\": \"the voice test recorded nothing: нет микрофона\",\n  \"pass\": false\n}");
}

TEST(SelftestReport, AValueIsWrittenPrettyWithTwoBlanksAndItsMembersByName) {
  auto report = selftest_report(json{{"raw", true}, {"modes", {{"off", "off"}}}, {"pass", true}});
  EXPECT_EQ(report.text,
            "{\n  \"modes\": {\n    \"off\": \"off\"\n  },\n  \"pass\": true,\n  \"raw\": true\n}");
}

TEST(SelftestReport, TextThatIsNotUtf8LeavesTheReportEmptyAndTheCodeAsPassSays) {
  // The bytes ff fe are not valid UTF-8, so dump throws and the text stays empty. The code is
  // worked out from `pass` before that, hence still 0.
  auto report = selftest_report(json{{"pass", true}, {"saved", std::string("\xff\xfe")}});
  EXPECT_EQ(report.text, "");
  EXPECT_EQ(report.exit_code, 0);
}

// A self-test that answers as told.
class ToldSelftest final : public SettingsSelftest {
 public:
  explicit ToldSelftest(Result<json> outcome) : outcome_(std::move(outcome)) {}
  rt::Task<Result<json>> run_settings_selftest(shell::AppHandle&) override { co_return outcome_; }

 private:
  Result<json> outcome_;
};

std::optional<int> run_task(Result<json> outcome, const std::filesystem::path& report) {
  ToldSelftest selftest{std::move(outcome)};
  FakeAppHandle app;
  boost::asio::io_context io;
  // The task keeps references to selftest and app, so both are locals declared ahead of io and the
  // task is run to its end here. The get() below rethrows whatever the task threw.
  auto done =
      boost::asio::co_spawn(io, settings_selftest_task(selftest, app, report), boost::asio::use_future);
  io.run();
  done.get();
  return app.exit_code;
}

std::string file_text(const std::filesystem::path& path) {
  std::ostringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

TEST(SettingsSelftestTask, WritesThePassingReportReplacingAnOldOneAndEndsTheProgramWithZero) {
  log::testing_support::TempDir folder;
  const auto report = folder.path() / "report.json";
  // Longer than the new report, so any remains of the old text would show in the comparison.
  std::ofstream(report) << "an older, longer report";
  EXPECT_EQ(run_task(json{{"pass", true}}, report), 0);
  EXPECT_EQ(file_text(report), "{\n  \"pass\": true\n}");
}

TEST(SettingsSelftestTask, EndsWithOneForAFailedTestAndForAnError) {
  log::testing_support::TempDir folder;
  EXPECT_EQ(run_task(json{{"pass", false}, {"nonzero", 0}}, folder.path() / "failed.json"), 1);
  // Compared as parsed JSON, so layout and member order do not matter here.
  EXPECT_EQ(json::parse(file_text(folder.path() / "failed.json")), (json{{"nonzero", 0}, {"pass", false}}));
  EXPECT_EQ(run_task(fail("recording_busy"), folder.path() / "error.json"), 1);
  EXPECT_EQ(json::parse(file_text(folder.path() / "error.json")),
            (json{{"error", "recording_busy"}, {"pass", false}}));
}

TEST(SettingsSelftestTask, AReportInAMissingFolderIsNotWrittenAndTheCodeStillFollowsPass) {
  log::testing_support::TempDir folder;
  const auto report = folder.path() / "missing" / "report.json";
  // The write fails because its folder does not exist, and the task drops that result: the code is
  // 0 or 1 by `pass` alone. The last check shows that the folder is not created on the way either.
  EXPECT_EQ(run_task(json{{"pass", true}}, report), 0);
  EXPECT_FALSE(std::filesystem::exists(report));
  EXPECT_EQ(run_task(json{{"pass", false}}, report), 1);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing"));
}

}  // namespace
}  // namespace brelk::app
