#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/error/error.h"
#include "platform/audio/process_tree.h"

namespace brelk::screen {

// Whose sound a share carries: everything but the program, the application of a window, or a process
// with its children.
struct AppAudioRequest {
  enum class Kind : std::uint8_t { system, window, process };
  Kind kind = Kind::system;
  std::uint64_t id = 0;  // the window, or the process id
};

// What the checks need to know of the processes; tests give their own.
struct ProcessFacts {
  std::uint32_t own_pid = 0;
  std::function<audio::ParentMap()> parents;
  std::function<std::optional<std::uint32_t>(std::uint64_t window)> window_process;
};

// The facts of this system: /proc and the display server.
ProcessFacts system_process_facts();

// Refuses process 0, the program itself, its descendants (its web view) and its ancestors (whose sound
// would include the program's own): the call would hear itself.
std::optional<std::string> check_app_audio_target(std::uint32_t pid, const ProcessFacts& facts);

// The process whose tree a window share captures (the window's owner, checked); nothing for system
// sound; an error text for a refusal.
Result<std::optional<std::uint32_t>> resolve_app_audio_target(const AppAudioRequest& request,
                                                              const ProcessFacts& facts);

}  // namespace brelk::screen
