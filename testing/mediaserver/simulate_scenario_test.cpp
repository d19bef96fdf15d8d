// The scenarios a client asks the server double to simulate, seen from raw signalling sessions.
#include <gtest/gtest.h>

#include "testing/mediaserver/media_server.h"
#include "testing/mediaserver/signal_only_client.h"
#include "testing/mediaserver/token/access_token.h"

namespace brelk::mediaserver {
namespace {

namespace wire = mediaroom::wire;
using Case = wire::SignalResponse::MessageCase;

class SimulateScenarioTest : public testing::Test {
 protected:
  void SetUp() override {
    auto started = MediaServer::start({.api_secret = "test-secret"});
    ASSERT_TRUE(started.has_value()) << started.error().chain_text();
    server_ = std::move(*started);
  }

  Result<mediaroom::SignalConnected> join(const std::string& identity,
                                          std::optional<std::string> resume = {}) {
    const auto token = mint_access_token("brelk-dev", "test-secret", {.identity = identity, .room = "!r"},
                                         std::chrono::system_clock::now(), std::chrono::seconds(600));
    return signalling_.connect(server_->url(), {.token = token, .resume_sid = std::move(resume)});
  }

  // Every message until the server closes the socket.
  std::vector<wire::SignalResponse> until_closed(mediaroom::SignalClient& client) {
    std::vector<wire::SignalResponse> got;
    while (auto next = signalling_.receive(client))
      got.push_back(*next);
    return got;
  }

  static void ask(mediaroom::SignalClient& client, auto set) {
    wire::SignalRequest request;
    set(*request.mutable_simulate());
    client.send(request);
  }

  // Whether the server answers a ping on this socket.
  bool ping(mediaroom::SignalClient& client) {
    wire::SignalRequest request;
    request.mutable_ping_req()->set_timestamp(7);
    client.send(request);
    auto pong = signalling_.next(client, Case::kPongResp);
    return pong && pong->pong_resp().last_ping_timestamp() == 7;
  }

  // How `identity` left, as another participant is told.
  wire::ParticipantInfo departure_seen_by(mediaroom::SignalClient& other, const std::string& identity) {
    for (;;) {
      auto update = signalling_.next(other, Case::kUpdate);
      if (!update) {
        ADD_FAILURE() << "the socket closed before " << identity << " left";
        return {};
      }
      for (const auto& p : update->update().participants()) {
        if (p.identity() == identity && p.state() == wire::ParticipantInfo::DISCONNECTED)
          return p;
      }
    }
  }

