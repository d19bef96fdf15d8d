/*
 * Lists, presents and revokes the invite links a space keeps as state events, with the link id as
 * state key. Expired and used-up links stay in the list and are marked inactive in their view;
 * revoked ones and events that do not parse are left out. Revoking overwrites the event with an
 * empty object, then has the short code dropped.
 */
#include "core/invite_links/listing.h"

#include <algorithm>

#include "platform/matrix/error.h"

namespace brelk::invite_links {

using nlohmann::json;

std::vector<InviteLinkState> collect_listed_links(rooms::LocalState& state, const std::string& space_id) {
  std::vector<InviteLinkState> links;
  for (const rooms::StateEvent& stored : state.state_events(space_id, kInviteLinkType)) {
    const nlohmann::json& event = *stored;
    auto link = parse_invite_link_state(event);
    if (link && !link->revoked) {
      links.push_back(std::move(*link));
    }
  }
  // Newest first; the stable sort keeps links with equal times in the order the state gave them.
  std::stable_sort(links.begin(), links.end(),
                   [](const InviteLinkState& a, const InviteLinkState& b) { return a.created > b.created; });
  return links;
}

// Zero means no limit for both expires and max_uses. A link with expires 1000 is active at 999 but
// not at 1000; one with max_uses 5 is active after 4 uses, not after 5.
bool link_active(const InviteLinkState& link, std::uint64_t now_ms) {
  return !link.revoked && (link.expires == 0 || link.expires > now_ms) &&
         (link.max_uses == 0 || link.uses < link.max_uses);
}

records::InviteLinkView invite_link_view(const InviteLinkState& link, std::uint64_t now_ms,
                                         const LinkHosts& hosts) {
  std::optional<std::string> url;
  if (link.short_code) {
    url = "https://" + hosts.invite_web_host + "/t/" + *link.short_code;
  }
  return {.id = link.id,
          .by = link.by,
          .created = link.created,
          .expires = link.expires,
          .max_uses = link.max_uses,
          .uses = link.uses,
          .channel = link.channel,
          .active = link_active(link, now_ms),
          .url = std::move(url)};
}

rt::Task<Result<void>> revoke_invite_link(servers::ServerEnv env, http::Sender& http, std::string space_id,
                                          std::string link_id) {
  // Read before the event is emptied, as the new content no longer holds the code.
  std::optional<std::string> code;
  if (auto store = servers::local_state(*env.client)) {
    if (auto event = store->state_event(space_id, kInviteLinkType, link_id)) {
      if (auto link = parse_invite_link_state(*event)) {
        code = link->short_code;
      }
    }
  }
  const json empty = json::object();
  auto sent = co_await env.client->send_state(space_id, kInviteLinkType, link_id, empty);
  if (!sent) {
    co_return fail(std::move(sent.error()).context("revoke link"));
  }
  if (sent->status < 200 || sent->status > 299) {
    co_return fail(matrix::parse_matrix_error(*sent).to_error().context("revoke link"));
  }
  // Reached after the state change succeeded, so a failed revocation leaves the code registered.
  // The drop's outcome does not alter the result.
  if (code) {
    co_await drop_short_code(http, *env.client, *code);
  }
  co_return Result<void>();
}

}  // namespace brelk::invite_links
