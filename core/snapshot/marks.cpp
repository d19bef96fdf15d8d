/*
 * Reads each joined room's pins and tags and turns them, with the marks held in the app state,
 * into keys of the snapshot. A room's marks are worked out one room at a time, then gathered into
 * one StoreMarks for the whole joined list. The favourites stay in joined order there and are
 * sorted only when the snapshot is filled, since their chosen order comes from the app state.
 */
#include "core/snapshot/marks.h"

#include <algorithm>
#include <cmath>

#include "base/text/json_read.h"
#include "base/text/text.h"
#include "core/snapshot/json_helpers.h"
#include "core/snapshot/kept_assembly.h"

namespace brelk::snapshot {

using nlohmann::json;

namespace {

struct RoomMarks {
  std::vector<std::string> pins;
  bool favourite = false;
  bool low_priority = false;

  bool operator==(const RoomMarks&) const = default;
};

// A room with no pinned event or no facts keeps the defaults, so it reads as unmarked rather than
// failing.
RoomMarks read_room_marks(AccountSource& source, const std::string& room_id) {
  RoomMarks marks;
  if (auto pinned = source.state_event(room_id, "m.room.pinned_events", "")) {
    marks.pins = json_read::strings_of(json_read::at(*pinned, "content", "pinned"));
  }
  if (auto facts = source.room(room_id)) {
    marks.favourite = facts->favourite;
    marks.low_priority = facts->low_priority;
  }
  return marks;
}

std::shared_ptr<const RoomMarks> room_marks(AccountSource& source, const std::string& room_id, bool&,
                                            const std::string&) {
  return rooms::kept_shared<&read_room_marks>(source, room_id);
}

// `rooms[i]` must be the non-null marks of `joined[i]`: the two lists are matched by place alone.
StoreMarks assemble_marks(const std::vector<std::string>& joined,
                          const std::vector<std::shared_ptr<const RoomMarks>>& rooms) {
  StoreMarks marks;
  for (std::size_t i = 0; i < joined.size(); ++i) {
    const std::string& id = joined[i];
    const auto& room = rooms[i];
    if (!room->pins.empty()) {
      marks.pins[id] = room->pins;
    }
    if (room->favourite) {
      marks.favourites.push_back(id);
    }
    if (room->low_priority) {
      marks.archived.push_back(id);
    }
  }
  return marks;
}

}  // namespace

StoreMarks read_store_marks(AccountSource& source) {
  return *kept_assembly<&room_marks, &assemble_marks>(source);
}

std::vector<std::string> order_favourites(std::vector<std::string> rooms,
                                          const std::map<std::string, double>& order) {
  // With a at 1.0, b at NaN and c absent, the keys are (false, 1.0), (false, 2.0) for c and (true,
  // 0.0) for b, giving a, c, b. Two NaN rooms both get 0.0 and so fall back to their ids.
  auto key = [&](const std::string& id) {
    auto found = order.find(id);
    const double value = found == order.end() ? 2.0 : found->second;
    // NaN compares with nothing, so it gets a place of its own after every number: a strict weak order.
    return std::tuple<bool, double, const std::string&>(std::isnan(value), std::isnan(value) ? 0.0 : value,
                                                        id);
  };
  std::ranges::stable_sort(rooms,
                           [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
  return rooms;
}

void put_room_marks_in_snapshot(const state::AppState& state, const StoreMarks& marks, json& snapshot) {
  snapshot["pins"] = marks.pins;
  snapshot["favs"] = order_favourites(marks.favourites, state.favourite_order);
  snapshot["archived"] = marks.archived;
  json unread_from = json::object();
  for (const auto& [room, event] : state.marked_unread) {
    unread_from[room] = event;
  }
  // Put even when empty, unlike `cleared`.
  snapshot["unreadFrom"] = std::move(unread_from);
  if (!state.cleared_at.empty()) {
    json cleared = json::object();
    for (const auto& [room, ts] : state.cleared_at) {
      cleared[room] = ts;
    }
    snapshot["cleared"] = std::move(cleared);
  }
}

}  // namespace brelk::snapshot
