#include "core/voice/token_request.h"

#include <nlohmann/json.hpp>

#include "base/text/text.h"
#include "platform/matrix/client.h"

namespace brelk::voice {

namespace {

using nlohmann::json;

constexpr std::string_view kRoomSlot = "m.call#ROOM";
constexpr std::size_t kBodyShown = 300;
constexpr std::string_view kProxyPath = "/_matrix/client/unstable/io.element.msc4195/rtc/livekit/get_token";

// The first `count` characters (not bytes) of the body read as UTF-8, invalid sequences replaced.
std::string first_characters(const std::string& bytes, std::size_t count) {
  const std::string valid =
      json::parse(json(bytes).dump(-1, ' ', false, json::error_handler_t::replace)).get<std::string>();
  return std::string(text::first_scalars(valid, count));
}

Result<json> json_object_body(const http::Response& response) {
  json body = json::parse(response.body, nullptr, false);
  if (body.is_discarded()) {
    return fail("error decoding response body: not JSON");
  }
  return body;
}

// A text field of the answer, read from an object or, in field order, from an array.
Result<std::string> answer_text(const json& body, std::string_view key, std::size_t position) {
  const json* value = nullptr;
  if (body.is_object()) {
    if (auto found = body.find(key); found != body.end()) {
      value = &*found;
    }
  } else if (body.is_array() && position < body.size()) {
    value = &body[position];
  }
  if (!value) {
    return fail("error decoding response body: missing field `" + std::string(key) + "`");
  }
  if (!value->is_string()) {
    return fail("error decoding response body: invalid type for `" + std::string(key) +
                "`, expected a string");
  }
  return value->get<std::string>();
}

http::Request json_post(std::string url, const json& body) {
  http::Request request;
  request.method = "POST";
  request.url = std::move(url);
  request.headers.emplace_back("Content-Type", "application/json");
  request.body = body.dump();
  return request;
}

rt::Task<Result<SfuResp>> from_service(TokenClients clients, std::string url, std::string room_id,
                                       std::string member_id) {
  auto session = clients.client->session();
  if (!session) {
    co_return fail("not logged in");
  }
  auto openid = co_await clients.client->openid_token();
  if (!openid) {
    co_return fail(std::move(openid.error()).context("openid token"));
  }
  const json& token = *openid;
  json body = {{"room_id", room_id},
               {"slot_id", kRoomSlot},
               {"openid_token",
                {{"access_token", token.value("access_token", "")},
                 {"token_type", token.value("token_type", "Bearer")},
                 {"matrix_server_name", token.value("matrix_server_name", "")},
                 {"expires_in", token.value("expires_in", 0)}}},
               {"member",
                {{"id", member_id},
                 {"claimed_user_id", session->user_id},
                 {"claimed_device_id", session->device_id}}}};
  auto sent = co_await clients.http->send(json_post(url + "/get_token", body));
  if (!sent) {
    co_return fail(std::move(sent.error()));
  }
  auto checked = read_jwt_response(std::move(*sent), "get_token");
  if (!checked) {
    co_return fail(std::move(checked.error()));
  }
  auto answer = json_object_body(*checked);
  if (!answer) {
    co_return fail(std::move(answer.error()));
  }
  auto server = answer_text(*answer, "url", 0);
  auto jwt = answer_text(*answer, "jwt", 1);
  if (!server || !jwt) {
    co_return fail(server ? jwt.error() : server.error());
  }
  co_return SfuResp{std::move(*server), std::move(*jwt)};
}

// The homeserver's scheme, host and port with the token path in place of its own path.
Result<std::string> proxy_url(const std::string& homeserver) {
  const auto scheme = homeserver.find("://");
  if (scheme == std::string::npos) {
    return fail("relative URL without a base");
  }
  const auto path = homeserver.find_first_of("/?#", scheme + 3);
  return homeserver.substr(0, path) + std::string(kProxyPath);
}

rt::Task<Result<SfuResp>> from_homeserver(TokenClients clients, std::string url, std::string room_id,
                                          std::string member_id) {
  auto target = proxy_url(clients.client->homeserver());
  if (!target) {
    co_return fail(std::move(target.error()));
  }
  auto session = clients.client->session();
  if (!session || session->access_token.empty()) {
    co_return fail("no access token");
  }
  json body = {{"url", url}, {"room_id", room_id}, {"slot_id", kRoomSlot}, {"member_id", member_id}};
  auto request = json_post(*target, body);
  request.headers.emplace_back("Authorization", "Bearer " + session->access_token);
  auto sent = co_await clients.http->send(std::move(request));
  if (!sent) {
    co_return fail(std::move(sent.error()));
  }
  auto checked = read_jwt_response(std::move(*sent), "get_token (proxy)");
  if (!checked) {
    co_return fail(std::move(checked.error()));
  }
  auto answer = json_object_body(*checked);
  if (!answer) {
    co_return fail(std::move(answer.error()));
  }
  auto jwt = answer_text(*answer, "jwt", 0);
  if (!jwt) {
    co_return fail(std::move(jwt.error()));
  }
  co_return SfuResp{std::move(url), std::move(*jwt)};
}

}  // namespace

const std::string& route_url(const TokenRoute& route) {
  return std::visit([](const auto& r) -> const std::string& { return r.url; }, route);
}

Result<http::Response> read_jwt_response(http::Response response, const std::string& label) {
  if (response.status >= 200 && response.status <= 299) {
    return response;
  }
  std::string reason(http::canonical_reason(response.status));
  if (reason.empty()) {
    reason = "<unknown status code>";
  }
  return fail(label + ": HTTP " + std::to_string(response.status) + " " + reason + ": " +
              first_characters(response.body, kBodyShown));
}

rt::Task<Result<SfuResp>> request_media_token(TokenClients clients, TokenRoute route, std::string room_id,
                                              std::string member_id) {
  if (const auto* service = std::get_if<ServiceRoute>(&route)) {
    co_return co_await from_service(std::move(clients), service->url, std::move(room_id),
                                    std::move(member_id));
  }
  co_return co_await from_homeserver(std::move(clients), std::get<ProxyRoute>(route).url, std::move(room_id),
                                     std::move(member_id));
}

}  // namespace brelk::voice
