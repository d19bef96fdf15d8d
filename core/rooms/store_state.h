#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/rooms/local_state.h"
#include "platform/matrix/store/state_store.h"

namespace brelk::rooms {

// The local state of a signed-in account's state store. Rooms the user is invited to or knocks on are
// read in their stripped form, the others in full.
class StoreState final : public LocalState {
 public:
  explicit StoreState(matrix::store::StateStore& store) : store_(store) {}

  StateEvent state_event(const std::string& room_id, const std::string& type,
                         const std::string& state_key) override;
  StateEvents state_events(const std::string& room_id, const std::string& type) override;

  // The user's membership ("join", "invite", "knock", "leave", "ban"); none for a room the store does not
  // know or cannot read.
  std::optional<std::string> membership(const std::string& room_id);
  // Rooms whose membership is join, in the store's order.
  std::vector<std::string> joined_rooms();

 private:
  matrix::store::StateForm form_of(const std::string& room_id);

  matrix::store::StateStore& store_;
};

}  // namespace brelk::rooms
