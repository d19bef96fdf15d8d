/*
 * Turns the text of an invite link into membership of a space or a pending knock on it. The link
 * is resolved, decoded and its room id checked before the client is asked to join; a failed join
 * leads to the knock, which carries the link's key and id as its reason. The knock record lives in
 * account data and is replaced as a whole: read from the local store, pruned and extended, then
 * sent back.
 */
#include "core/invite_links/join.h"

#include "base/text/json_read.h"
#include "core/account/routines.h"
#include "core/state/app_state.h"
#include "platform/matrix/sync_context.h"

namespace brelk::invite_links {
namespace {

using nlohmann::json;

// No ":" is demanded here, so an id without a server part passes and knock_via then gives no
// servers for it.
bool valid_room_id(const std::string& id) {
  return !id.empty() && id.starts_with('!') && id.find('\0') == std::string::npos;
}

// Without a local state the answer is false, which costs no more than a join request.
bool joined(const matrix::Client& client, const std::string& room_id) {
  auto state = servers::local_state(client);
  return state && state->membership(room_id) == "join";
}

// Host names, IPv4 or bracketed IPv6 literals, an optional port.
bool is_server_name(std::string_view name) {
  if (name.empty() || name.size() > 255) {
    return false;
  }
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    std::string_view(".-:[]").find(c) != std::string_view::npos;
    if (!ok) {
      return false;
    }
  }
  return true;
}

}  // namespace

json read_knocks(const matrix::Client& client) {
  const json empty = {{"rooms", json::object()}};
  auto sync = client.sync_context();
  if (!sync) {
    return empty;
  }
  auto stored = sync->stores().state().account_data(kKnocksType);
  // Both layers must hold a value before the double dereference below.
  if (!stored || !*stored) {
    return empty;
  }
  return **stored;
}

json knocks_with(json knocks, const std::string& space_id, std::uint64_t now_ms) {
  if (!knocks.is_object() || !json_read::at(knocks, "rooms").is_object()) {
    return json{{"rooms", {{space_id, now_ms}}}};
  }
  json& rooms = knocks["rooms"];
  // erase gives the entry after the removed one, so the iterator is advanced by hand just for
  // entries that stay.
  for (auto entry = rooms.begin(); entry != rooms.end();) {
    const auto when = json_read::as_u64(entry.value());
    // A time ahead of now_ms counts as age 0. With now 5000 and a stored 7000, the unsigned
    // subtraction would wrap to a huge age and drop the entry.
    const std::uint64_t age = when && *when < now_ms ? now_ms - *when : 0;
    if (!when || age >= kKnockRecordLifeMs) {
      entry = rooms.erase(entry);
    } else {
      ++entry;
    }
  }
  // Set after the pruning, so a second knock on the same space renews its time.
  rooms[space_id] = now_ms;
  return knocks;
}

rt::Task<void> record_knock(matrix::Client& client, std::string space_id, std::uint64_t now_ms) {
  json content = knocks_with(read_knocks(client), space_id, now_ms);
  (void)co_await client.set_account_data(kKnocksType, std::move(content));
}

std::string knock_reason(const LinkPayload& payload) {
  nlohmann::ordered_json reason;
  reason["k"] = payload.k;
  reason["zorv_link"] = payload.l;
  return reason.dump();
}

std::vector<std::string> knock_via(const std::string& room_id) {
  // The first colon splits: "!abc:[::1]:8448" gives "[::1]:8448".
  const auto colon = room_id.find(':');
  if (colon == std::string::npos) {
    return {};
  }
  std::string server = room_id.substr(colon + 1);
  if (!is_server_name(server)) {
    return {};
  }
  return {std::move(server)};
}

rt::Task<Result<LinkPayload>> join_by_invite_link(servers::ServerEnv env, http::Sender& http,
                                                  std::string link, LinkSettings settings,
                                                  rooms::JoinedRoomTasks& joined_rooms) {
  auto resolved = co_await resolve_short_link(http, std::move(link), settings);
  if (!resolved) {
    co_return fail(resolved.error());
  }
  auto payload = decode_invite_link_payload(*resolved, settings.hosts);
  if (!payload) {
    co_return fail(payload.error());
  }
  if (!valid_room_id(payload->s)) {
    co_return fail("bad invite link");
  }
  // A member returns here with no request and no joined-room task.
  if (joined(*env.client, payload->s)) {
    co_return *payload;
  }
  auto entered = co_await env.client->join(payload->s);
  if (entered) {
    joined_rooms.spawn_joined_room_task(env.client, payload->s);
    co_return *payload;
  }
  const std::uint64_t now = state::now_ms(env.clock.system_now());
  // Recorded before the knock goes out, so an invitation that answers at once finds the space in
  // the record. If the knock fails the entry stays until a later pruning.
  co_await record_knock(*env.client, payload->s, now);
  std::optional<std::string> reason = knock_reason(*payload);
  std::vector<std::string> via = knock_via(payload->s);
  auto knocked = co_await env.client->knock(payload->s, std::move(reason), std::move(via));
  if (!knocked) {
    co_return fail(account::err_link_forbidden(std::move(knocked.error())));
  }
  co_return *payload;
}

}  // namespace brelk::invite_links
