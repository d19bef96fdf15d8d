/*
 * Writes a space's name, topic, channel order and categories as room state. After order and
 * category writes it also looks at the local store repeatedly until the new state shows there, so
 * that a caller who reads the store next is likely to see its own change. That wait is bounded and
 * its outcome is not reported: success means that the homeserver took the writes, not that the
 * store has caught up.
 */
#include "core/servers/structure.h"

#include <set>

#include "base/text/json_read.h"
#include "base/text/text.h"
#include "core/rooms/order_keys.h"
#include "core/rooms/server_state.h"
#include "core/rooms/space_info.h"
#include "core/snapshot/space_lists.h"

namespace brelk::servers {

namespace {

using nlohmann::json;

const std::string kCategoriesType = "org.zorv.brelk.categories";

// The categories as the local store shows them, read as the channel list reads them.
struct StoredCategories {
  // The number of categories readers accept, which can be lower than the number in the event.
  std::size_t count = 0;
  // Channel id to category id, limited to categories that were accepted.
  std::map<std::string, std::string> of;
};

// A space without a categories event gives a count of zero and an empty map.
StoredCategories stored_categories(rooms::LocalState& state, const std::string& space_id) {
  StoredCategories stored;
  const auto event = state.state_event(space_id, kCategoriesType, "");
  if (!event) {
    return stored;
  }
  const auto categories =
      snapshot::collect_space_categories(json_read::at(*event, "content", "list"), snapshot::kMaxCategories);
  stored.count = categories.size();
  std::set<std::string> ids;
  for (const auto& category : categories) {
    ids.insert(category.id);
  }
  for (const auto& [channel, category] : json_read::object_at(*event, "content", "of").items()) {
    // A channel pointing at a category that was not read, or at something other than text, is
    // treated as having none.
    if (category.is_string() && ids.contains(category.get<std::string>())) {
      stored.of[channel] = category.get<std::string>();
    }
  }
  return stored;
}

bool orders_shown(rooms::LocalState& state, const std::string& space_id,
                  const std::vector<std::pair<std::string, std::string>>& planned) {
  const auto orders = rooms::load_space_info(state, space_id).child_orders;
  // Only the planned children are compared. An empty plan counts as shown at once.
  return std::ranges::all_of(planned, [&](const auto& pair) {
    auto found = orders.find(pair.first);
    return found != orders.end() && found->second == pair.second;
  });
}

// Readers take the first 50 categories: the written ones beyond are not waited for.
bool categories_shown(rooms::LocalState& state, const std::string& space_id, const json& written) {
  const StoredCategories stored = stored_categories(state, space_id);
  // With 60 categories written, 50 are expected in the store; with 3, all 3 are.
  const std::size_t readable = std::min(written["list"].size(), snapshot::kMaxCategories);
  if (stored.count != readable) {
    return false;
  }
  std::set<std::string> readable_ids;
  for (std::size_t at = 0; at < readable; ++at) {
    readable_ids.insert(written["list"][at]["id"].get<std::string>());
  }
  return std::ranges::all_of(written["of"].items(), [&](const auto& entry) {
    const auto category = entry.value().template get<std::string>();
    auto found = stored.of.find(entry.key());
    // A channel whose category lies beyond the readable ones passes without a look, since the
    // store's reading leaves it out and waiting for it would use up every pass.
    return !readable_ids.contains(category) || (found != stored.of.end() && found->second == category);
  });
}

// Looks at the local store up to `kReadBackPasses` times until `shown` holds; never fails.
template <class Shown>
rt::Task<void> read_back(const ServerEnv& env, const Shown& shown) {
  for (int pass = 0; pass < kReadBackPasses; ++pass) {
    // The store is fetched anew on each pass, and a client without one counts as not shown yet.
    if (auto state = local_state(*env.client); state && shown(*state)) {
      co_return;
    }
    co_await env.clock.sleep_for(kReadBackStep);
  }
}

}  // namespace

rt::Task<Result<void>> update_space_profile(ServerEnv env, std::string space_id,
                                            std::optional<std::string> name,
                                            std::optional<std::string> topic) {
  if (!room_known(*env.client, space_id)) {
    co_return fail("unknown room " + space_id);
  }
  if (name) {
    const std::string trimmed(text::trim_white_space(*name));
    // A blank name leaves the old one in place, unlike a blank topic, which is written as empty
    // text and so clears the topic.
    if (!trimmed.empty()) {
      json content = {{"name", trimmed}};
      auto renamed = co_await rooms::put_state_retrying(*env.client, env.clock, space_id, kRoomName, kNoKey,
                                                        std::move(content));
      if (!renamed) {
        // The name goes first, and its failure means the topic is not tried.
        co_return fail(renamed.error().context("rename space"));
      }
    }
  }
  if (topic) {
    json content = {{"topic", std::string(text::trim_white_space(*topic))}};
    auto set = co_await rooms::put_state_retrying(*env.client, env.clock, space_id, kRoomTopic, kNoKey,
                                                  std::move(content));
    if (!set) {
      co_return fail(set.error().context("space topic"));
    }
  }
  co_return Result<void>();
}

rt::Task<Result<void>> set_channel_order(ServerEnv env, std::string space_id,
                                         std::vector<std::string> wanted) {
  // The user's own server, used as the route for children that have none stored.
  const json default_via = json::array({server_name_of(own_user_id(*env.client))});
  auto state = local_state(*env.client);
  if (!state || !state->membership(space_id)) {
    co_return fail("unknown room " + space_id);
  }
  // The plan is made from the wanted order and the orders now in the local store, and holds the
  // pairs of child and order text to write.
  const auto planned = rooms::plan_child_order(wanted, rooms::load_space_info(*state, space_id).child_orders);
  for (const auto& [child, order] : planned) {
    // Starts from the stored content because a state event is replaced as a whole: other keys of
    // the child event would be lost if `order` were sent alone.
    json content = json_read::object_at(
        rooms::event_or_null(state->state_event(space_id, "m.space.child", child)), "content");
    // A child event needs a non-empty `via` to count as a child, so a missing, empty or malformed
    // one is filled in.
    if (!content.contains("via") || !content["via"].is_array() || content["via"].empty()) {
      content["via"] = default_via;
    }
    content["order"] = order;
    if (auto sent =
            co_await rooms::put_state_retrying(*env.client, env.clock, space_id, kSpaceChild, child, content);
        !sent) {
      // Children are written one at a time, so a failure leaves the earlier ones with their new
      // order and the rest with the old.
      co_return fail(sent.error());
    }
  }
  auto shown = [&](rooms::LocalState& local) { return orders_shown(local, space_id, planned); };
  co_await read_back(env, shown);
  co_return Result<void>();
}

json categories_content(const std::vector<rooms::CategoryRecord>& categories,
                        const std::map<std::string, std::string>& of) {
  json list = rooms::categories_content_json(categories);
  // The ids that made it into the list. A channel assigned to any other id is dropped, so `of`
  // never points at a category that is not there.
  std::set<std::string> kept;
  for (const auto& category : list) {
    kept.insert(category["id"].get<std::string>());
  }
  // Made an object explicitly, so that without assignments `of` is sent as {} and not as null.
  json map = json::object();
  for (const auto& [channel, category] : of) {
    if (kept.contains(category)) {
      map[channel] = category;
    }
  }
  return json{{"list", std::move(list)}, {"of", std::move(map)}};
}

rt::Task<Result<void>> set_space_categories(ServerEnv env, std::string space_id,
                                            std::vector<rooms::CategoryRecord> categories,
                                            std::map<std::string, std::string> of) {
  // The same value is sent and later compared with the store, so the check sees exactly what was
  // written.
  const json content = categories_content(categories, of);
  if (auto sent = co_await rooms::put_state_retrying(*env.client, env.clock, space_id, kCategoriesType,
                                                     kNoKey, content);
      !sent) {
    co_return fail(sent.error());
  }
  // The write has already succeeded; a store that does not know the space could not show it, so
  // there is nothing to wait for.
  if (!room_known(*env.client, space_id)) {
    co_return Result<void>();
  }
  auto shown = [&](rooms::LocalState& local) { return categories_shown(local, space_id, content); };
  co_await read_back(env, shown);
  co_return Result<void>();
}

}  // namespace brelk::servers
