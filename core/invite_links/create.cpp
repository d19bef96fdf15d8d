/*
 * Makes an invite link in steps whose order matters: open the space to knocks, draw id and key,
 * pack them into a web link, offer that link's fragment to the link service, and write the record
 * into the space last. The link is handed out only after the record is accepted, because a knock
 * is later checked against it. A missing short code is no failure: the full web link is returned
 * instead. A refused join rule or record ends the whole operation.
 */
#include "core/invite_links/create.h"

#include <limits>

#include "base/error/codes.h"
#include "base/log/log.h"
#include "base/text/json_read.h"
#include "core/invite_links/payload.h"
#include "core/state/app_state.h"
#include "platform/matrix/error.h"

namespace brelk::invite_links {
namespace {

using nlohmann::json;

constexpr std::string_view kLogTarget = "brelk_core::invite_links";
constexpr std::uint64_t kHourMs = 3'600'000;
// Sizes in random bytes, not in characters: the id of 4 bytes is 6 characters long once encoded.
constexpr std::size_t kLinkIdBytes = 4;
constexpr std::size_t kLinkKeyBytes = 16;

const std::string kJoinRules = "m.room.join_rules";

// Only an error that holds a structured server answer can match; a transport failure, for example,
// gives false.
bool forbidden(const Error& error) {
  const auto* answer = std::get_if<ServerAnswer>(error.kind());
  return answer && answer->errcode == "M_FORBIDDEN";
}

// A response that arrived may still be a refusal: a 403 comes as a value here and is turned into a
// Matrix error, while 200 to 299 passes.
Result<void> state_written(const Result<http::Response>& sent) {
  if (!sent) {
    return fail(sent.error());
  }
  if (sent->status < 200 || sent->status > 299) {
    return fail(matrix::parse_matrix_error(*sent).to_error());
  }
  return {};
}

rt::Task<Result<void>> open_to_knocks(matrix::Client& client, const std::string& space_id) {
  if (auto state = servers::local_state(client)) {
    const auto event = state->state_event(space_id, kJoinRules, servers::kNoKey);
    // A missing event, like a missing local state, does not count as open, so the rule is then
    // written.
    const std::string rule = event ? json_read::text_at(*event, "content", "join_rule") : "";
    if (rule == "public" || rule == "knock") {
      co_return Result<void>();
    }
  }
  const json content = {{"join_rule", "knock"}};
  auto sent = co_await client.send_state(space_id, kJoinRules, servers::kNoKey, content);
  auto written = state_written(sent);
  if (!written) {
    if (forbidden(written.error())) {
      co_return fail(codes::links_closed_join_rule.make());
    }
    co_return fail(std::move(written.error()).context("join rule knock"));
  }
  co_return Result<void>();
}

// A failed profile request only leaves the inviter's name out of the link.
rt::Task<std::optional<std::string>> own_display_name(matrix::Client& client) {
  const std::string me = servers::own_user_id(client);
  auto profile = co_await client.profile(me);
  if (!profile) {
    co_return std::nullopt;
  }
  co_return json_read::string_at(*profile, "displayname");
}

std::string space_name(const matrix::Client& client, const std::string& space_id) {
  auto state = servers::local_state(client);
  if (!state) {
    return "";
  }
  const auto event = state->state_event(space_id, servers::kRoomName, servers::kNoKey);
  return event ? json_read::text_at(*event, "content", "name") : "";
}

}  // namespace

std::optional<std::uint64_t> hours_to_ms(std::uint64_t hours) {
  // Tested by division before multiplying, because the unsigned product would wrap silently into a
  // short lifetime. 168 hours pass and give 604,800,000 ms.
  if (hours > std::numeric_limits<std::uint64_t>::max() / kHourMs) {
    return std::nullopt;
  }
  return hours * kHourMs;
}

rt::Task<Result<std::string>> create_invite_link(servers::ServerEnv env, http::Sender& http, NewLink link,
                                                 LinkSettings settings) {
  matrix::Client& client = *env.client;
  if (!servers::room_known(client, link.space_id)) {
    co_return fail("unknown room " + link.space_id);
  }
  // Done before anything else is made, so a refusal here leaves no short code and no record
  // behind.
  auto opened = co_await open_to_knocks(client, link.space_id);
  if (!opened) {
    co_return fail(opened.error());
  }
  auto id = random_link_code(kLinkIdBytes);
  auto key = random_link_code(kLinkKeyBytes);
  if (!id || !key) {
    // When both draws fail, the id's error is the one reported.
    co_return fail(id ? key.error() : id.error());
  }
  const std::uint64_t created = state::now_ms(env.clock.system_now());
  std::uint64_t expires = 0;
  // The check subtracts instead of adding, since the sum itself could wrap. Created at 1,000 with
  // a lifetime of 3,600,000, the link expires at 3,601,000.
  if (link.lifetime_ms != 0) {
    // A lifetime past the end of time is a link that never expires.
    expires = link.lifetime_ms > std::numeric_limits<std::uint64_t>::max() - created
                  ? 0
                  : created + link.lifetime_ms;
  }
  const std::optional<std::string> inviter = co_await own_display_name(client);
  // The key itself goes only into this payload; the record below holds its digest.
  const LinkPayload payload{.s = link.space_id,
                            .l = *id,
                            .k = *key,
                            .n = space_name(client, link.space_id),
                            .c = link.channel,
                            .i = link.newcomer_code,
                            .by = inviter};
  const std::string web_link = build_web_join_link(payload, settings.hosts);
  // Takes what follows the '#', the part that carries the payload. The service gets it with the
  // same expiry the record will have.
  const std::string fragment = web_link.substr(web_link.find('#') + 1);
  auto short_code = co_await register_short_code(http, client, fragment, expires);
  if (!short_code) {
    LOG_WARN("short link: {}", short_code.error().chain_text());
  }
  // `channel` and `short` are written as null when absent, not left out. `uses` starts at 0 and is
  // raised by admission after each counted invitation.
  const json record = {{"hash", sha256_b64url(*key)},
                       {"by", servers::own_user_id(client)},
                       {"created", created},
                       {"expires", expires},
                       {"max_uses", link.max_uses},
                       {"uses", 0},
                       {"channel", link.channel ? json(*link.channel) : json()},
                       {"short", short_code ? json(*short_code) : json()}};
  const bool retry_rate_limits = false;  // one attempt: a link is not written twice
  // The link id is the state key, so each link has its own event and a new one does not replace
  // another.
  auto sent = co_await client.send_state(link.space_id, kInviteLinkType, *id, record, retry_rate_limits);
  auto written = state_written(sent);
  if (!written) {
    if (forbidden(written.error())) {
      co_return fail(codes::links_closed.make());
    }
    co_return fail(std::move(written.error()).context("invite link"));
  }
  if (short_code) {
    co_return "https://" + settings.hosts.invite_web_host + "/t/" + *short_code;
  }
  co_return web_link;
}

}  // namespace brelk::invite_links
