#pragma once

#include "app/commands/dispatcher.h"
#include "base/runtime/blocking.h"
#include "core/screen/app_audio_support.h"
#include "core/screen/screen_sources.h"
#include "core/state/app_state.h"

namespace brelk::app {

struct ScreenCommandDeps {
  state::Brelk brelk;
  screen::ScreenSources& sources;
  rt::BlockingPool& blocking;
  const screen::AppAudioSupport& app_audio;
};

// `brelk_screen_sources`, `brelk_screen_thumb` and `brelk_app_audio_support`. Listing and grabbing run on
// the blocking pool; the state lock is held only to read the live shares.
Result<void> bind_screen_commands(commands::CommandTable& table, ScreenCommandDeps deps);

}  // namespace brelk::app
