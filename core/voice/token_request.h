#pragma once

#include <memory>
#include <string>
#include <variant>

#include "base/error/error.h"
#include "base/runtime/executor.h"
#include "platform/http/client.h"
#include "platform/http/message.h"

namespace brelk::matrix {
class Client;
}

// A media-room token for one call transport (MSC4195), asked of the transport's token service with an
// OpenID token, or of the homeserver with the access token.
namespace brelk::voice {

// A token service named by the transport's `livekit_service_url` (no trailing "/").
struct ServiceRoute {
  std::string url;
};
// A media server named only by the transport's `url`: the homeserver asks for the token.
struct ProxyRoute {
  std::string url;
};
using TokenRoute = std::variant<ServiceRoute, ProxyRoute>;

const std::string& route_url(const TokenRoute& route);

// Where a media room is and the token it lets this member in with.
struct SfuResp {
  std::string url;
  std::string jwt;
};

// What the token requests go through: the signed-in client (homeserver, session, OpenID) and a plain
// HTTP sender for the token service.
struct TokenClients {
  std::shared_ptr<matrix::Client> client;
  std::shared_ptr<http::Sender> http;
};

// One attempt for one route; no retry and no time limit of its own. A refused answer fails with the
// label, ": HTTP ", the status with its reason phrase, ": " and the first 300 characters of the body,
// which is what the caller reads to pick the next route.
rt::Task<Result<SfuResp>> request_media_token(TokenClients clients, TokenRoute route, std::string room_id,
                                              std::string member_id);

// The answer as it came when its status is 2xx; the failure text above otherwise.
Result<http::Response> read_jwt_response(http::Response response, const std::string& label);

}  // namespace brelk::voice
