#pragma once

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/rooms/local_state.h"

// Room state held in memory, for the readers' tests.
namespace brelk::rooms::testing {

class FakeState final : public LocalState {
 public:
  // Stores the whole event of (type, key) with `content` from `sender`.
  void put(const std::string& room, const std::string& type, const std::string& key, nlohmann::json content,
           const std::string& sender = "@owner:x") {
    put_event(room, type, key,
              {{"type", type}, {"state_key", key}, {"sender", sender}, {"content", std::move(content)}});
  }
  void put_event(const std::string& room, const std::string& type, const std::string& key,
                 nlohmann::json event) {
    events_[{room, type, key}] = std::make_shared<const nlohmann::json>(std::move(event));
  }
  // A create event of that version from `creator`, with `extra` members merged into its content.
  void create(const std::string& room, const std::string& version, const std::string& creator = "@owner:x",
              nlohmann::json extra = nlohmann::json::object()) {
    extra["room_version"] = version;
    put(room, "m.room.create", "", std::move(extra), creator);
  }

  StateEvent state_event(const std::string& room, const std::string& type, const std::string& key) override {
    auto found = events_.find({room, type, key});
    return found == events_.end() ? nullptr : found->second;
  }
  StateEvents state_events(const std::string& room, const std::string& type) override {
    StateEvents out;
    for (const auto& [where, event] : events_) {
      if (std::get<0>(where) == room && std::get<1>(where) == type) {
        out.push_back(event);
      }
    }
    return out;
  }

 private:
  std::map<std::tuple<std::string, std::string, std::string>, StateEvent> events_;
};

// Events made in a test, shared as the store hands them out.
inline StateEvents shared_events(const std::vector<nlohmann::json>& events) {
  StateEvents shared;
  for (const nlohmann::json& event : events) {
    shared.push_back(std::make_shared<const nlohmann::json>(event));
  }
  return shared;
}

}  // namespace brelk::rooms::testing
