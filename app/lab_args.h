#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace brelk::app {

// Test-lab options from the command line, handed to the set-up hook.
struct LabArgs {
  std::optional<std::string> lab_voice_test;
  std::optional<std::string> lab_login;
  std::optional<std::string> lab_voice;
  bool lab_share = false;

  bool operator==(const LabArgs&) const = default;
};

// The process arguments without the executable's own path.
std::vector<std::string> process_arguments(int argc, char** argv);

// Each switch counts only as a whole, exactly spelled argument, and only its first occurrence. A value is
// the argument that follows, taken unchanged even when it looks like a switch; absent at the end.
LabArgs scan_lab_args(std::span<const std::string> args);

// "--minimized" given: start without showing the main window.
bool started_minimized(std::span<const std::string> args);

// "--automation" given (as WebDriver services start a browser): the windows may be driven remotely.
bool driven_by_automation(std::span<const std::string> args);

// Any argument beginning with "--lab" (joined forms such as "--lab-login=x" included) turns off the
// start-up update check.
bool has_lab_argument(std::span<const std::string> args);

}  // namespace brelk::app
