#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>

#include "base/text/json_read.h"
#include "platform/matrix/sync.h"
#include "platform/matrix/sync_context.h"
#include "platform/matrix/test_accounts.h"

namespace brelk::matrix {
namespace {

using std::chrono::milliseconds;

constexpr int kMembers = 100'000;

// The members arrive in no order of their ids, as on a real server: the i-th is "@m<n>" with n spread
// over the whole range.
std::string member_id(int i) {
  return fmt::format("@m{:06}:localhost", static_cast<long>(i) * 7919 % kMembers);
}

// The room's state in a sync answer gains `count` joined members. The events are written as text: the
// answer is as large as the test's point, and building it as a tree would cost more than reading it.
std::string with_members(const std::string& body, const std::string& room, int count) {
  constexpr std::string_view kMark = "members go here";
  json answer = json::parse(body);
  answer["rooms"]["join"][room]["state"]["events"].push_back(kMark);
  std::string text = answer.dump();
  std::string events;
  for (int i = 0; i < count; ++i) {
    const std::string user = member_id(i);
    events += (i == 0 ? "" : ",");
    events += R"({"type":"m.room.member","state_key":")" + user + R"(","sender":")" + user +
              R"(","event_id":"$member)" + std::to_string(i) + R"(","origin_server_ts":1700000000000,)" +
              R"("content":{"membership":"join","displayname":"Member )" + std::to_string(i) + R"("}})";
  }
  text.replace(text.find(kMark) - 1, kMark.size() + 2, events);
  return text;
}

// A room of a hundred thousand members arrives in one sync answer: it is read, stored and handed to the
// handlers in one go, and the next sync goes on from its token. Reading it, and adding each member to the
// room's listed members, once took time growing with the square of the members, which kept sync busy
// for minutes.
TEST(LargeRoomSync, AnAnswerWithAHundredThousandMembersIsReadAndApplied) {
  homeserver::Server server;
  testing::TestAccounts accounts(server);
  auto alice = accounts.signed_in("alice");
  auto room = accounts.run(alice->create_room(json::object()));
  ASSERT_TRUE(room) << room.error().chain_text();
  auto sync = [&] {
    return accounts.run(alice->sync_context()->sync_once(*alice, {.timeout = milliseconds(0)}));
  };
  ASSERT_TRUE(sync());
  // The room's members are listed already, as the page lists a server's: they are kept in memory and
  // every member that arrives joins that list too.
  auto listed = alice->sync_context()->stores().state().member_counts(*room);
  ASSERT_TRUE(listed) << listed.error().chain_text();
  EXPECT_EQ(listed->joined, 1u);
  std::atomic<int> delivered = 0;
  alice->sync_context()->add_handler(EventKind::state, "m.room.member",
                                     [&delivered](const json&, const EventContext&) { ++delivered; });

  ASSERT_TRUE(
      accounts.run(alice->send_event(*room, "m.room.message", json{{"msgtype", "m.text"}, {"body", "hi"}})));
  server.add_fault({.kind = homeserver::Fault::Kind::rewrite,
                    .path_contains = "/sync",
                    .rewrite = [&room](std::string body) { return with_members(body, *room, kMembers); }});
  auto token = sync();
  ASSERT_TRUE(token) << token.error().chain_text();

  EXPECT_EQ(delivered, kMembers);
  auto counts = alice->sync_context()->stores().state().member_counts(*room);
  ASSERT_TRUE(counts) << counts.error().chain_text();
  EXPECT_EQ(counts->joined, kMembers + 1u);
  for (const int i : {0, kMembers - 1}) {
    auto member = alice->sync_context()->stores().state().state_event(*room, "m.room.member", member_id(i));
    ASSERT_TRUE(member && *member) << member_id(i);
    EXPECT_EQ(json_read::text_at(**member, "content", "displayname"), "Member " + std::to_string(i));
  }
  EXPECT_EQ(alice->sync_context()->stores().since_token().value(), *token);
  EXPECT_TRUE(sync());
}

}  // namespace
}  // namespace brelk::matrix
