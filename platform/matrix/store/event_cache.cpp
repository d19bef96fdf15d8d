#include "platform/matrix/store/event_cache.h"

#include "base/text/json_read.h"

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
  const auto id = json_read::string_at(event, "event_id");
  if (!id)
    return {};
  const std::string text = event.dump();
  if (auto put = db_.run("INSERT OR IGNORE INTO events(event_id, room_id, event) VALUES(?, ?, ?)",
                         {*id, room_id, text});
      !put) {
    return put;
  }
  if (json_read::text_at(event, "type") != "m.room.redaction")
    return {};
  // Newer room versions name the event in the content; older ones at the top.
  std::string target = json_read::text_at(event, "redacts");
  if (target.empty())
    target = json_read::text_at(event, "content", "redacts");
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
    for (const char* membership : {"join", "leave"}) {
      for (const auto& [room_id, room] : json_read::object_at(response, "rooms", membership).items()) {
        for (const auto& event : json_read::at(room, "timeline", "events")) {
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
