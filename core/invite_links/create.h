#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/invite_links/link_service_calls.h"
#include "core/servers/server_base.h"

// Making an invite link for a server: the space opened to knocks, a fresh id and key, a short code from
// the link service when it gives one, and the link's record (the key's digest, never the key) in the space.
namespace brelk::invite_links {

struct NewLink {
  std::string space_id;
  std::optional<std::string> channel{};
  std::optional<std::string> newcomer_code{};
  std::uint64_t lifetime_ms = 0;  // 0: never expires
  std::uint64_t max_uses = 0;     // 0: no limit
};

// `hours` × 1 h in ms; none when it does not fit.
std::optional<std::uint64_t> hours_to_ms(std::uint64_t hours);

// The short link when the service gave a code, else the web join link.
rt::Task<Result<std::string>> create_invite_link(servers::ServerEnv env, http::Sender& http, NewLink link,
                                                 LinkSettings settings);

}  // namespace brelk::invite_links
