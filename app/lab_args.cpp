/*
 * Reads the program's command-line switches by scanning the argument list anew for each question.
 * Switches are matched as whole arguments, and a value is the argument right after its switch.
 */
#include "app/lab_args.h"

#include <algorithm>

namespace brelk::app {
namespace {

// Compares whole strings, so "--lab-voice" does not match "--lab-voice-test". Absence is reported
// as args.end().
std::span<const std::string>::iterator find_switch(std::span<const std::string> args, std::string_view name) {
  return std::ranges::find(args, name);
}

// The first occurrence counts, and a switch in last place has no value and gives nullopt.
std::optional<std::string> value_after(std::span<const std::string> args, std::string_view name) {
  auto found = find_switch(args, name);
  if (found == args.end() || std::next(found) == args.end()) {
    return std::nullopt;
  }
  return *std::next(found);
}

}  // namespace

std::vector<std::string> process_arguments(int argc, char** argv) {
  std::vector<std::string> args;
  // Starts at 1 to leave out the program name.
  for (int i = 1; i < argc; ++i) {
    args.emplace_back(argv[i]);
  }
  return args;
}

LabArgs scan_lab_args(std::span<const std::string> args) {
  LabArgs lab;
  lab.lab_voice_test = value_after(args, "--lab-voice-test");
  lab.lab_login = value_after(args, "--lab-login");
  lab.lab_voice = value_after(args, "--lab-voice");
  lab.lab_share = find_switch(args, "--lab-share") != args.end();
  return lab;
}

bool started_minimized(std::span<const std::string> args) {
  return find_switch(args, "--minimized") != args.end();
}

bool driven_by_automation(std::span<const std::string> args) {
  return find_switch(args, "--automation") != args.end();
}

bool has_lab_argument(std::span<const std::string> args) {
  // Tests a prefix, so a lab switch counts even when its value is missing.
  return std::ranges::any_of(args, [](const std::string& arg) { return arg.starts_with("--lab"); });
}

}  // namespace brelk::app
