/*
 * Answers room-state queries from the account's store, looking up the membership first to choose
 * the form to read. A failed read comes back as null, an empty list or no membership, so callers
 * cannot tell it from absent data.
 */
#include "core/rooms/store_state.h"

namespace brelk::rooms {

using matrix::store::StateForm;

// A room without a known membership compares unequal to both names and is read in full.
StateForm StoreState::form_of(const std::string& room_id) {
  const auto joined = membership(room_id);
  return joined == "invite" || joined == "knock" ? StateForm::stripped : StateForm::full;
}

StateEvent StoreState::state_event(const std::string& room_id, const std::string& type,
                                   const std::string& state_key) {
  auto event = store_.state_event(room_id, type, state_key, form_of(room_id));
  if (!event) {
    return nullptr;
  }
  return std::move(*event);
}

StateEvents StoreState::state_events(const std::string& room_id, const std::string& type) {
  auto events = store_.state_events(room_id, type, form_of(room_id));
  if (!events) {
    return {};
  }
  return std::move(*events);
}

std::optional<std::string> StoreState::membership(const std::string& room_id) {
  auto room = store_.room(room_id);
  // Two checks: the read itself may fail, or succeed without finding the room.
  if (!room || !*room) {
    return std::nullopt;
  }
  return std::move((*room)->membership);
}

std::vector<std::string> StoreState::joined_rooms() {
  std::vector<std::string> ids;
  if (auto rooms = store_.rooms("join")) {
    for (auto& room : *rooms) {
      ids.push_back(std::move(room.room_id));
    }
  }
  return ids;
}

}  // namespace brelk::rooms
