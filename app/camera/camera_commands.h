#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/camera/camera_previews.h"
#include "app/commands/answers/video_answers.h"
#include "app/commands/dispatcher.h"
#include "app/commands/frame_mailbox.h"
#include "base/runtime/blocking.h"
#include "base/runtime/clock.h"
#include "base/runtime/task.h"
#include "core/camera/cameras.h"
#include "core/state/app_state.h"
#include "core/state/session_hooks.h"

namespace brelk::app {

struct CameraCommandDeps {
  state::Brelk brelk;
  state::Publisher& publisher;
  state::ShellOutlet& shell;
  camera::Cameras& cameras;
  camera::CameraTime& camera_time;
  rt::BlockingPool& blocking;
  commands::FrameMailboxes& mailboxes;
  CameraPreviews& previews;
  // A UI tone of the audio engine (9 camera on, 10 camera off or lost).
  std::function<void(std::uint8_t)> tone;
  // Whether the window with that label is still open (asked on the main thread).
  std::function<rt::Task<bool>(const commands::CallContext&, std::string)> window_open;
  // How often a running call camera is checked for a lost device.
  rt::Clock& clock;
  rt::Executor executor;
};

// The camera in calls and its previews: `brelk_cameras`, `brelk_camera_on`, `brelk_camera_off`,
// `brelk_camera_preview`, `brelk_camera_preview_stop`. Opening and closing devices run on the blocking
// pool; the state lock is held only to read the voice session.
class CameraCommands {
 public:
  explicit CameraCommands(CameraCommandDeps deps) : deps_(std::move(deps)) {}
  ~CameraCommands() { watchers_.abort_all(); }

  Result<void> bind(commands::CommandTable& table);

  // Stops the previews a closed window asked for; previews of other windows go on.
  rt::Task<void> stop_window_previews(std::string label);

 private:
  rt::Task<Result<commands::CameraStarted>> camera_on(std::optional<std::string> device);
  rt::Task<Result<void>> camera_off();
  rt::Task<Result<commands::FrameFeed>> preview(commands::CallContext context,
                                                std::optional<std::string> device, std::uint32_t max_width);
  rt::Task<void> stop_preview(CameraPreview preview);
  rt::Task<void> watch_for_lost_camera(std::weak_ptr<camera::CallCameraSlot> slot, std::string sid);

  CameraCommandDeps deps_;
  rt::TaskSet watchers_;
};

// The window that asked, through the shell on its main thread; open when no shell runs.
rt::Task<bool> shell_window_open(const commands::CallContext& context, std::string label);

// The preview's width: `maxWidth` held between 160 and 1920, 640 when absent.
std::uint32_t preview_width(std::optional<double> max_width);

}  // namespace brelk::app
