#pragma once

#include <memory>

#include "app/commands/dispatcher.h"
#include "base/own/shared.h"
#include "base/runtime/blocking.h"
#include "core/audio/engine.h"
#include "core/state/app_state.h"
#include "core/state/session_hooks.h"

namespace brelk::app {

struct SettingsCommandDeps {
  state::Brelk brelk;
  state::Publisher& publisher;
  rt::BlockingPool& blocking;  // the process measurement reads /proc there
  Shared<audio_engine::AudioEngine> audio;
};

// Device sessions and new-sign-in notices, password and account deletion, the recovery key, the own
// profile and status, extended profiles, the ignore list, the roaming settings, resource usage and device
// verification.
Result<void> bind_settings_commands(commands::CommandTable& table, SettingsCommandDeps deps);

}  // namespace brelk::app
