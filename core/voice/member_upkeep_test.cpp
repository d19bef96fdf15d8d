#include "core/voice/member_upkeep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "base/runtime/task.h"
#include "core/voice/call_member.h"
#include "platform/matrix/test_accounts.h"

namespace brelk::voice {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

class MemberUpkeepTest : public ::testing::Test {
 protected:
  MemberUpkeepTest() {
    client_ = accounts_.signed_in("ann", matrix::RequestConfig{.retries = 0});
    room_ = accounts_.run(client_->create_room(json{{"name", "voice"}})).value_or("");
    EXPECT_TRUE(accounts_.run(client_->sync_context()->sync_once(*client_, {.timeout = 0ms})));
  }
  // The task reads the clock and the cells below: it must have ended before they go.
  ~MemberUpkeepTest() override {
    task_.abort();
    task_.join_blocking();
  }

  void start() {
    task_ = rt::spawn(accounts_.pool().get_executor(),
                      run_member_upkeep({.client = client_,
                                         .room_id = room_,
                                         .sfu_url = "ws://sfu",
                                         .muted = muted_,
                                         .live = std::make_shared<std::atomic<bool>>(false),
                                         .camera = std::make_shared<std::atomic<bool>>(false),
                                         .refresh = refresh_,
                                         .delayed_leave_id = delay_id_,
                                         .joined_at = 1234,
                                         .clock = clock_}),
                      "upkeep under test");
  }

  template <class F>
  bool eventually(F done) {
    for (int i = 0; i < 400 && !done(); ++i) {
      std::this_thread::sleep_for(10ms);
    }
    return done();
  }

  // The requests about the call membership and delayed leaves, in order, as "PUT"/"POST <id>".
  std::vector<std::string> call_requests() {
    std::vector<std::string> out;
    for (const auto& line : server_.request_log()) {
      if (line.find("call.member") != std::string::npos) {
        out.push_back("PUT");
      } else if (auto at = line.find("delayed_events/"); at != std::string::npos) {
        out.push_back("POST " + line.substr(at + 15));
      }
    }
    return out;
  }

  json membership() {
    auto session = client_->session().value();
    return server_.with_world([&](homeserver::World& world) {
      const json* event = world.state_event(room_, std::string(kCallMemberType),
                                            call_member_state_key(session.user_id, session.device_id));
      return event ? *event : json();
    });
  }

