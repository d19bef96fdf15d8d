#include "core/voice/transports.h"

#include "base/log/log.h"
#include "base/text/text.h"
#include "platform/matrix/client.h"

namespace brelk::voice {

namespace {

constexpr std::string_view kLogTarget = "brelk_core::voice";
using nlohmann::json;

constexpr std::size_t kWarningShown = 160;

bool is_gateway_failure(const std::string& text) {
  return text.find("HTTP 502") != std::string::npos || text.find("HTTP 503") != std::string::npos ||
         text.find("HTTP 504") != std::string::npos;
}

Result<std::vector<TokenRoute>> routes_of(const json& answer) {
  if (!answer.is_object() || !answer.contains("rtc_transports")) {
    return fail("missing field `rtc_transports`");
  }
  const json& list = answer["rtc_transports"];
  if (!list.is_array()) {
    return fail("invalid type: `rtc_transports`, expected a sequence");
  }
  auto routes = select_livekit_transports(list);
  if (routes.empty()) {
    return fail("homeserver has no livekit transport");
  }
  return routes;
}

}  // namespace

std::vector<TokenRoute> select_livekit_transports(const json& transports) {
  std::vector<TokenRoute> routes;
  if (!transports.is_array()) {
    return routes;
  }
  for (const json& entry : transports) {
    if (!entry.is_object() || entry.value("type", json()) != "livekit") {
      continue;
    }
    if (auto service = entry.find("livekit_service_url"); service != entry.end() && service->is_string()) {
      std::string url = service->get<std::string>();
      while (!url.empty() && url.back() == '/') {
        url.pop_back();
      }
      routes.emplace_back(ServiceRoute{std::move(url)});
    } else if (auto url = entry.find("url"); url != entry.end() && url->is_string()) {
      routes.emplace_back(ProxyRoute{url->get<std::string>()});
    }
  }
  return routes;
}

// The answer's body is a JSON object somewhere after the status, possibly followed by more of the
// error's causes: the longest piece from its first brace that parses is the object.
std::optional<std::string> selected_url_from_conflict(const std::string& error_text) {
  const auto status = error_text.find("HTTP 409");
  if (status == std::string::npos) {
    return std::nullopt;
  }
  const auto open = error_text.find('{', status);
  if (open == std::string::npos) {
    return std::nullopt;
  }
  for (auto close = error_text.rfind('}'); close != std::string::npos && close > open;
       close = error_text.rfind('}', close - 1)) {
    const json body =
        json::parse(error_text.begin() + static_cast<std::ptrdiff_t>(open),
                    error_text.begin() + static_cast<std::ptrdiff_t>(close) + 1, nullptr, false);
    if (body.is_discarded()) {
      continue;
    }
    const auto url = body.is_object() ? body.find("selected_url") : body.end();
    if (url == body.end() || !url->is_string()) {
      return std::nullopt;
    }
    return url->get<std::string>();
  }
  return std::nullopt;
}

rt::Task<Result<MediaAccess>> discover_livekit_transports(TokenClients clients, std::string room_id,
                                                          std::string device_id) {
  auto answer = co_await clients.client->rtc_transports();
  if (!answer) {
    co_return fail(std::move(answer.error()));
  }
  auto routes = routes_of(*answer);
  if (!routes) {
    co_return fail(std::move(routes.error()));
  }
  std::optional<Error> last_failure;
  for (std::size_t index = 0; index < routes->size(); ++index) {
    const TokenRoute& route = (*routes)[index];
    auto token = co_await request_media_token(clients, route, room_id, device_id);
    if (token) {
      std::optional<std::string> fallback_from;
      if (index > 0) {
        fallback_from = route_url(routes->front());
      }
      co_return MediaAccess{std::move(token->url), std::move(token->jwt), std::move(fallback_from)};
    }
    const std::string text = token.error().chain_text();
    if (auto selected = selected_url_from_conflict(text)) {
      for (const TokenRoute& chosen : *routes) {
        if (route_url(chosen) == *selected) {
          auto retried = co_await request_media_token(clients, chosen, room_id, device_id);
          if (!retried) {
            co_return fail(std::move(retried.error()));
          }
          co_return MediaAccess{std::move(retried->url), std::move(retried->jwt)};
        }
      }
      co_return fail(std::move(token.error()));
    }
    if (!is_gateway_failure(text)) {
      co_return fail(std::move(token.error()));
    }
    LOG_WARN("sfu {} unavailable, trying next: {}", index, text::first_scalars(text, kWarningShown));
    last_failure = std::move(token.error());
  }
  co_return fail(std::move(*last_failure));
}

}  // namespace brelk::voice
