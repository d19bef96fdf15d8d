// Answering pending invitations and finding community servers, against the homeserver double.

#include "core/invite_links/pending.h"

#include <gtest/gtest.h>

#include "core/invite_links/communities.h"
#include "core/invite_links/discord_template.h"
#include "core/servers/channel_create.h"
#include "core/servers/membership.h"
#include "core/servers/test_server_world.h"

namespace brelk::invite_links {
namespace {

using nlohmann::json;

// Adds a second account, dave, to the owner the base fixture signs in, so each test has an inviter
// and an invitee. The tests look at the resulting membership on the homeserver double as well as
// at what the calls return.
class PendingInvites : public servers::testing::ServerWorld {
 protected:
  // A server of the owner with one channel, dave invited to both.
  std::pair<std::string, std::string> invited_server(const std::string& name) {
    // The creation type m.space is what makes this room a server; the same request without it
    // would create an ordinary room.
    json body = {{"name", name}, {"creation_content", {{"type", "m.space"}}}};
    auto space = run(owner_->create_room(body));
    EXPECT_TRUE(space);
    sync(owner_);
    auto channel = run(servers::create_channel_room(env(), {.space_id = *space, .name = "chat"}));
    EXPECT_TRUE(channel) << channel.error().chain_text();
    sync(owner_);
    // One call with the server's id yields both invitations, so the channel has to exist before it
    // is made.
    auto invited = run(servers::invite_to_server(env(), *space, "dave"));
    EXPECT_TRUE(invited) << invited.error().chain_text();
    sync(dave_);
    // EXPECT does not stop the helper, so a failed channel creation reaches this line; value_or
    // then gives an empty id instead of reading a missing value.
    return {*space, channel.value_or("")};
  }

  std::shared_ptr<matrix::Client> dave_ = accounts_.signed_in("dave");
  rooms::JoinedRoomTasks joined_rooms_{accounts_.pool().get_executor(), clock_};
};

TEST_F(PendingInvites, AcceptingAServerJoinsItsInvitedChannels) {
  const auto [space, channel] = invited_server("One");
  ASSERT_TRUE(run(accept_invitation(env_of(dave_), space)));
  EXPECT_EQ(membership(space, "@dave:localhost"), "join");
  EXPECT_EQ(membership(channel, "@dave:localhost"), "join");
  // A well-formed id with no invitation behind it must give exactly this message to the user; for
  // the malformed id below, failing is enough.
  EXPECT_EQ(run(accept_invitation(env_of(dave_), "!unknown:localhost")).error().chain_text(),
            "приглашение уже неактуально");
  EXPECT_FALSE(run(accept_invitation(env_of(dave_), "not a room id")));
}

TEST_F(PendingInvites, DecliningAServerDeclinesItsChannelsOnly) {
  const auto [first, first_channel] = invited_server("One");
  // Both servers come from the same owner, so declining has to go by which channels belong to the
  // server and not merely by who sent the invitation.
  const auto [second, second_channel] = invited_server("Two");
  ASSERT_TRUE(run(decline_invitation(env_of(dave_), first)));
  sync(dave_);
  EXPECT_EQ(membership(first, "@dave:localhost"), "leave");
  EXPECT_EQ(membership(first_channel, "@dave:localhost"), "leave");
  // The same person's invitation to another server stays for the user to answer.
  EXPECT_EQ(membership(second, "@dave:localhost"), "invite");
  EXPECT_EQ(membership(second_channel, "@dave:localhost"), "invite");
}

TEST_F(PendingInvites, CommunitiesAreFoundAndJoined) {
  json body = {{"name", "Chess club"},
               {"creation_content", {{"type", "m.space"}}},
               {"visibility", "public"},
               {"preset", "public_chat"}};
  auto club = run(owner_->create_room(body));
  ASSERT_TRUE(club);
  // A public room with a matching name but no m.space type. The single result expected below shows
  // that ordinary rooms are kept out of the findings.
  json room_body = {{"name", "Chess room"}, {"visibility", "public"}, {"preset", "public_chat"}};
  ASSERT_TRUE(run(owner_->create_room(room_body)));
  // Misspelt and padded on purpose. By the table at the end, a six-letter word loses two letters,
  // which gives "Ches", still a part of "Chess club".
  auto found = run(discover_communities(*dave_, "  Chesss "));
  ASSERT_TRUE(found) << found.error().chain_text();
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ((*found)[0].room_id, *club);
  EXPECT_EQ((*found)[0].name, "Chess club");
  EXPECT_FALSE((*found)[0].joined);
  ASSERT_TRUE(run(join_community(dave_, *club, joined_rooms_)));
  // Waits for the work join_community handed to joined_rooms_, so that the sync and the second
  // search come after it.
  run(joined_rooms_.join_all());
  sync(dave_);
  EXPECT_TRUE((*run(discover_communities(*dave_, "")))[0].joined);

  const std::string closed = make_space();
  EXPECT_EQ(run(join_community(dave_, closed, joined_rooms_)).error().code(), "community_closed");
}

TEST_F(PendingInvites, DiscordTemplatesComeThroughTheLinkServiceWithTheTokenOnlyToItsOwnHost) {
  server_.with_world([](homeserver::World& world) {
    world.add_discord_template("Abc123",
                               json{{"name", "Guild"}, {"serialized_source_guild", json::object()}});
    return 0;
  });
  const LinkSettings own{.maker_homeserver_url = server_.base_url()};
  auto found = run(fetch_discord_template(*accounts_.http(), *dave_, " Abc123 ", own));
  ASSERT_TRUE(found) << found.error().chain_text();
  EXPECT_EQ((*found)["name"], "Guild");
  EXPECT_EQ(run(fetch_discord_template(*accounts_.http(), *dave_, "nope99", own)).error().code(),
            "discord_template_not_found");
  // The hyphen makes this code malformed, which has its own error; "nope99" above is well formed
  // but unknown to the service.
  EXPECT_EQ(run(fetch_discord_template(*accounts_.http(), *dave_, "a-b", own)).error().code(),
            "discord_template_bad");
  // Another host of the service gets no token: the service then refuses, and the token stays home.
  std::string other = server_.base_url();
  other.replace(other.find("127.0.0.1"), 9, "localhost");
  auto refused = run(fetch_discord_template(*accounts_.http(), *dave_, "Abc123",
                                            LinkSettings{.maker_homeserver_url = other}));
  EXPECT_EQ(refused.error().code(), "discord_template_unavailable");
}

TEST(DirectorySearchTerm, LongestWordShortened) {
  struct Case {
    std::string query;
    std::optional<std::string> term;
  };
  // A word loses up to two letters but keeps at least three: "abcd" gives three, "abcdef" four. Of
  // equally long words the later wins ("cd"), letters are counted rather than bytes (seven
  // Cyrillic letters become five), and sixty is the upper limit.
  for (const auto& c : {Case{"", std::nullopt}, Case{"  \n", std::nullopt}, Case{"abc", "abc"},
                        Case{"abcd", "abc"}, Case{"abcdef", "abcd"}, Case{"ab cd", "cd"},
                        Case{"шахматы go", "шахма"}, Case{std::string(70, 'x'), std::string(60, 'x')}}) {
    EXPECT_EQ(directory_search_term(c.query), c.term) << c.query;
  }
}

}  // namespace
}  // namespace brelk::invite_links
