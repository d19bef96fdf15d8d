#pragma once

#include <memory>

#include "app/commands/dispatcher.h"
#include "core/chat/env.h"

namespace brelk::app {

// What the attachment commands share with the session: its host, its rooms and the neighbouring
// subsystems, as the message commands have them.
struct AttachmentCommandDeps {
  state::Brelk brelk;
  std::shared_ptr<const state::SessionHost> host;
  std::shared_ptr<chat::RoomSource> rooms;
  std::shared_ptr<chat::MessageNeighbours> neighbours;
  rt::Clock& clock;
};

// `brelk_send_file`, `brelk_upload_limit`, `brelk_image`, `brelk_file_bytes` and `brelk_media_upload`.
Result<void> bind_attachment_commands(commands::CommandTable& table, AttachmentCommandDeps deps);

}  // namespace brelk::app
