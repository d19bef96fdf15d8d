#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// Room state as the local store holds it (kept current by sync): the one way the program reads a room's
// state without asking the homeserver.
namespace brelk::rooms {

// A stored state event, shared read-only: a reader keeps it as long as it likes without copying it.
using StateEvent = std::shared_ptr<const nlohmann::json>;
using StateEvents = std::vector<StateEvent>;

// The event, or null for an absent one, for readers that treat both alike. Valid as long as `event`.
inline const nlohmann::json& event_or_null(const StateEvent& event) {
  static const nlohmann::json kNull;
  return event ? *event : kNull;
}

class LocalState {
 public:
  virtual ~LocalState() = default;

  // The whole stored event (type, state_key, sender, content, ...; the stripped form for a room the user
  // is only invited to); null when absent, when the store fails or when its JSON does not parse.
  virtual StateEvent state_event(const std::string& room_id, const std::string& type,
                                 const std::string& state_key) = 0;
  // Every stored event of one type, whatever its state key, in the store's order; unreadable ones are
  // left out.
  virtual StateEvents state_events(const std::string& room_id, const std::string& type) = 0;
};

}  // namespace brelk::rooms
