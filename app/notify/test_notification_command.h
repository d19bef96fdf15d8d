#pragma once

#include "app/commands/dispatcher.h"

namespace brelk::app {

// `brelk_test_notification`: shows one desktop notification with the given title and body, through the
// calling application's notification service; it names no room, so a click only brings the window up.
Result<void> bind_test_notification_command(commands::CommandTable& table);

}  // namespace brelk::app
