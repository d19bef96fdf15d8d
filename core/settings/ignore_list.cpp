/*
 * Reads and changes the account's ignored users, which the homeserver holds as one JSON object
 * keyed by user id. Blocking turns a typed name into a full id, fetches the list, sets one key and
 * writes the whole object back; unblocking takes a full id and removes its key the same way.
 * Reading may fall back to the synced copy, but a change may not.
 */
#include "core/settings/ignore_list.h"

#include "base/records/user_id.h"
#include "base/text/json_read.h"
#include "base/text/text.h"
#include "platform/matrix/store/account_stores.h"
#include "platform/matrix/sync_context.h"

namespace brelk::settings {
namespace {

using nlohmann::json;

constexpr std::string_view kIgnoredList = "m.ignored_user_list";

// Brings content that is absent, or lacks the key, to one shape, so callers can index
// "ignored_users" as an object. An account with no such content counts as an empty list, not as an
// error. A value of the wrong type is refused here, before a change could write over it.
Result<json> decoded(const std::optional<json>& content) {
  if (!content) {
    return json{{"ignored_users", json::object()}};
  }
  if (!content->is_object() ||
      (content->contains("ignored_users") && !(*content)["ignored_users"].is_object())) {
    return fail("ignored users: unexpected content");
  }
  // The whole content is kept, not just the user map, so other keys in it survive when a change is
  // written back.
  json list = *content;
  if (!list.contains("ignored_users")) {
    list["ignored_users"] = json::object();
  }
  return list;
}

// A change is based on the server's list only: a stale local copy written back whole would drop users
// blocked on another device meanwhile.
rt::Task<Result<json>> server_ignored_users(matrix::Client& client) {
  auto remote = co_await client.account_data(std::string(kIgnoredList));
  if (!remote) {
    co_return fail(std::move(remote.error()));
  }
  co_return decoded(*remote);
}

}  // namespace

rt::Task<Result<std::string>> resolve_user_id(matrix::Client& client, std::string typed) {
  std::string_view name = text::trim_white_space(typed);
  // All leading "@"s go and exactly one is put back, so "bob", "@bob" and "@@bob" give the same
  // candidate.
  while (name.starts_with('@')) {
    name.remove_prefix(1);
  }
  std::string candidate = "@" + std::string(name);
  // For @alice:localhost, "bob" becomes "@bob:localhost", while "bob:localhost" already names its
  // server and is left as it is.
  if (name.find(':') == std::string_view::npos) {
    auto own = records::UserId::parse(client.user_id().value_or(""));
    if (!own) {
      co_return fail("bad user id");
    }
    candidate += ":" + std::string(own->server_name());
  }
  // The form is checked before the profile request, so a name like "b ob" costs no round trip.
  if (!records::UserId::parse(candidate)) {
    co_return fail("bad user id");
  }
  if (!co_await client.profile(candidate)) {
    co_return fail("no such user");
  }
  co_return candidate;
}

rt::Task<Result<json>> read_ignored_users(matrix::Client& client) {
  auto remote = co_await client.account_data(std::string(kIgnoredList));
  // Only a failed request leads to the local copy. An answer with unexpected content is returned
  // as an error.
  if (remote) {
    co_return decoded(*remote);
  }
  // Without a sync context there is no local copy to read, so the caller gets the server's own
  // error.
  auto sync = client.sync_context();
  if (!sync) {
    co_return fail(std::move(remote.error()));
  }
  auto local = sync->stores().state().account_data(std::string(kIgnoredList));
  if (!local) {
    co_return fail(std::move(local.error()));
  }
  co_return decoded(*local);
}

rt::Task<Result<std::vector<std::string>>> ignored_users(matrix::Client& client) {
  auto list = co_await read_ignored_users(client);
  if (!list) {
    co_return fail(std::move(list.error()));
  }
  std::vector<std::string> ids;
  for (const auto& [id, ignored] : json_read::object_at(*list, "ignored_users").items()) {
    ids.push_back(id);
  }
  co_return ids;
}

rt::Task<Result<std::string>> ignore_user(matrix::Client& client, std::string who) {
  auto user_id = co_await resolve_user_id(client, std::move(who));
  if (!user_id) {
    co_return fail(std::move(user_id.error()));
  }
  // Compared after resolving, so "alice" and "@alice" are both recognised as the own id.
  if (*user_id == client.user_id()) {
    co_return fail("себя заблокировать нельзя");
  }
  auto list = co_await server_ignored_users(client);
  if (!list) {
    co_return fail(std::move(list.error()));
  }
  (*list)["ignored_users"][*user_id] = json::object();
  if (auto stored = co_await client.set_account_data(std::string(kIgnoredList), std::move(*list)); !stored) {
    co_return fail(std::move(stored.error()).context("ignore"));
  }
  co_return std::move(*user_id);
}

rt::Task<Result<void>> unignore_user(matrix::Client& client, std::string user_id) {
  if (!records::UserId::parse(user_id)) {
    co_return fail("bad user id");
  }
  auto list = co_await server_ignored_users(client);
  if (!list) {
    co_return fail(std::move(list.error()));
  }
  // Erasing by key answers how many entries went. Zero means the user was not on the list, which
  // is a success with nothing to write.
  if ((*list)["ignored_users"].erase(user_id) == 0) {
    co_return Result<void>{};
  }
  if (auto stored = co_await client.set_account_data(std::string(kIgnoredList), std::move(*list)); !stored) {
    co_return fail(std::move(stored.error()).context("unignore"));
  }
  co_return Result<void>{};
}

}  // namespace brelk::settings
