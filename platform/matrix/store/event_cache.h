#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/matrix/store/database.h"

namespace brelk::matrix::store {

// Timeline events seen through sync, by id and in arrival order per room.
class EventCache {
 public:
  using json = nlohmann::json;
  static Result<std::unique_ptr<EventCache>> open(const std::filesystem::path& file,
                                                  std::string_view passphrase);

  // Keeps the timelines of a sync response; redactions blank the events they name.
  Result<void> apply_sync(const json& response);
  Result<std::optional<json>> event(const std::string& event_id);
  // The newest `limit` events of a room, oldest first.
  Result<std::vector<json>> latest(const std::string& room_id, std::size_t limit);

 private:
  explicit EventCache(Database database) : db_(std::move(database)) {}
  Result<void> add(const std::string& room_id, const json& event);

  std::mutex mutex_;
  Database db_;
};

}  // namespace brelk::matrix::store
