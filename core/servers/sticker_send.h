#pragma once

#include <cstdint>
#include <string>

#include "core/servers/server_base.h"

// A sticker posted as an image message with the sticker marker.
namespace brelk::servers {

struct Sticker {
  std::string name{};
  std::string mxc{};
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::string mime{};
};

nlohmann::json sticker_content(const Sticker& sticker);

// Straight to the homeserver, not through the outbox: a failure is not retried.
rt::Task<Result<void>> send_sticker(ServerEnv env, std::string room_id, Sticker sticker);

}  // namespace brelk::servers
