/*
 * Plays the window side of an update for tests by writing down what the install asks for. Steps go
 * into one ordered list, while progress payloads and error text are kept apart, so their place
 * among the steps is not recorded.
 */
#pragma once

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/update/update_windows.h"

namespace brelk::app::testing_support {

// Records the window side of an update; waits end at once.
class FakeWindows : public UpdateWindows {
 public:
  std::vector<std::string> calls;
  // Payloads in their JSON form, so tests compare the fields as they would be sent.
  std::vector<nlohmann::json> progress;
  std::string stderr_text;
  bool restart_fails = false;

  void show_update_splash() override { calls.push_back("show_update_splash"); }
  void end_update_splash() override { calls.push_back("end_update_splash"); }
  void emit_splash(std::string_view phase, std::optional<std::string> version) override {
    // A missing version is written as "null", which keeps the three-part form of the entry.
    calls.push_back(fmt::format("splash {} {}", phase, version.value_or("null")));
  }
  void emit_progress(const records::UpdateProgress& payload) override {
    progress.push_back(records::to_value(payload));
  }
  void save_window_state_if_restored() override { calls.push_back("save_window_state"); }
  brelk::update::Task<void> wait(std::chrono::milliseconds delay) override {
    // Written in milliseconds: a wait of two seconds gives "wait 2000" and takes no time.
    calls.push_back(fmt::format("wait {}", delay.count()));
    co_return;
  }
  brelk::update::Outcome<void> restart() override {
    calls.push_back("restart");
    // The attempt is already in the list, so a failed restart can still be seen there.
    if (restart_fails)
      return brelk::update::failure(brelk::update::FailureKind::io, "cannot restart");
    return {};
  }
  // Pieces are joined with nothing between them.
  void write_stderr(std::string_view text) override { stderr_text += text; }
};

}  // namespace brelk::app::testing_support
