#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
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

  bool operator==(const PresenceEntry&) const = default;
};

using PresenceMap = std::map<std::string, PresenceEntry>;

// The table's entries at one moment, shared by every reader until the table changes: a reader that takes
// one per snapshot copies nothing, and two copies taken with no change between are the same object.
class PresenceCopy {
 public:
  PresenceCopy() = default;
  explicit PresenceCopy(std::shared_ptr<const PresenceMap> entries) : entries_(std::move(entries)) {}
  PresenceCopy(std::initializer_list<PresenceMap::value_type> entries)
      : entries_(std::make_shared<const PresenceMap>(entries)) {}

  const PresenceMap& entries() const;
  // Whether both are one copy (not merely equal entries).
  bool same_copy(const PresenceCopy& other) const { return entries_ == other.entries_; }

 private:
  std::shared_ptr<const PresenceMap> entries_;
};

// Kept across sessions; the people view reads copies.
class PresenceTable {
 public:
  // Stores the entry; true when presence or status message changed (or the user is new).
  bool put(const std::string& user, PresenceEntry entry);
  // Made once after each change that stored a different entry.
  PresenceCopy snapshot() const;

 private:
  mutable std::mutex mutex_;
  PresenceMap entries_;
  mutable std::shared_ptr<const PresenceMap> copy_;  // none since the last change
};

}  // namespace brelk::people
