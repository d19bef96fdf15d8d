/*
 * Sends JSON messages about the streams this member watches through the media room: when a watch
 * starts, at a steady period, and when a stream is reported black. Each message carries the whole
 * list as read from the locked map at that moment, so a later message makes up for a lost one. The
 * coroutines share ownership of the room and the map, but hold the clock as a plain pointer that
 * must outlive them.
 */
#include "core/voice/watch_announcements.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace brelk::voice {

namespace {

constexpr auto kPeriod = std::chrono::seconds(15);
constexpr auto kFirstRepeat = std::chrono::seconds(2);
// Counted from the first repeat, not from the start: 2 + 4 puts this one at 6 s.
constexpr auto kSecondRepeat = std::chrono::seconds(4);

void publish(mediaroom::MediaRoom& room, const nlohmann::json& payload) {
  (void)room.send_data({.payload = payload.dump(), .topic = "zorv.watch", .reliable = true});
}

// Asks by watch id, so a newer watch of the same stream under another id does not keep the old
// repeats going.
bool still_watched(Locked<WatchMap>& watched, std::uint64_t watch_id) {
  return watched.with([&](const WatchMap& watches) { return watches.contains(watch_id); });
}

}  // namespace

std::vector<std::string> watch_list(Locked<WatchMap>& watched) {
  std::vector<std::string> ids = watched.with([](const WatchMap& watches) {
    std::vector<std::string> out;
    out.reserve(watches.size());
    for (const auto& [id, sid] : watches) {
      out.push_back(sid);
    }
    return out;
  });
  // Works on the copy, after the lock is released. unique drops adjacent repeats, so the sort has
  // to come first.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

void announce_watching(mediaroom::MediaRoom& room, Locked<WatchMap>& watched) {
  publish(room, nlohmann::json{{"sids", watch_list(watched)}});
}

rt::Task<void> announce_watch_start(std::shared_ptr<mediaroom::MediaRoom> room, WatchedStreams watched,
                                    std::uint64_t watch_id, rt::Clock* clock) {
  announce_watching(*room, *watched);
  co_await clock->sleep_for(kFirstRepeat);
  if (still_watched(*watched, watch_id)) {
    announce_watching(*room, *watched);
  }
  co_await clock->sleep_for(kSecondRepeat);
  if (still_watched(*watched, watch_id)) {
    announce_watching(*room, *watched);
  }
}

rt::Task<void> announce_watched_streams(std::shared_ptr<mediaroom::MediaRoom> room, WatchedStreams watched,
                                        rt::Clock* clock) {
  // The loop has no exit of its own; the task keeps the room and the map alive as long as it
  // exists.
  for (;;) {
    co_await clock->sleep_for(kPeriod);
    announce_watching(*room, *watched);
  }
}

rt::Task<void> send_watch_reports(std::shared_ptr<mediaroom::MediaRoom> room, WatchedStreams watched,
                                  rt::UnboundedReceiver<std::string> reports) {
  while (auto report = co_await reports.receive()) {
    // The list is read after the report arrives, so a stream whose watch has since ended can be in
    // "black" but not in "sids".
    publish(*room,
            nlohmann::json{{"black", nlohmann::json::array({*report})}, {"sids", watch_list(*watched)}});
  }
}

}  // namespace brelk::voice
