#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/records/community.h"
#include "core/servers/server_base.h"

// The audit log: recent state events of a server's rooms read as who did what.
namespace brelk::servers {

inline constexpr int kAuditEventsPerRoom = 200;
inline constexpr std::size_t kAuditEntries = 150;

// The one line an event tells, if any. Pure.
std::optional<records::AuditEntry> audit_entries_from_event(
    const nlohmann::json& event, bool in_space, const std::string& room_name,
    const std::map<std::string, std::string>& room_names);

// The newest lines of the space and its joined channels, newest first.
rt::Task<Result<std::vector<records::AuditEntry>>> audit_log(ServerEnv env, std::string space_id);

}  // namespace brelk::servers
