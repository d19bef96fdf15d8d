#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/voice/token_request.h"

// Which media server a call goes to: the homeserver's RTC transports (MSC4143), asked in its order for
// a media-room token until one answers.
namespace brelk::voice {

// The usable media-room transports of the list, in its order: an object of type "livekit" with a text
// "livekit_service_url" (trailing "/" removed) is a token service, else one with a text "url" a media
// server asked through the homeserver; anything else is skipped.
std::vector<TokenRoute> select_livekit_transports(const nlohmann::json& transports);

// The media server a conflict answer (HTTP 409) names as the one the call already uses: after
// "selected_url", from the first "ws" up to a blank, a double quote, a comma or "}".
std::optional<std::string> selected_url_from_conflict(const std::string& error_text);

struct MediaAccess {
  std::string url;
  std::string jwt;
  // The first transport's address when a later one gave the token.
  std::optional<std::string> fallback_from{};
};

// The transports, then a token from the first that gives one: a gateway failure (502, 503, 504) moves
// on to the next with a warning, a conflict goes to the transport it names, anything else ends it.
rt::Task<Result<MediaAccess>> discover_livekit_transports(TokenClients clients, std::string room_id,
                                                          std::string device_id);

}  // namespace brelk::voice
