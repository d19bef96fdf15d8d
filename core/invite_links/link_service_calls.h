#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/error/error.h"
#include "base/runtime/clock.h"
#include "core/invite_links/short_code.h"
#include "platform/http/client.h"
#include "platform/matrix/client.h"

// The maker's link service: short codes of invite links (registered and dropped on the session's own
// homeserver, looked up on the maker's) and registration codes for newcomers.
namespace brelk::invite_links {

// Where links live and where short codes are looked up (settings).
struct LinkSettings {
  LinkHosts hosts{};
  std::string maker_homeserver_url = "https://matrix.zorv.org";
};

// "scheme://authority" of an address: the paths of the services replace any path it has.
std::string origin_of(std::string_view url);

// The text to decode: a text holding a short code becomes the web join link of the payload the service
// keeps for it; any other text comes back trimmed, without a request.
rt::Task<Result<std::string>> resolve_short_link(http::Sender& http, std::string text, LinkSettings settings);

// Registers the compact payload (the part after "#") until `expires` (ms, 0 never); gives the code.
rt::Task<Result<std::string>> register_short_code(http::Sender& http, const matrix::Client& client,
                                                  std::string fragment, std::uint64_t expires);

// Asks the service to forget a code; the outcome is not looked at.
rt::Task<void> drop_short_code(http::Sender& http, const matrix::Client& client, std::string code);

// A registration code for a person without an account: three tries, waiting 1, 2 and 3 s after a try that
// got no answer or a 503. Each try is bounded by a time-out.
rt::Task<Result<std::string>> request_newcomer_code(http::Sender& http, const matrix::Client& client,
                                                    rt::Clock& clock);

}  // namespace brelk::invite_links
