#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/snapshot/channels.h"
#include "core/snapshot/kept_servers.h"
#include "core/snapshot/server_entry.h"
#include "core/snapshot/user_stub.h"

// The servers of the snapshot with their channel lists, and the pseudo server "other".
namespace brelk::snapshot {

struct ServerPass {
  std::vector<ServerEntry> servers;
  ChannelLists channels;
  std::string voice_server_id;  // the server whose list holds the own call's room; "" when none
};

// The first character of each of the first two words, upper-cased in full; "?" when there is none.
std::string short_label(std::string_view name);

// Walks the spaces of `rooms` by creation time, then the rooms no server lists. Each server's list and entry
// come from `kept` while what they are made of stays.
ServerPass build_servers(AccountSource& source, const std::shared_ptr<const ListedRooms>& listed_rooms,
                         const ChannelContext& context, KeptServers& kept);

}  // namespace brelk::snapshot