  std::unique_ptr<MediaServer> server_;
  SignalOnlyClient signalling_;
};

TEST_F(SimulateScenarioTest, AFailedNodeOrAMigrationDropsTheSessionWithoutALeave) {
  struct Scenario {
    std::string name;
    std::function<void(wire::SimulateScenario&)> set;
    wire::DisconnectReason reason;
  };
  const std::vector<Scenario> scenarios{
      {"node failure", [](auto& s) { s.set_node_failure(true); }, wire::SERVER_SHUTDOWN},
      {"migration", [](auto& s) { s.set_migration(true); }, wire::MIGRATION},
  };
  auto b = join("@b:x");
  ASSERT_TRUE(b.has_value()) << b.error().chain_text();
  for (const auto& scenario : scenarios) {
    auto a = join("@a:x");
    ASSERT_TRUE(a.has_value()) << a.error().chain_text();
    const std::string sid = a->first.join().participant().sid();
    ask(*a->client, scenario.set);
    for (const auto& message : until_closed(*a->client))
      EXPECT_FALSE(message.has_leave()) << scenario.name;
    EXPECT_EQ(departure_seen_by(*b->client, "@a:x").disconnect_reason(), scenario.reason) << scenario.name;
    // Nothing is left to resume: the client has to join again, and can.
    auto resumed = join("@a:x", sid);
    ASSERT_FALSE(resumed.has_value()) << scenario.name;
    EXPECT_NE(resumed.error().chain_text().find("HTTP 404"), std::string::npos)
        << resumed.error().chain_text();
    EXPECT_EQ(server_->participants("!r"), std::vector<std::string>{"@b:x"}) << scenario.name;
  }
  auto again = join("@a:x");
  ASSERT_TRUE(again.has_value()) << again.error().chain_text();
  EXPECT_EQ(server_->participants("!r"), (std::vector<std::string>{"@b:x", "@a:x"}));
}

TEST_F(SimulateScenarioTest, AServerLeaveOrAFullReconnectIsALeaveWithItsAction) {
  struct Scenario {
    std::string name;
    std::function<void(wire::SimulateScenario&)> set;
    wire::LeaveRequest::Action action;
  };
  const std::vector<Scenario> scenarios{
      {"server leave", [](auto& s) { s.set_server_leave(true); }, wire::LeaveRequest::DISCONNECT},
      {"full reconnect", [](auto& s) { s.set_leave_request_full_reconnect(true); },
       wire::LeaveRequest::RECONNECT},
  };
  auto b = join("@b:x");
  ASSERT_TRUE(b.has_value()) << b.error().chain_text();
  for (const auto& scenario : scenarios) {
    auto a = join("@a:x");
    ASSERT_TRUE(a.has_value()) << a.error().chain_text();
    ask(*a->client, scenario.set);
    std::vector<wire::LeaveRequest> leaves;
    for (const auto& message : until_closed(*a->client)) {
      if (message.has_leave())
        leaves.push_back(message.leave());
    }
    ASSERT_EQ(leaves.size(), 1u) << scenario.name;
    EXPECT_EQ(leaves[0].action(), scenario.action) << scenario.name;
    EXPECT_EQ(leaves[0].reason(), wire::SERVER_SHUTDOWN) << scenario.name;
    EXPECT_EQ(departure_seen_by(*b->client, "@a:x").disconnect_reason(), wire::SERVER_SHUTDOWN)
        << scenario.name;
  }
}

TEST_F(SimulateScenarioTest, ADisconnectOnResumeDropsTheNextResumeOnlyAndTheOneAfterHolds) {
  struct Scenario {
    std::string name;
    std::function<void(wire::SimulateScenario&)> set;
    bool answered;  // whether the dropped resume still got its answer
  };
  const std::vector<Scenario> scenarios{
      {"after the answer", [](auto& s) { s.set_disconnect_signal_on_resume(true); }, true},
      {"before any message", [](auto& s) { s.set_disconnect_signal_on_resume_no_messages(true); }, false},
  };
  for (const auto& scenario : scenarios) {
    auto a = join("@a:x");
    ASSERT_TRUE(a.has_value()) << a.error().chain_text();
    const std::string sid = a->first.join().participant().sid();
    ask(*a->client, scenario.set);
    // Requests are handled in order: once the ping is answered, the scenario is set.
    ASSERT_TRUE(ping(*a->client)) << scenario.name;
    server_->drop_signal("@a:x");
    until_closed(*a->client);

    auto dropped = join("@a:x", sid);
    EXPECT_EQ(dropped.has_value(), scenario.answered) << scenario.name;
    if (dropped) {
      EXPECT_TRUE(dropped->first.has_reconnect()) << scenario.name;
      until_closed(*dropped->client);
    }
    auto resumed = join("@a:x", sid);
    ASSERT_TRUE(resumed.has_value()) << scenario.name << ": " << resumed.error().chain_text();
    EXPECT_TRUE(resumed->first.has_reconnect());
    EXPECT_TRUE(ping(*resumed->client)) << scenario.name << ": the resumed socket closed";
    EXPECT_EQ(server_->participants("!r"), std::vector<std::string>{"@a:x"});
  }
}

}  // namespace
}  // namespace brelk::mediaserver
