/*
 * Talks to the link service over HTTP. Looking up a short code goes to the maker's homeserver
 * without a token; registering, dropping and newcomer codes go to the session's homeserver with
 * its bearer token, and nothing is sent when there is none. Each function builds its request with
 * a time-out, sends it through the given sender and, except for the drop, turns transport errors,
 * statuses and unusable bodies into a failed result. No state is kept between calls.
 */
#include "core/invite_links/link_service_calls.h"

#include "base/error/codes.h"
#include "base/log/log.h"
#include "base/text/json_read.h"
#include "base/text/text.h"
#include "core/invite_links/payload.h"

namespace brelk::invite_links {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr auto kRegisterTimeout = 6s;
constexpr auto kLookupTimeout = 8s;
constexpr auto kDropTimeout = 6s;
// The newcomer code's request had no bound; a stalled service would hold the invite dialog for good.
constexpr auto kNewcomerTimeout = 10s;
constexpr int kNewcomerTries = 3;
constexpr std::size_t kRequestIdBytes = 18;

// An empty token counts as no session, so no request leaves with a bare "Bearer " header.
std::optional<std::string> bearer(const matrix::Client& client) {
  auto session = client.session();
  if (!session || session->access_token.empty()) {
    return std::nullopt;
  }
  return "Bearer " + session->access_token;
}

http::Request json_post(std::string url, const std::string& authorization, const json& body,
                        std::chrono::milliseconds timeout) {
  http::Request request;
  request.method = "POST";
  request.url = std::move(url);
  request.headers = {{"Authorization", authorization}, {"Content-Type", "application/json"}};
  request.body = body.dump();
  request.timeout = timeout;
  return request;
}

// A redirect status such as 302 counts as failure too.
bool success(int status) {
  return status >= 200 && status <= 299;
}

}  // namespace

std::string origin_of(std::string_view url) {
  const auto scheme = url.find("://");
  const auto start = scheme == std::string_view::npos ? 0 : scheme + 3;
  const auto end = url.find_first_of("/?#", start);
  return std::string(url.substr(0, end));
}

rt::Task<Result<std::string>> resolve_short_link(http::Sender& http, std::string text,
                                                 LinkSettings settings) {
  auto code = parse_invite_link(text, settings.hosts);
  // Text without a short code is passed on unjudged; in join_by_invite_link the payload decoder
  // then accepts or refuses it.
  if (!code) {
    co_return std::string(text::trim_white_space(text));
  }
  http::Request request;
  // No Authorization header is set: the token belongs to the session's homeserver, and this host
  // may be another.
  request.url = origin_of(settings.maker_homeserver_url) + "/_zorv/links/" + *code;
  request.timeout = kLookupTimeout;
  auto reply = co_await http.send(std::move(request));
  if (!reply) {
    co_return fail(std::move(reply.error()).context("short link"));
  }
  // Tested before the general status check, so an unknown code gets its own error instead of a
  // bare HTTP number.
  if (reply->status == 404) {
    co_return fail(codes::link_gone.make());
  }
  if (!success(reply->status)) {
    co_return fail("short link: HTTP " + std::to_string(reply->status));
  }
  // With false as the last argument a malformed body gives a discarded value instead of an
  // exception.
  const json body = json::parse(reply->body, nullptr, false);
  if (body.is_discarded()) {
    co_return fail(Error("short link json").caused_by(Error("the reply is not JSON")));
  }
  auto payload = json_read::string_at(body, "payload");
  if (!payload || !payload->starts_with("2.")) {
    co_return fail("short link: bad payload");
  }
  // Rebuilding the long form lets short and long links share one decoder: "2.s.l.k." ends up right
  // after the "#".
  co_return "https://" + settings.hosts.invite_web_host + "/brelk/join#" + *payload;
}

rt::Task<Result<std::string>> register_short_code(http::Sender& http, const matrix::Client& client,
                                                  std::string fragment, std::uint64_t expires) {
  auto authorization = bearer(client);
  if (!authorization) {
    co_return fail("no token");
  }
  const json body_sent = {{"payload", fragment}, {"expires", expires}};
  http::Request request =
      json_post(origin_of(client.homeserver()) + "/_zorv/links", *authorization, body_sent, kRegisterTimeout);
  auto reply = co_await http.send(std::move(request));
  if (!reply) {
    co_return fail(reply.error());
  }
  if (!success(reply->status)) {
    co_return fail("HTTP " + std::to_string(reply->status));
  }
  const json body = json::parse(reply->body, nullptr, false);
  if (body.is_discarded()) {
    co_return fail("the reply is not JSON");
  }
  auto code = json_read::string_at(body, "code");
  // A code of another length is refused just like a missing one.
  if (!code || code->size() != kShortCodeLength) {
    co_return fail("no code");
  }
  co_return *code;
}

rt::Task<void> drop_short_code(http::Sender& http, const matrix::Client& client, std::string code) {
  auto authorization = bearer(client);
  if (!authorization) {
    co_return;
  }
  http::Request request;
  request.method = "DELETE";
  request.url = origin_of(client.homeserver()) + "/_zorv/links/" + code;
  request.headers = {{"Authorization", *authorization}};
  request.timeout = kDropTimeout;
  (void)co_await http.send(std::move(request));
}

rt::Task<Result<std::string>> request_newcomer_code(http::Sender& http, const matrix::Client& client,
                                                    rt::Clock& clock) {
  auto authorization = bearer(client);
  if (!authorization) {
    co_return fail("not logged in");
  }
  std::string url = client.homeserver();
  // Unlike the calls using origin_of, this one keeps the homeserver's path. Trailing slashes go
  // first, so ".../base/" gives ".../base/_zorv/invites/new" without a double slash.
  while (url.ends_with('/')) {
    url.pop_back();
  }
  url += "/_zorv/invites/new";
  // Made once, outside the loop: a retry after a lost reply carries the same id, by which the
  // service can tell it from a new request.
  auto request_id = random_link_code(kRequestIdBytes);
  if (!request_id) {
    co_return fail(request_id.error());
  }
  Error last("invites unavailable");
  for (int attempt = 0; attempt < kNewcomerTries; ++attempt) {
    const json body_sent = {{"request_id", *request_id}};
    http::Request request = json_post(url, *authorization, body_sent, kNewcomerTimeout);
    auto reply = co_await http.send(std::move(request));
    if (reply && success(reply->status)) {
      const json body = json::parse(reply->body, nullptr, false);
      auto code = json_read::string_at(body, "code");
      // A success status without a code ends the call; it is not tried again.
      if (!code) {
        co_return fail("no code in reply");
      }
      co_return *code;
    }
    if (reply) {
      const json body = json::parse(reply->body, nullptr, false);
      const std::string errcode = json_read::text_at(body, "errcode");
      // Looked at before the status, so a quota error ends the tries even when it comes with a
      // 503.
      if (errcode.find("Quota") != std::string::npos) {
        co_return fail(codes::invite_quota.make());
      }
      if (reply->status != 503) {
        co_return fail("registration code: " + std::to_string(reply->status) + " " + errcode);
      }
      last = Error("invites unavailable");
    } else {
      // Kept so that the caller gets the error of the latest try once the loop runs out.
      last = reply.error();
    }
    // Attempt 0 waits 1 s, attempt 2 waits 3 s. If all three tries time out, the call takes about
    // 3 × 10 + 6 = 36 s before it fails.
    const rt::Clock::Duration wait = std::chrono::seconds(attempt + 1);
    co_await clock.sleep_for(wait);
  }
  co_return fail(std::move(last));
}

}  // namespace brelk::invite_links
