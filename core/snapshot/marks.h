#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "core/snapshot/account_source.h"
#include "core/state/app_state.h"

// The per-room marks: pins, favourites, archived rooms, unread-from marks and cleared history.
namespace brelk::snapshot {

// What the store tells of the joined rooms' marks, read outside the state lock.
struct StoreMarks {
  nlohmann::json pins = nlohmann::json::object();  // room id -> pinned event ids (non-empty lists only)
  std::vector<std::string> favourites;             // joined rooms tagged m.favourite, listing order
  std::vector<std::string> archived;               // joined rooms tagged m.lowpriority, listing order
};
StoreMarks read_store_marks(AccountSource& source);

// Favourite ids by their chosen order (2.0 when none; NaN after every number), ties by room id.
std::vector<std::string> order_favourites(std::vector<std::string> rooms,
                                          const std::map<std::string, double>& order);

// `pins`, `favs`, `archived`, `unreadFrom` and, when some history was cleared, `cleared` (state lock held).
void put_room_marks_in_snapshot(const state::AppState& state, const StoreMarks& marks,
                                nlohmann::json& snapshot);

}  // namespace brelk::snapshot
