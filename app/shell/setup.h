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

// The steps of the set-up hook that belong to the subsystems, in the order the hook runs them. The program
// implements every one; a subsystem not built yet is its named stand-in.
class SetupSteps {
 public:
  virtual ~SetupSteps() = default;
  virtual void watch_route_detour(shell::AppHandle& app) = 0;
  virtual void load_audio_state(const std::filesystem::path& app_data) = 0;
  virtual void handle_join_link(shell::AppHandle& app, std::string link) = 0;
  // Stores the pending open-room request (waits for the state lock).
  virtual void store_open_room(std::string room) = 0;
  // Builds the updater (unless `check_updates` is false) and starts the splash flow.
  virtual void show_splash(shell::AppHandle& app, bool check_updates) = 0;
  virtual void register_notification_click(shell::AppHandle& app) = 0;
  // Loads the notification preferences into the state (waits for the state lock).
  virtual void load_prefs(shell::AppHandle& app) = 0;
  virtual void setup_tray(shell::AppHandle& app) = 0;
  // Starts the UI update pump; publishing asked for before it is dropped.
  virtual void start_update_pump(shell::AppHandle& app) = 0;
  // Begins the restore of the saved session that the main window's page asks for as soon as it runs.
  virtual void begin_restore(shell::AppHandle& app) = 0;
  virtual void settings_selftest(shell::AppHandle& app, std::string value) = 0;
  virtual void lab_flow(shell::AppHandle& app, const LabArgs& lab) = 0;
};

// BRELK_TEST_CLOSE_AFTER: digits with an optional leading "+", fitting 64 bits.
std::optional<std::uint64_t> parse_close_after(std::string_view value);

// Limits a first start to 96 % x 90 % of the monitor, unless the window state holds "main".
void apply_first_start_sizing(shell::AppHandle& app);

// Closes the main window after the delay (the test lab's timed close).
void start_timed_close(shell::AppHandle& app, std::uint64_t seconds);

// The set-up hook: runs once on the main thread as the event loop starts. Each subsystem step is named in
// the log as it runs. Links that arrive later ("deep-link://new-url") go to `steps` too, which therefore
// outlives the event loop.
void setup_app(shell::AppHandle& app, LabArgs lab, const std::vector<std::string>& args, SetupSteps& steps);

}  // namespace brelk::app
