/*
 * Fetches a template by its code from the link service and maps the reply to parsed JSON or to an
 * error that tells the cases apart. The code and the session are checked first, so a malformed
 * code or a logged-out client causes no request.
 */
#include "core/invite_links/discord_template.h"

#include "base/error/codes.h"
#include "base/text/text.h"

namespace brelk::invite_links {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr auto kTemplateTimeout = 20s;
constexpr std::size_t kShortestCode = 2;
constexpr std::size_t kLongestCode = 32;

// The code becomes part of a URL path, so only ASCII letters and digits pass, 2 to 32 of them; a
// slash or a percent sign is refused.
bool is_template_code(std::string_view code) {
  if (code.size() < kShortestCode || code.size() > kLongestCode) {
    return false;
  }
  for (char c : code) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
      return false;
    }
  }
  return true;
}

}  // namespace

rt::Task<Result<json>> fetch_discord_template(http::Sender& http, const matrix::Client& client,
                                              std::string code, LinkSettings settings) {
  // A view into `code`, which the coroutine owns as a parameter, so it stays valid until the end.
  const std::string_view trimmed = text::trim_white_space(code);
  if (!is_template_code(trimmed)) {
    co_return fail(codes::discord_template_bad.make());
  }
  auto session = client.session();
  // An empty token counts as logged out, even when the service is on another host and would not
  // get it.
  if (!session || session->access_token.empty()) {
    co_return fail("not logged in");
  }
  const std::string service = origin_of(settings.maker_homeserver_url);
  http::Request request;
  request.url = service + "/_zorv/links/discord-template/" + std::string(trimmed);
  request.timeout = kTemplateTimeout;
  // Both addresses go through origin_of, so they are compared in the same form.
  if (service == origin_of(client.homeserver())) {
    request.headers = {{"Authorization", "Bearer " + session->access_token}};
  }
  auto reply = co_await http.send(std::move(request));
  if (!reply) {
    co_return fail(std::move(reply.error()).context("discord template"));
  }
  if (reply->status == 404) {
    co_return fail(codes::discord_template_not_found.make());
  }
  if (reply->status == 429) {
    co_return fail(codes::discord_template_busy.make());
  }
  // Any other status ends here, other 2xx answers included.
  if (reply->status != 200) {
    co_return fail(codes::discord_template_unavailable.make());
  }
  // Only the syntax is checked; well-formed JSON of any shape goes back to the caller.
  json body = json::parse(reply->body, nullptr, false);
  if (body.is_discarded()) {
    co_return fail(Error("discord template json").caused_by(Error("the reply is not JSON")));
  }
  co_return body;
}

}  // namespace brelk::invite_links
