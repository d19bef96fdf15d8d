#include "core/voice/watch_announcements.h"

#include <nlohmann/json.hpp>

namespace brelk::voice {

namespace {

constexpr auto kPeriod = std::chrono::seconds(15);

void publish(mediaroom::MediaRoom& room, const nlohmann::json& payload) {
  (void)room.send_data({.payload = payload.dump(), .topic = "zorv.watch", .reliable = true});
}

}  // namespace

std::vector<std::string> watch_list(Locked<std::set<std::string>>& watched) {
  const auto ids = watched.get();
  return {ids.begin(), ids.end()};
}

rt::Task<void> announce_watched_streams(std::shared_ptr<mediaroom::MediaRoom> room, WatchedStreams watched,
                                        rt::Clock* clock) {
  for (;;) {
    co_await clock->sleep_for(kPeriod);
    publish(*room, nlohmann::json{{"sids", watch_list(*watched)}});
  }
}

rt::Task<void> send_watch_reports(std::shared_ptr<mediaroom::MediaRoom> room, WatchedStreams watched,
                                  rt::UnboundedReceiver<std::string> reports) {
  while (auto report = co_await reports.receive()) {
    publish(*room,
            nlohmann::json{{"black", nlohmann::json::array({*report})}, {"sids", watch_list(*watched)}});
  }
}

}  // namespace brelk::voice
