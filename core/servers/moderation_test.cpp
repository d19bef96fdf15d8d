/*
 * Exercises bans, kicks, unbans and purges against the test world's homeserver. The fixture sets
 * up a space with one channel that Bob and Carol have joined, and its helpers post events and read
 * them back. Checks look at the memberships and event contents the actions leave behind, at the
 * number of requests, and at the waits the test clock recorded.
 */
#include "core/servers/moderation.h"

#include <gtest/gtest.h>

#include "core/servers/channel_create.h"
#include "core/servers/test_server_world.h"

namespace brelk::servers {
namespace {

using nlohmann::json;

class Moderation : public testing::ServerWorld {
 protected:
  // A space with bob at `bob_level` and one channel both members joined.
  std::pair<std::string, std::string> server_with_channel(std::int64_t bob_level = 0) {
    const std::string space = make_space(bob_level);
    auto channel = run(create_channel_room(env(), {.space_id = space, .name = "general"}));
    EXPECT_TRUE(channel);
    EXPECT_TRUE(run(bob_->join(*channel)));
    EXPECT_TRUE(run(carol_->join(*channel)));
    // The kick looks for member events in the owner's store, so both joins have to be synced
    // before it is tested.
    sync(owner_);
    return {space, *channel};
  }
  // A failed send marks the test as failed and gives back an empty id, so the test runs on.
  std::string post(const std::shared_ptr<matrix::Client>& who, const std::string& room,
                   const std::string& type, json content) {
    auto sent = run(who->send_event(room, type, std::move(content)));
    EXPECT_TRUE(sent) << sent.error().chain_text();
    return sent ? *sent : std::string();
  }
  // Fetches the event anew through the owner's client; a redacted one comes back with empty
  // content.
  json event_content(const std::string& room, const std::string& event_id) {
    auto event = run(owner_->event(room, event_id));
    EXPECT_TRUE(event);
    return event ? (*event)["content"] : json();
  }
};

TEST_F(Moderation, BanWithPurgeRemovesTheMembersRecentPostsAndCountsNoReactions) {
  const auto [space, channel] = server_with_channel();
  std::vector<std::string> messages;
  for (int n = 0; n < 3; ++n) {
    messages.push_back(post(carol_, channel, "m.room.message", {{"msgtype", "m.text"}, {"body", "hi"}}));
  }
  // A fourth event of Carol's, to be redacted with the three messages and yet missing from the
  // count of 3.
  const std::string reaction =
      post(carol_, channel, "m.reaction",
           {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", messages[0]}, {"key", "+"}}}});
  // Lies in the same channel and window, so only the sender check spares it.
  const std::string bobs = post(bob_, channel, "m.room.message", {{"msgtype", "m.text"}, {"body", "stay"}});

  ASSERT_TRUE(run(ban_member(env(), space, carol_id(), "spam")));
  // Runs after the ban to show that a member's posts can still be found and removed once the
  // member is out.
  auto removed = run(purge_member_messages(env(), space, carol_id(), std::chrono::hours(1)));
  ASSERT_TRUE(removed) << removed.error().chain_text();
  EXPECT_EQ(*removed, 3u);
  for (const auto& id : messages) {
    EXPECT_TRUE(event_content(channel, id).empty()) << id;
  }
  EXPECT_TRUE(event_content(channel, reaction).empty());
  EXPECT_FALSE(event_content(channel, bobs).empty());
  EXPECT_EQ(membership(space, carol_id()), "ban");
  EXPECT_EQ(membership(channel, carol_id()), "ban");
  EXPECT_EQ(state(space, "m.room.member", carol_id()).value("reason", ""), "spam");

  auto again = run(purge_member_messages(env(), space, carol_id(), std::chrono::hours(1)));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, 0u) << "redacted posts are neither redacted again nor counted";

  // Lifting a ban leaves the member outside: the membership becomes "leave", not "join".
  ASSERT_TRUE(run(unban_member(env(), space, carol_id())));
  EXPECT_EQ(membership(space, carol_id()), "leave");
  EXPECT_EQ(membership(channel, carol_id()), "leave");
}

TEST_F(Moderation, RateLimitedRedactionsWaitLongerEachTimeAndGiveUpAfterSix) {
  using std::chrono::milliseconds;
  struct Case {
    const char* what;
    int limited_requests;  // the client itself retries twice; negative: every request
    std::uint64_t removed;
    std::vector<milliseconds> first_waits;
  };
  // In the first case, one redact call uses up all three faults, the first request and the
  // client's two retries, so one wait of a second follows and both messages go. In the second, the
  // first message waits 1 to 6 seconds and is given up; the seventh wait, again one second,
  // belongs to the second message.
  const std::vector<Case> cases = {
      {"one refused redaction, then through", 3, 2, {milliseconds(1000)}},
      {"always refused",
       -1,
       0,
       {milliseconds(1000), milliseconds(2000), milliseconds(3000), milliseconds(4000), milliseconds(5000),
        milliseconds(6000), milliseconds(1000)}},
  };
  for (const auto& c : cases) {
    const auto [space, channel] = server_with_channel();
    post(carol_, channel, "m.room.message", {{"msgtype", "m.text"}, {"body", "one"}});
    post(carol_, channel, "m.room.message", {{"msgtype", "m.text"}, {"body", "two"}});
    // The clock keeps its waits across cases and setup, so only those after this mark are
    // compared.
    const auto waited_before = clock_.waits().size();
    server_.add_fault(homeserver::Fault{.kind = homeserver::Fault::Kind::rate_limit,
                                        .path_contains = "/redact/",
                                        .times = c.limited_requests});
    auto removed = run(purge_member_messages(env(), space, carol_id(), std::chrono::hours(1)));
    // Ends the negative, unlimited fault as well, so it does not outlast its case.
    server_.clear_faults();
    ASSERT_TRUE(removed) << c.what;
    EXPECT_EQ(*removed, c.removed) << c.what;
    const auto waits = clock_.waits();
    // Takes as many waits as the case lists; the minimum keeps the range inside the vector if
    // fewer were recorded, and the comparison then fails normally.
    const std::vector<milliseconds> first(
        waits.begin() + static_cast<std::ptrdiff_t>(waited_before),
        waits.begin() +
            static_cast<std::ptrdiff_t>(std::min(waits.size(), waited_before + c.first_waits.size())));
    EXPECT_EQ(first, c.first_waits) << c.what;
  }
}

TEST_F(Moderation, KickLeavesTheServerAndItsChannels) {
  const auto [space, channel] = server_with_channel();
  const auto before = requests("/kick");
  ASSERT_TRUE(run(kick_member(env(), space, carol_id(), "")));
  // One request for the channel and one for the space.
  EXPECT_EQ(requests("/kick"), before + 2);
  EXPECT_EQ(membership(space, carol_id()), "leave");
  EXPECT_EQ(membership(channel, carol_id()), "leave");
  EXPECT_FALSE(state(space, "m.room.member", carol_id()).contains("reason")) << "an empty reason is none";

  // Carol is already out, so the space refuses a second kick; the "kick: " prefix shows that the
  // error came from the space's own request.
  auto gone = run(kick_member(env(), space, carol_id(), ""));
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error().chain_text().starts_with("kick: ")) << gone.error().chain_text();
}

TEST_F(Moderation, OnlyTheSpacesRefusalFailsAnAction) {
  const auto [space, channel] = server_with_channel();
  // Carol lacks the level to ban. The channel's refusal is dropped, and the space's comes back
  // with its prefix.
  auto refused = run(ban_member(env_of(carol_), space, bob_id(), ""));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().chain_text().starts_with("ban: ")) << refused.error().chain_text();
  EXPECT_EQ(membership(space, bob_id()), "join");

  struct Case {
    std::string user;
    std::string space;
    std::string error;
  };
  // "carol" is a plain name: these calls want a full user id and, unlike the invite, do not
  // resolve typed names.
  const std::vector<Case> cases = {
      {"carol", space, "bad user id"},
      {carol_id(), "!nowhere:localhost", "unknown room !nowhere:localhost"},
  };
  for (const auto& c : cases) {
    for (auto result :
         {run(ban_member(env(), c.space, c.user, "")), run(kick_member(env(), c.space, c.user, "")),
          run(unban_member(env(), c.space, c.user))}) {
      ASSERT_FALSE(result) << c.error;
      EXPECT_EQ(result.error().chain_text(), c.error);
    }
  }
  // None of the refused calls may have touched Carol's place in the real space.
  EXPECT_EQ(membership(space, carol_id()), "join");
}

}  // namespace
}  // namespace brelk::servers
