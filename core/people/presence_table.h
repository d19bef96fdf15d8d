#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

// Users' presence as the homeserver last reported it.
namespace brelk::people {

struct PresenceEntry {
  std::string presence;
  std::optional<std::string> status_msg;
  std::optional<std::uint64_t> last_active;  // ms since the epoch
  bool currently_active = false;
};

// Kept across sessions; the people view reads copies.
class PresenceTable {
 public:
  // Stores the entry; true when presence or status message changed (or the user is new).
  bool put(const std::string& user, PresenceEntry entry);
  std::map<std::string, PresenceEntry> snapshot() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, PresenceEntry> entries_;
};

}  // namespace brelk::people
