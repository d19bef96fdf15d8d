#pragma once

#include <memory>

#include "app/commands/dispatcher.h"
#include "core/notify/room_rules.h"

namespace brelk::app {

// `brelk_notify_set` (answers the room's new rule) and `brelk_notify_reset`.
Result<void> bind_notify_commands(commands::CommandTable& table, std::shared_ptr<notify::RoomRules> rules);

}  // namespace brelk::app
