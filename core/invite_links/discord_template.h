#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "core/invite_links/link_service_calls.h"

// A Discord server template, fetched through the maker's link service for the New-server dialog.
namespace brelk::invite_links {

// The template as the service gives it. The session's access token goes along only when the service
// lives on the session's own homeserver: no other host gets it.
rt::Task<Result<nlohmann::json>> fetch_discord_template(http::Sender& http, const matrix::Client& client,
                                                        std::string code, LinkSettings settings);

}  // namespace brelk::invite_links
