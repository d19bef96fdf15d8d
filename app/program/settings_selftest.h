#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "base/error/error.h"
#include "base/runtime/task.h"
#include "platform/shell/app_handle.h"

namespace brelk::app {

// The audio-settings self-test of the test lab: a report whose member `pass` says whether it passed, or
// the error it could not go on after.
class SettingsSelftest {
 public:
  virtual ~SettingsSelftest() = default;
  virtual rt::Task<Result<nlohmann::json>> run_settings_selftest(shell::AppHandle& app) = 0;
};

struct SelftestReport {
  std::string text;  // pretty JSON, members by name; empty when it cannot be written
  int exit_code = 1;
};

// 0 only for an object whose `pass` is the boolean true; an error becomes {error, pass: false}.
SelftestReport selftest_report(const Result<nlohmann::json>& outcome);

// Runs the self-test, writes its report to `report_path` (a write failure changes nothing) and ends the
// program with the report's code.
rt::Task<void> settings_selftest_task(SettingsSelftest& selftest, shell::AppHandle& app,
                                      std::filesystem::path report_path);

}  // namespace brelk::app
