#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/error.h"

namespace brelk::shell {

// What the program's own code may ask of the running application shell. No GTK type crosses
// this interface; the GTK shell implements it and tests use a fake.
class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Runs `task` on the main thread (the window event loop). Callable from any thread.
  virtual void post(std::function<void()> task) = 0;

  // Delivers an event to the page of every window, or of the window with that label.
  // Callable from any thread; delivery happens on the main thread.
  virtual void emit(std::string_view event, const nlohmann::json& payload) = 0;
  virtual void emit_to(std::string_view label, std::string_view event, const nlohmann::json& payload) = 0;

  // Window operations; main thread only.
  virtual bool has_window(std::string_view label) const = 0;
  // Builds the main window again from its configuration (after it was closed).
  virtual Result<void> create_main_window() = 0;
  // Shows, un-minimizes and focuses the window.
  virtual void bring_to_front(std::string_view label) = 0;
  virtual void close_window(std::string_view label) = 0;

  // Asks the event loop to end with this code (never prevented).
  virtual void exit(int code) = 0;

  // The application's configuration folder ($XDG_CONFIG_HOME/org.zorv.brelk), if it resolves.
  virtual std::optional<std::filesystem::path> config_dir() const = 0;
};

}  // namespace brelk::shell
