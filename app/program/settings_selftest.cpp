#include "app/program/settings_selftest.h"

#include "base/fs/atomic_file.h"

namespace brelk::app {

SelftestReport selftest_report(const Result<nlohmann::json>& outcome) {
  nlohmann::json report =
      outcome ? *outcome : nlohmann::json{{"error", outcome.error().chain_text()}, {"pass", false}};
  const bool passed = report.is_object() && report.contains("pass") && report["pass"].is_boolean() &&
                      report["pass"].get<bool>();
  std::string text;
  try {
    text = report.dump(2);
  } catch (const nlohmann::json::exception&) {
    // Text that is not UTF-8 cannot be written; the code still tells the lab the outcome.
  }
  return SelftestReport{std::move(text), passed ? 0 : 1};
}

rt::Task<void> settings_selftest_task(SettingsSelftest& selftest, shell::AppHandle& app,
                                      std::filesystem::path report_path) {
  auto report = selftest_report(co_await selftest.run_settings_selftest(app));
  (void)fs::write_file_atomic(report_path, report.text);
  // The shell ends its event loop on the main thread.
  app.post([&app, code = report.exit_code] { app.exit(code); });
}

}  // namespace brelk::app
