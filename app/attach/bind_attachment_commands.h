#pragma once

#include <memory>

#include "app/commands/dispatcher.h"
#include "base/own/shared.h"
#include "core/attachments/address_policy.h"
#include "core/attachments/gifs.h"
#include "core/chat/env.h"
#include "platform/http/client.h"

namespace brelk::app {

// What the attachment commands share with the session: its host, its rooms and the neighbouring
// subsystems, as the message commands have them.
struct AttachmentCommandDeps {
  state::Brelk brelk;
  Shared<const state::SessionHost> host;
  Shared<chat::RoomSource> rooms;
  Shared<chat::MessageNeighbours> neighbours;
  rt::Clock& clock;
  // The web services: the maker's GIF and sticker-pack services, GIF hosts and linked sites.
  Shared<http::Sender> http;
  attachments::GifHosts gif_hosts;
  std::string sticker_service_base;
  attachments::AddressPolicy preview_sites;
};

// `brelk_send_file`, `brelk_upload_limit`, `brelk_image`, `brelk_file_bytes`, `brelk_media_upload`,
// `brelk_gif_search`, `brelk_gif_fetch`, `brelk_sticker_api` and `brelk_link_preview`.
Result<void> bind_attachment_commands(commands::CommandTable& table, AttachmentCommandDeps deps);

}  // namespace brelk::app
