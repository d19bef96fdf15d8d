#include "core/route/route_link.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "base/runtime/test_support.h"
#include "core/state/test_session_host.h"

namespace brelk::route {
namespace {

using rt::testing::run_ready;

class Notices final : public state::testing::QuietNeighbours {
 public:
  void emit(std::string_view event, const nlohmann::json& payload) override {
    emitted.push_back(std::string(event) + " " + payload.dump());
  }
  std::vector<std::string> emitted;
};

TEST(RouteLink, EveryChangeOfTheDetourIsANoticeAndOnlyAChange) {
  boost::asio::io_context io;
  auto status = std::make_shared<RouteStatus>();
  Notices shell;
  auto watcher = rt::spawn(io.get_executor(), watch_route_detour(status, shell), "watch");
  run_ready(io);
  for (bool detour : {false, true, true, false}) {
    status->set_detour(detour);
    run_ready(io);
  }
  EXPECT_EQ(shell.emitted,
            (std::vector<std::string>{R"(brelk://notice {"args":{"detour":true},"code":"route"})",
                                      R"(brelk://notice {"args":{"detour":false},"code":"route"})"}));
  watcher.abort();
  run_ready(io);
}

TEST(RouteLink, NudgesWakeTheSupervisorAndTheLabelIsTheHandlers) {
  boost::asio::io_context io;
  auto status = std::make_shared<RouteStatus>();
  RouteLink link(status);
  status->set_label("entry server e.example.org:443");
  EXPECT_EQ(link.current_route_label(), "entry server e.example.org:443");
  link.nudge_router();
  auto woken = rt::testing::run_to_end(io, [](std::shared_ptr<RouteStatus> s) -> rt::Task<bool> {
    co_await s->woken();
    co_return true;
  }(status));
  EXPECT_EQ(woken, std::optional(true));
}

TEST(RouteLink, WithoutARouterNothingHappens) {
  RouteLink off(nullptr);
  off.nudge_router();
  off.watch_homeserver("https://hs.example.org");
  EXPECT_EQ(off.current_route_label(), "");
}

TEST(RouteLink, TheProbeWatchesTheHomeserversAuthorityInItsScheme) {
  for (const auto& [url, host] : std::vector<std::pair<std::string, WatchedHost>>{
           {"https://hs.example.org", {"hs.example.org:443", true}},
           {"https://hs.example.org:8448/", {"hs.example.org:8448", true}},
           {"http://127.0.0.1:8008", {"127.0.0.1:8008", false}},
           {"http://hs.example.org", {"hs.example.org:80", false}},
           {"https://[2001:db8::1]/", {"[2001:db8::1]:443", true}},
           {"not a url", {"", true}},
       }) {
    EXPECT_EQ(homeserver_host(url), host) << url;
  }
  auto status = std::make_shared<RouteStatus>();
  RouteLink link(status);
  link.watch_homeserver("http://127.0.0.1:8008");
  link.watch_homeserver("not a url");
  EXPECT_EQ(status->watched(), (WatchedHost{"127.0.0.1:8008", false}));
}

}  // namespace
}  // namespace brelk::route
