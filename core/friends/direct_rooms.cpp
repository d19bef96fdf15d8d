/*
 * Edits the account's `m.direct` map and writes it back. Two plain functions change a map in
 * memory, and DirectRooms puts them between a fetch and a store while holding its lock. The lock
 * has to be taken before the fetch: otherwise two adds could start from the same copy, and the
 * later store would drop the room of the earlier one.
 */
#include "core/friends/direct_rooms.h"

#include <algorithm>

namespace brelk::friends {
namespace {

using nlohmann::json;

const std::string kDirectType = "m.direct";

bool holds_room(const json& list, const std::string& room_id) {
  return std::ranges::any_of(list, [&](const json& element) { return element == room_id; });
}

rt::Task<Result<void>> store(matrix::Client& client, const json& map) {
  json content = map;
  auto stored = co_await client.set_account_data(kDirectType, std::move(content));
  if (!stored) {
    co_return fail(std::move(stored.error()).context(kDirectType));
  }
  co_return Result<void>();
}

}  // namespace

bool add_direct_room(json& map, const std::string& user_id, const std::string& room_id) {
  // Indexing creates a null for a missing user, so a new user and a stored null are handled alike:
  // both become an array first.
  json& list = map[user_id];
  if (list.is_null()) {
    list = json::array();
  }
  if (!list.is_array() || holds_room(list, room_id)) {
    return false;
  }
  list.push_back(room_id);
  return true;
}

bool remove_direct_room(json& map, const std::string& room_id) {
  bool removed = false;
  for (auto entry = map.begin(); entry != map.end();) {
    json& list = entry.value();
    if (list.is_array()) {
      const auto before = list.size();
      json kept = json::array();
      for (const json& element : list) {
        if (element != room_id) {
          kept.push_back(element);
        }
      }
      // Only a list that got shorter counts. Dropping an entry that was already empty or no array
      // leaves the result false, and DirectRooms::remove then stores nothing.
      removed = removed || kept.size() != before;
      list = std::move(kept);
    }
    // erase already returns the next entry, so the iterator must not be advanced a second time.
    entry = !list.is_array() || list.empty() ? map.erase(entry) : std::next(entry);
  }
  return removed;
}

rt::Task<Result<std::optional<json>>> fetch_direct_map(matrix::Client& client) {
  auto fetched = co_await client.account_data(kDirectType);
  if (!fetched) {
    co_return fail(std::move(fetched.error()));
  }
  // No usable map is a success without a value: add then starts from an empty object, and remove
  // has nothing to do.
  if (!*fetched || !(*fetched)->is_object()) {
    co_return std::nullopt;
  }
  co_return std::move(*fetched);
}

rt::Task<Result<void>> DirectRooms::add(matrix::Client& client, std::string user_id, std::string room_id) {
  auto held = co_await lock_.lock();
  auto fetched = co_await fetch_direct_map(client);
  if (!fetched) {
    co_return fail(std::move(fetched.error()));
  }
  json map = fetched->value_or(json::object());
  const json& list = map.contains(user_id) ? map[user_id] : json();
  if (list.is_array() && holds_room(list, room_id)) {
    co_return Result<void>();
  }
  add_direct_room(map, user_id, room_id);
  co_return co_await store(client, map);
}

rt::Task<void> DirectRooms::remove(matrix::Client& client, std::string room_id) {
  auto held = co_await lock_.lock();
  auto fetched = co_await fetch_direct_map(client);
  if (!fetched || !*fetched) {
    co_return;
  }
  json map = std::move(**fetched);
  if (remove_direct_room(map, room_id)) {
    (void)co_await store(client, map);
  }
}

}  // namespace brelk::friends
