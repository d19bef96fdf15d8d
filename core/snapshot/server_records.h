#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/rooms/levels.h"
#include "core/snapshot/account_source.h"
#include "core/snapshot/server_entry.h"

// The community keys of each server record: description, avatar, creators, levels, roles, mode, assets
// and moderation state, all read from the space's state in the local store.
namespace brelk::snapshot {

struct ServerRecordInputs {
  std::optional<std::string> link_service_user;  // left out of `roles`
  std::uint64_t now_ms = 0;                      // time-outs running until later than this
};

// Members above level 0, without the invite-link service account.
nlohmann::json member_levels_json(const std::map<std::string, std::int64_t>& users,
                                  const std::optional<std::string>& link_service_user);

// The levels members need for the moderation actions, from an m.room.power_levels content.
nlohmann::json thresholds_json(const nlohmann::json& content);

// Completes every server of `servers` whose id is a room the store knows, for the account's own user;
// others stay as they are.
void add_server_records(AccountSource& source, const ServerRecordInputs& inputs,
                        std::vector<ServerEntry>& servers);

}  // namespace brelk::snapshot
