#include "platform/matrix/store/event_cache.h"

namespace brelk::matrix::store {

namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS events(
  seq INTEGER PRIMARY KEY AUTOINCREMENT, event_id TEXT NOT NULL UNIQUE, room_id TEXT NOT NULL, event TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS events_by_room ON events(room_id, seq);
)sql";

using json = nlohmann::json;

Result<json> parse_stored(const std::optional<std::string>& text) {
  auto value = json::parse(text.value_or(""), nullptr, false);
  if (value.is_discarded())
    return fail("the event cache holds a damaged record");
  return value;
}

}  // namespace

Result<std::unique_ptr<EventCache>> EventCache::open(const std::filesystem::path& file,
                                                     std::string_view passphrase) {
  auto database = Database::open(file, passphrase, kSchema);
  if (!database)
    return fail(database.error());
  return std::unique_ptr<EventCache>(new EventCache(std::move(*database)));
}

Result<void> EventCache::add(const std::string& room_id, const json& event) {
  if (!event.is_object() || !event.contains("event_id") || !event["event_id"].is_string())
    return {};
  const std::string id = event["event_id"];
  const std::string text = event.dump();
  if (auto put = db_.run("INSERT OR IGNORE INTO events(event_id, room_id, event) VALUES(?, ?, ?)",
                         {id, room_id, text});
      !put) {
    return put;
  }
  if (event.value("type", "") != "m.room.redaction")
    return {};
  std::string target = event.value("redacts", "");
  if (target.empty() && event.contains("content"))
    target = event["content"].value("redacts", "");
  if (target.empty())
    return {};
  auto rows = db_.query("SELECT event FROM events WHERE event_id = ? AND room_id = ?", {target, room_id});
  if (!rows)
    return fail(rows.error());
  if (rows->empty())
    return {};
  auto original = parse_stored((*rows)[0][0]);
  if (!original)
    return fail(original.error());
  (*original)["content"] = json::object();
  (*original)["unsigned"]["redacted_because"] = event;
  const std::string blanked = original->dump();
  return db_.run("UPDATE events SET event = ? WHERE event_id = ?", {blanked, target});
}

Result<void> EventCache::apply_sync(const json& response) {
  std::lock_guard lock(mutex_);
  return db_.transaction([&]() -> Result<void> {
    if (!response.contains("rooms") || !response["rooms"].is_object())
      return {};
    for (const char* membership : {"join", "leave"}) {
      auto section = response["rooms"].find(membership);
      if (section == response["rooms"].end() || !section->is_object())
        continue;
      for (const auto& [room_id, room] : section->items()) {
        if (!room.contains("timeline") || !room["timeline"].contains("events"))
          continue;
        for (const auto& event : room["timeline"]["events"]) {
          if (auto added = add(room_id, event); !added)
            return added;
        }
      }
    }
    return {};
  });
}

Result<std::optional<nlohmann::json>> EventCache::event(const std::string& event_id) {
  std::lock_guard lock(mutex_);
  auto rows = db_.query("SELECT event FROM events WHERE event_id = ?", {event_id});
  if (!rows)
    return fail(rows.error());
  if (rows->empty())
    return std::optional<json>();
  auto event = parse_stored((*rows)[0][0]);
  if (!event)
    return fail(event.error());
  return std::optional<json>(std::move(*event));
}

Result<std::vector<nlohmann::json>> EventCache::latest(const std::string& room_id, std::size_t limit) {
  std::lock_guard lock(mutex_);
  auto rows = db_.query("SELECT event FROM events WHERE room_id = ? ORDER BY seq DESC LIMIT ?",
                        {room_id, static_cast<std::int64_t>(limit)});
  if (!rows)
    return fail(rows.error());
  std::vector<json> events;
  for (auto it = rows->rbegin(); it != rows->rend(); ++it) {
    auto event = parse_stored((*it)[0]);
    if (!event)
      return fail(event.error());
    events.push_back(std::move(*event));
  }
  return events;
}

}  // namespace brelk::matrix::store
