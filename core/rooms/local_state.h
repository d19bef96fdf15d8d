#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

// Room state as the local store holds it (kept current by sync): the one way the program reads a room's
// state without asking the homeserver.
namespace brelk::rooms {

class LocalState {
 public:
  virtual ~LocalState() = default;

  // The whole stored event (type, state_key, sender, content, ...; the stripped form for a room the user
  // is only invited to); none when absent, when the store fails or when its JSON does not parse.
  virtual std::optional<nlohmann::json> state_event(const std::string& room_id, const std::string& type,
                                                    const std::string& state_key) = 0;
  // Every stored event of one type, whatever its state key, in the store's order; unreadable ones are
  // left out.
  virtual std::vector<nlohmann::json> state_events(const std::string& room_id, const std::string& type) = 0;
};

}  // namespace brelk::rooms
