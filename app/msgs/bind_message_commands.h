#pragma once

#include <memory>

#include "app/commands/dispatcher.h"
#include "base/own/shared.h"
#include "core/chat/download.h"
#include "core/chat/env.h"

namespace brelk::app {

// What the message commands share with the session: its host (snapshot, notices, badge), its rooms and
// the neighbouring subsystems.
struct MessageCommandDeps {
  state::Brelk brelk;
  Shared<const state::SessionHost> host;
  Shared<chat::RoomSource> rooms;
  Shared<chat::MessageNeighbours> neighbours;
  rt::Clock& clock;
  // Where `brelk_download` saves files.
  chat::DownloadsFolder downloads;
};

// `brelk_send`, `brelk_retry_send`, `brelk_discard`, `brelk_edit`, `brelk_delete`, `brelk_read`,
// `brelk_mark_read`, `brelk_mark_unread`, `brelk_react`, `brelk_history`, `brelk_history_more`,
// `brelk_take_open_room`, the pins, polls, forwarding, room marks, downloads, permissions, receipts,
// reports, the open room and typing.
Result<void> bind_message_commands(commands::CommandTable& table, MessageCommandDeps deps);

}  // namespace brelk::app
