#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/lab_args.h"
#include "app/shell/startup_flags.h"
#include "platform/shell/app_handle.h"

namespace brelk::app {

// The steps of the set-up hook that belong to other subsystems. An empty step is not built yet
// and is skipped (named in `missing_setup_steps`).
struct SetupSteps {
  std::function<void(shell::AppHandle&)> watch_route_detour;
  std::function<void(const std::filesystem::path& app_data)> load_audio_state;
  std::function<void(shell::AppHandle&, std::string link)> handle_join_link;
  // Stores the pending open-room request (waits for the state lock).
  std::function<void(std::string room)> store_open_room;
  // Builds the updater (unless `check_updates` is false) and starts the splash flow.
  std::function<void(shell::AppHandle&, bool check_updates)> show_splash;
  std::function<void(shell::AppHandle&)> register_notification_click;
  // Loads the notification preferences into the state (waits for the state lock).
  std::function<void(shell::AppHandle&)> load_prefs;
  std::function<void(shell::AppHandle&)> setup_tray;
  // Creates the update channel, sets `update_tick` and starts the UI update pump.
  std::function<void(shell::AppHandle&)> start_update_pump;
  std::function<void(shell::AppHandle&, std::string value)> settings_selftest;
  std::function<void(shell::AppHandle&, const LabArgs& lab)> lab_flow;
};

std::vector<std::string> missing_setup_steps(const SetupSteps& steps);

// BRELK_TEST_CLOSE_AFTER: digits with an optional leading "+", fitting 64 bits.
std::optional<std::uint64_t> parse_close_after(std::string_view value);

// Limits a first start to 96 % x 90 % of the monitor, unless the window state holds "main".
void apply_first_start_sizing(shell::AppHandle& app);

// Closes the main window after the delay (the test lab's timed close).
void start_timed_close(shell::AppHandle& app, std::uint64_t seconds);

// The set-up hook: runs once on the main thread as the event loop starts.
void setup_app(shell::AppHandle& app, LabArgs lab, const std::vector<std::string>& args, StartupFlags& flags,
               const SetupSteps& steps);

}  // namespace brelk::app
