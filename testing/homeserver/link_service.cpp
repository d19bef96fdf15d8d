// The maker's link service beside the homeserver: short codes for invite-link payloads (registered with
// the access token, looked up without one), Discord server templates and registration codes for
// newcomers.

#include <cstdio>

#include "testing/homeserver/handlers.h"

namespace brelk::homeserver {

namespace {

// The size is checked first, so a path shorter than two parts is never indexed. Longer paths match
// too, which leaves the exact length to each route below.
bool starts(const std::vector<std::string>& path, std::string_view first, std::string_view second) {
  return path.size() >= 2 && path[0] == first && path[1] == second;
}

}  // namespace

// Returns nullopt only for paths outside the two prefixes. Everything under them gets a reply
// here, down to the 404 at the end, so a new route has to come before that line.
std::optional<Reply> Handlers::link_service() {
  const auto& path = call_.path;
  const bool links = starts(path, "_zorv", "links");
  const bool invites = starts(path, "_zorv", "invites");
  if (!links && !invites) {
    return std::nullopt;
  }
  // Checked before the sign-in and before the open look-up, so a forced status fails every request
  // to this service alike.
  if (w_.link_service_status_) {
    return error_reply(*w_.link_service_status_, "M_UNKNOWN", "Service unavailable");
  }
  const auto& m = call_.method;
  // The look-up needs no sign-in: the short link is opened before there is one.
  if (links && m == "GET" && path.size() == 3) {
    // An expires of 0 means the link has no end. Otherwise it is dead from the very moment now()
    // reaches expires. An expired entry stays in the map and is merely hidden by this test.
    auto found = w_.short_links_.find(path[2]);
    if (found == w_.short_links_.end() || (found->second.expires != 0 && found->second.expires <= w_.now())) {
      return error_reply(404, "M_NOT_FOUND", "Unknown code");
    }
    return Reply{.body = json{{"payload", found->second.payload}}};
  }
  auto session = call_.access_token ? w_.authenticate(call_) : std::nullopt;
  if (!session) {
    return error_reply(401, "M_UNKNOWN_TOKEN", "Unknown access token");
  }
  if (links && m == "POST" && path.size() == 2) {
    // An object without expires gets 0, a link with no end. A body that is no object leaves both
    // values null, and the type check below refuses it.
    const json& payload = call_.body.is_object() ? call_.body.value("payload", json()) : json();
    const json& expires = call_.body.is_object() ? call_.body.value("expires", json(0)) : json();
    if (!payload.is_string() || !expires.is_number_integer()) {
      return error_reply(400, "M_BAD_JSON", "payload and expires needed");
    }
    char code[16];
    // The remainder keeps the number to six digits, so the code is eight characters and fits the
    // buffer: a counter that goes from 41 to 42 gives Lk000042.
    std::snprintf(code, sizeof code, "Lk%06llu", static_cast<unsigned long long>(++w_.counter_ % 1000000));
    w_.short_links_[code] =
        ShortLink{payload.get<std::string>(), expires.get<std::int64_t>(), session->user_id};
    return Reply{.body = json{{"code", code}}};
  }
  if (links && m == "DELETE" && path.size() == 3) {
    // An unknown code and another user's code both get the same empty success as a real deletion.
    // Only the owner's entry is erased.
    auto found = w_.short_links_.find(path[2]);
    if (found != w_.short_links_.end() && found->second.owner == session->user_id) {
      w_.short_links_.erase(found);
    }
    return Reply{};
  }
  if (links && m == "GET" && path.size() == 4 && path[2] == "discord-template") {
    auto found = w_.discord_templates_.find(path[3]);
    if (found == w_.discord_templates_.end()) {
      return error_reply(404, "M_NOT_FOUND", "Unknown template");
    }
    return Reply{.body = found->second};
  }
  if (invites && m == "POST" && path.size() == 3 && path[2] == "new") {
    // The first draw creates the user's count at 0. It is held by reference, so the increment
    // below is stored. With a quota of 2 the third draw is refused, and a refusal doesn't raise
    // the count.
    int& drawn = w_.newcomer_codes_drawn_[session->user_id];
    if (drawn >= w_.newcomer_quota_) {
      return error_reply(403, "org.zorv.InviteQuota", "Quota reached");
    }
    ++drawn;
    return Reply{.body = json{{"code", "NEW" + std::to_string(++w_.counter_)}}};
  }
  return error_reply(404, "M_UNRECOGNIZED", "Unrecognized request");
}

}  // namespace brelk::homeserver
