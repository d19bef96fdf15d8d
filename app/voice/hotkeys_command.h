#pragma once

#include "app/commands/dispatcher.h"
#include "app/voice/global_hotkeys.h"

namespace brelk::app {

// `brelk_hotkeys`: the global shortcuts from the page's settings; answers the settings' note or null.
Result<void> bind_hotkeys_command(commands::CommandTable& table, GlobalHotkeys& hotkeys);

}  // namespace brelk::app
