#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/voice/call_exit.h"
#include "base/runtime/task.h"
#include "core/state/app_state.h"
#include "core/state/session_hooks.h"
#include "platform/os/autostart/autostart.h"
#include "platform/shell/app_handle.h"

// What the items of the tray menu do. Each choice runs as a task of its own, so the main thread
// never waits for the state lock; no step waits for the network while holding the lock.
namespace brelk::app {

struct TrayActions {
  // Tells the page what changed.
  state::Publisher& publisher;
  // Hangs up as every other way out of a call does: a friend still rung for it stops ringing.
  CallExit& call_exit;
  // Brings the main window to the front, building it again when it was closed. Main thread.
  std::function<void(shell::AppHandle&)> focus_main_window;
  // Where start with the system is kept.
  std::shared_ptr<autostart::Store> autostart;
  // One "brelk: ..." line on standard error.
  std::function<void(std::string_view)> line;
  // Whether UI tones and chimes may play: voice sounds on and do-not-disturb off.
  std::function<void(bool)> set_voice_sounds;
};

// open, quit, mute, hangup, stopshare, dnd, autostart; other ids do nothing.
rt::Task<void> on_tray_menu(shell::AppHandle& app, state::Brelk brelk, std::string id,
                            std::shared_ptr<const TrayActions> actions);

// Leaves a voice session taken out of the state in the background; the session is dropped after.
rt::TaskHandle spawn_leave_voice(rt::Executor executor, std::shared_ptr<state::VoiceSessionHandle> session);

}  // namespace brelk::app
