#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "core/snapshot/account_source.h"
#include "core/state/app_state.h"

// Reactions and reply previews of the cached messages, and the per-room marks.
namespace brelk::snapshot {

// Message id to (author, preview text) over one room's message records.
using ReplyPreviews = std::map<std::string, std::pair<std::string, std::string>>;
void fill_reply_previews(const nlohmann::json& messages, ReplyPreviews& previews);

// Adds `reactions` and `reply` to the message records and writes `status` (state lock held).
void build_social_snapshot(const state::AppState& state, const std::string& own_user_id,
                           nlohmann::json& snapshot);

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
