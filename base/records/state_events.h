#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "base/records/room_id.h"

// Readers that pick facts out of the program's own state events, and collectors of ids. The readers
// never fail: an event of the wrong shape is skipped.
namespace brelk::records {

// The user id of a per-member state key "u:<user id>"; none for any other state key.
std::optional<std::string> member_of_state_key(const nlohmann::json& event);

// Stored state events as the local store shares them.
using SharedEvents = std::span<const std::shared_ptr<const nlohmann::json>>;

// Timeouts still running at `now_ms`: user id to `until`; a later event of a user replaces an earlier one.
std::map<std::string, std::uint64_t> collect_timeouts(SharedEvents events, std::uint64_t now_ms);
// Users whose timeout has run out at `now_ms` (until <= now), in event order.
std::vector<std::string> collect_expired_timeouts(SharedEvents events, std::uint64_t now_ms);

// The `id` of every cached entry whose `ts` is a non-negative integer below `before_ms`.
std::set<std::string> collect_expired_entry_ids(std::span<const nlohmann::json> entries,
                                                std::uint64_t before_ms);

// Walks a list of stream ids, returning each one not among the ids listed before.
class NotListedWalker {
 public:
  explicit NotListedWalker(std::vector<std::string> entries) : entries_(std::move(entries)) {}
  // The id of the next entry not equal to any of `listed`, or none at the end of the entries.
  std::optional<std::string> next_not_listed(std::span<const std::string> listed);

 private:
  std::vector<std::string> entries_;
  std::size_t position_ = 0;
};

// The own user id (when known) and every remote participant's identity.
std::set<std::string> media_room_members(const std::optional<std::string>& own_user_id,
                                         std::span<const std::string> identities);

// Parses each target as a room id, in order; the first bad one fails with the parser's message.
Result<std::vector<RoomId>> read_forward_targets(std::span<const std::string> targets);

// The string, or null when absent.
nlohmann::json opt_string_json(const std::optional<std::string>& value);

}  // namespace brelk::records
