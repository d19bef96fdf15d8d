#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/voice/call_exit.h"
#include "app/voice/voice_join.h"
#include "base/records/settings_args.h"
#include "base/runtime/task.h"
#include "platform/input/hotkeys.h"

namespace brelk::app {

// The shortcuts that act whichever window has the focus: mute, deafen, stop share, camera, disconnect.
class GlobalHotkeys {
 public:
  using Start = std::function<Result<input::HotkeyGrab>(
      const std::vector<std::pair<std::string, input::Hotkey>>&, std::function<void(const std::string&)>)>;
  // `exit` is how the disconnect shortcut leaves, as the page's leave does.
  GlobalHotkeys(const VoiceDeps& deps, CallExit& exit, rt::Executor executor, Start start)
      : deps_(deps), exit_(exit), executor_(std::move(executor)), start_(std::move(start)) {}

  // Takes the page's shortcuts ("" for none) in place of the ones before. Answers what the settings
  // show: none when every shortcut works, else which ones do not and why.
  rt::Task<Result<std::optional<std::string>>> apply(records::Hotkeys keys);

 private:
  void act(const std::string& name);

  const VoiceDeps& deps_;
  CallExit& exit_;
  rt::Executor executor_;
  Start start_;
  rt::TaskSet tasks_;
  std::mutex mutex_;
  std::optional<input::HotkeyGrab> grab_;  // last: its thread stops before the tasks and deps go
};

}  // namespace brelk::app