  homeserver::Server server_;
  matrix::testing::TestAccounts accounts_{server_};
  std::shared_ptr<matrix::Client> client_;
  std::string room_;
  rt::VirtualClock clock_;
  std::shared_ptr<std::atomic<bool>> muted_ = std::make_shared<std::atomic<bool>>(false);
  rt::Notify refresh_;
  SharedLocked<std::optional<std::string>> delay_id_ = std::make_shared<Locked<std::optional<std::string>>>();
  rt::TaskHandle task_;
};

TEST_F(MemberUpkeepTest, PublishesAtOnceAndKeepsADelayedLeave) {
  start();
  // The delayed leave is registered before the membership is written: wait for both.
  ASSERT_TRUE(eventually([&] { return delay_id_->get().has_value() && membership().contains("content"); }));
  const json event = membership();
  const json& content = event["content"];
  EXPECT_EQ(content["application"], "m.call");
  EXPECT_EQ(content["device_id"], client_->session()->device_id);
  EXPECT_EQ(content["expires"], 900000);
  EXPECT_EQ(content["foci_preferred"],
            json::parse(R"([{"livekit_service_url":"ws://sfu","type":"livekit"}])"));
  EXPECT_EQ(content["org.zorv.brelk"],
            json::parse(R"({"camera":false,"joined":1234,"live":false,"muted":false})"));
  const std::string first = *delay_id_->get();

  // Each cycle restarts the same delayed leave.
  ASSERT_TRUE(eventually([&] { return clock_.sleepers() > 0; }));
  clock_.advance(8s);
  ASSERT_TRUE(eventually([&] { return call_requests().size() == 3; }));
  EXPECT_EQ(call_requests(), (std::vector<std::string>{"PUT", "PUT", "POST " + first}));

  // A change is published at once.
  muted_->store(true);
  refresh_.notify();
  ASSERT_TRUE(eventually([&] { return membership()["content"]["org.zorv.brelk"]["muted"] == true; }));
}

TEST_F(MemberUpkeepTest, AFailedRestartReplacesTheDelayedLeaveAndWritesTheMembershipAgain) {
  start();
  ASSERT_TRUE(eventually([&] { return delay_id_->get().has_value(); }));
  const std::string first = *delay_id_->get();
  ASSERT_TRUE(eventually([&] { return clock_.sleepers() > 0; }));
  server_.add_fault({.path_contains = "delayed_events/" + first, .status = 500});
  clock_.advance(8s);
  ASSERT_TRUE(eventually([&] { return call_requests().size() == 6; }));
  const std::string second = delay_id_->get().value_or("");
  EXPECT_NE(second, first);
  // Restart refused, a new delayed leave, the old one cancelled, the membership written again.
  EXPECT_EQ(call_requests(),
            (std::vector<std::string>{"PUT", "PUT", "POST " + first, "PUT", "POST " + first, "PUT"}));
  EXPECT_EQ(membership()["content"]["application"], "m.call");
}

TEST_F(MemberUpkeepTest, OnlyWhoMayChangeTheLevelsOpensTheCallToMembers) {
  auto bob = accounts_.signed_in("bob", matrix::RequestConfig{.retries = 0});
  const std::string lounge =
      accounts_.run(client_->create_room(json{{"name", "lounge"}, {"preset", "public_chat"}})).value_or("");
  ASSERT_TRUE(accounts_.run(bob->join(lounge)));
  for (const auto& member : {client_, bob}) {
    ASSERT_TRUE(accounts_.run(member->sync_context()->sync_once(*member, {.timeout = 0ms})));
  }
  const auto level_writes = [&] {
    const auto log = server_.request_log();
    return std::ranges::count_if(log, [](const std::string& line) {
      return line.starts_with("PUT") && line.find("m.room.power_levels") != std::string::npos;
    });
  };

  auto ordinary = accounts_.run(ensure_call_member_allowed(bob, lounge));
  ASSERT_TRUE(ordinary) << ordinary.error().chain_text();
  EXPECT_FALSE(*ordinary) << "an ordinary member leaves the levels alone";
  EXPECT_EQ(level_writes(), 0) << "and sends no change the server would refuse";

  auto creator = accounts_.run(ensure_call_member_allowed(client_, lounge));
  ASSERT_TRUE(creator) << creator.error().chain_text();
  EXPECT_TRUE(*creator);
  EXPECT_EQ(level_writes(), 1);
  const json events = server_.with_world([&](homeserver::World& world) {
    const json* levels = world.state_event(lounge, "m.room.power_levels", "");
    return levels ? (*levels)["content"]["events"] : json();
  });
  EXPECT_EQ(events[std::string(kCallMemberType)], 0);
}

TEST(ParseCallMember, AcceptsOnlyTheSendersOwnKey) {
  const json content = {
      {"application", "m.call"},
      {"device_id", "DEV"},
      {"org.zorv.brelk", {{"muted", true}, {"live", false}, {"camera", true}, {"joined", 77}}}};
  struct Case {
    std::string sender;
    std::string key;
    json content;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"@a:x", "_@a:x_DEV", content, true},
      {"@b:x", "_@a:x_DEV", content, false},  // speaks for another user
      {"@a:x", "_@a:x_OTHER", content, false},
      {"@a:x", "_@a:x_DEV", json::object(), false},  // a leave
  };
  for (const auto& c : cases) {
    auto member =
        parse_call_member(json{{"sender", c.sender}, {"state_key", c.key}, {"content", c.content}}, 0);
    EXPECT_EQ(member.has_value(), c.accepted) << c.sender << " " << c.key;
    if (member) {
      EXPECT_EQ(member->extras,
                (CallMemberExtras{.muted = true, .live = false, .camera = true, .joined = 77}));
    }
  }
}

}  // namespace
}  // namespace brelk::voice
