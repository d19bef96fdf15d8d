// The whole road of an invite link against the homeserver double: made by the owner, resolved and used by
// a newcomer who knocks, admitted by the owner's client, counted, listed and revoked.

#include <gtest/gtest.h>

#include "core/invite_links/admission.h"
#include "core/invite_links/communities.h"
#include "core/invite_links/create.h"
#include "core/invite_links/join.h"
#include "core/invite_links/listing.h"
#include "core/invite_links/own_invite.h"
#include "core/invite_links/pending.h"
#include "core/invite_links/upkeep.h"
#include "core/servers/channel_create.h"
#include "core/servers/membership.h"
#include "core/servers/test_server_world.h"
#include "core/servers/thresholds.h"
#include "core/servers/timeouts.h"
#include "core/state/app_state.h"

namespace brelk::invite_links {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Puts an owner and several other accounts on one homeserver double. The code under test reads
// each client's local state, so the helpers sync the client concerned around their steps; a test
// that skips them has to sync by itself.
class InviteLinks : public servers::testing::ServerWorld {
 protected:
  // The link service judges expiry on the clients' clock.
  InviteLinks() {
    server_.with_world([this](homeserver::World& world) {
      // Client and service share `clock_`, so moving it forward ages the link record and the short
      // code together.
      world.set_clock(
          [this] { return static_cast<std::int64_t>(brelk::state::now_ms(clock_.system_now())); });
      return 0;
    });
  }
  // Only the homeserver address is replaced; the link hosts keep their defaults, which the
  // expected links below rely on.
  LinkSettings settings() { return LinkSettings{.maker_homeserver_url = server_.base_url()}; }

  // 0 hours means no expiry and 0 uses no limit. `hours` has to fit in milliseconds, as the result
  // of hours_to_ms is dereferenced unchecked. The newcomer code comes before the channel.
  std::string create(const std::string& space, std::uint64_t hours, std::uint64_t max_uses,
                     std::optional<std::string> newcomer = {}, std::optional<std::string> channel = {}) {
    auto link = run(create_invite_link(env(), *http_,
                                       NewLink{.space_id = space,
                                               .channel = std::move(channel),
                                               .newcomer_code = std::move(newcomer),
                                               .lifetime_ms = *hours_to_ms(hours),
                                               .max_uses = max_uses},
                                       settings()));
    // An EXPECT, because ASSERT cannot be used in a function that returns a value. After a failure
    // the test goes on with an empty link.
    EXPECT_TRUE(link) << link.error().chain_text();
    // Brings the new record into the owner's local state, where admission and listing look for it.
    sync(owner_);
    return link.value_or("");
  }
  Result<LinkPayload> join_as(const std::shared_ptr<matrix::Client>& who, const std::string& link) {
    auto joined = run(join_by_invite_link(env_of(who), *http_, link, settings(), joined_rooms_));
    // The channel joins run as separate tasks; without this wait a membership check could come
    // before they finish.
    run(joined_rooms_.join_all());
    sync(who);
    return joined;
  }
  // The first sync shows the owner the new knocks, the second brings back the invitations and use
  // counts the sweep has written.
  std::vector<ServerMember> admit() {
    sync(owner_);
    auto admitted = run(admit_link_knocks(env()));
    sync(owner_);
    return admitted;
  }
  // The only link record of the space.
  std::pair<std::string, json> record(const std::string& space) {
    return server_.with_world([&](homeserver::World& world) {
      // State is keyed by event type and state key, and the state key is the link id. The first
      // match is returned, so the result is clear only with a single link; a space with none gives
      // an empty id and null content.
      for (const auto& [key, index] : world.room(space)->state) {
        if (key.first == kInviteLinkType) {
          return std::pair{key.second, (*world.state_event(space, key.first, key.second))["content"]};
        }
      }
      return std::pair{std::string(), json()};
    });
  }

  // A community server of the owner's: a text and a voice channel every member may join, and a private
  // one for moderators.
  struct Community {
    std::string space, text, voice, staff;
  };
  // The owner syncs between the steps so that each starts from a local state that knows the one
  // before. The mode is switched last, when the three channels already exist.
  Community make_community() {
    json body = {{"name", "Club"}, {"creation_content", {{"type", "m.space"}}}};
    auto space = run(owner_->create_room(body));
    EXPECT_TRUE(space);
    sync(owner_);
    auto text = run(servers::create_channel_room(env(), {.space_id = *space, .name = "chat"}));
    auto voice =
        run(servers::create_channel_room(env(), {.space_id = *space, .name = "talk", .voice = true}));
    auto staff =
        run(servers::create_channel_room(env(), {.space_id = *space, .name = "staff", .is_private = true}));
    EXPECT_TRUE(text && voice && staff);
    sync(owner_);
    auto community = run(servers::set_server_mode(env(), *space, "community"));
    EXPECT_TRUE(community) << community.error().chain_text();
    sync(owner_);
    return {*space, text.value_or(""), voice.value_or(""), staff.value_or("")};
  }
  // The server's channels the user has joined, as the homeserver has it.
  std::vector<std::string> joined_channels(const Community& server, const std::string& user) {
    // The result follows the fixed order text, voice, staff, so tests can compare it with a plain
    // list.
    std::vector<std::string> joined;
    for (const auto& channel : {server.text, server.voice, server.staff}) {
      if (membership(channel, user) == "join") {
        joined.push_back(channel);
      }
    }
    return joined;
  }

  std::shared_ptr<http::Client> http_ = accounts_.http();
  std::shared_ptr<matrix::Client> dave_ = accounts_.signed_in("dave");
  std::shared_ptr<matrix::Client> erin_ = accounts_.signed_in("erin");
  // Declared after the clients, so it is destroyed before them.
  rooms::JoinedRoomTasks joined_rooms_{accounts_.pool().get_executor(), clock_};
};

// Each way in uses a different account, so no earlier entry can help a later one. Comparing with
// exactly the two open channels also proves that the private one stays closed.
TEST_F(InviteLinks, EveryWayIntoAServerEndsInEveryChannelTheUserMaySee) {
  const Community server = make_community();
  const std::vector<std::string> open_channels = {server.text, server.voice};

  // By a link to the voice channel: the link's channel comes back, and the user is in it.
  const std::string link = create(server.space, 0, 0, std::nullopt, server.voice);
  // The owner runs no admission here, so the membership "join" below shows that a community is
  // entered directly, without a knock.
  auto by_link = join_as(bob_, link);
  ASSERT_TRUE(by_link) << by_link.error().chain_text();
  EXPECT_EQ(by_link->c, server.voice);
  EXPECT_EQ(membership(server.space, bob_id()), "join");
  EXPECT_EQ(joined_channels(server, bob_id()), open_channels);

  // From the directory.
  auto found = run(discover_communities(*carol_, "Club"));
  // The result is tested before it is dereferenced, so a failed search ends the test cleanly.
  ASSERT_TRUE(found && found->size() == 1u);
  ASSERT_TRUE(run(join_community(carol_, (*found)[0].room_id, joined_rooms_)));
  // join_community returns before the channels are joined, hence the wait.
  run(joined_rooms_.join_all());
  EXPECT_EQ(membership(server.space, carol_id()), "join");
  EXPECT_EQ(joined_channels(server, carol_id()), open_channels);

  // Through an accepted invitation, which brings the channels the user may see as invitations of their
  // own.
  ASSERT_TRUE(run(servers::invite_to_server(env(), server.space, "dave")));
  sync(dave_);
  // Nothing is awaited afterwards, so accept_invitation itself has to finish the channel joins.
  ASSERT_TRUE(run(accept_invitation(env_of(dave_), server.space)));
  EXPECT_EQ(membership(server.space, "@dave:localhost"), "join");
  EXPECT_EQ(joined_channels(server, "@dave:localhost"), open_channels);
}

// Follows one link from creation to exhaustion and checks the record, the payload and the
// memberships at each stage.
TEST_F(InviteLinks, ASingleUseShortLinkLetsOneNewcomerIn) {
  const std::string space = make_space();
  // One hour, one use.
  const std::string link = create(space, 1, 1);
  EXPECT_EQ(state(space, "m.room.join_rules")["join_rule"], "knock");
  ASSERT_TRUE(link.starts_with("https://join.zorv.org/t/")) << link;
  const auto [id, content] = record(space);
  // Four random bytes are 32 bits, which take six characters at 6 bits each without padding.
  EXPECT_EQ(id.size(), 6u);
  EXPECT_EQ(content["by"], "@owner:localhost");
  EXPECT_EQ(content["max_uses"], 1);
  EXPECT_EQ(content["uses"], 0);
  // One hour in milliseconds.
  EXPECT_EQ(content["expires"].get<std::uint64_t>() - content["created"].get<std::uint64_t>(), 3'600'000u);
  // The short code is the last eight characters of the link.
  EXPECT_EQ(content["short"], link.substr(link.size() - 8));
  // Members can read the record, so the key must not appear in it.
  EXPECT_FALSE(content.contains("k"));

  // The short code leads to the payload; its key is the record's digest.
  auto resolved = run(resolve_short_link(*http_, " " + link + " ", settings()));
  ASSERT_TRUE(resolved) << resolved.error().chain_text();
  auto payload = decode_invite_link_payload(*resolved);
  ASSERT_TRUE(payload);
  EXPECT_EQ(payload->s, space);
  EXPECT_EQ(payload->n, "Guild");
  EXPECT_EQ(content["hash"], sha256_b64url(payload->k));

  // The newcomer cannot join a knock-only space: it knocks with the proof and keeps a knock record.
  auto joined = join_as(dave_, link);
  // Success means that the link was accepted and used, not that the user is in: the membership is
  // still only a knock.
  ASSERT_TRUE(joined) << joined.error().chain_text();
  EXPECT_EQ(membership(space, "@dave:localhost"), "knock");
  const json knock = state(space, "m.room.member", "@dave:localhost");
  // Compared as parsed JSON, so the order of the fields plays no part here.
  EXPECT_EQ(json::parse(knock["reason"].get<std::string>()),
            (json{{"k", payload->k}, {"zorv_link", payload->l}}));
  EXPECT_EQ(read_knocks(*dave_)["rooms"][space], brelk::state::now_ms(clock_.system_now()));

  EXPECT_EQ(admit(), (std::vector<ServerMember>{{space, "@dave:localhost"}}));
  // Admission ends at an invitation; accepting it is up to the newcomer's own client.
  EXPECT_EQ(membership(space, "@dave:localhost"), "invite");
  EXPECT_EQ(record(space).second["uses"], 1);

  // The link is used up: the next knock stays a knock.
  ASSERT_TRUE(join_as(erin_, link));
  EXPECT_TRUE(admit().empty());
  EXPECT_EQ(membership(space, "@erin:localhost"), "knock");
}

TEST_F(InviteLinks, ALinkAdmitsUntilItsTimeIsUp) {
  const std::string space = make_space();
  const std::string link = create(space, 1, 0);
  ASSERT_TRUE(join_as(dave_, link));
  // Moves the clock by the link's full lifetime. Even if now only equals `expires`, the link
  // counts as over.
  run(clock_.sleep_for(1h));
  EXPECT_TRUE(admit().empty());
  EXPECT_EQ(membership(space, "@dave:localhost"), "knock");
  // Links without a limit admit everyone while they live.
  const std::string lasting = create(space, 0, 0);
  // Dave is still knocking with the expired link; the new knock replaces his member event and with
  // it the proof.
  ASSERT_TRUE(join_as(dave_, lasting));
  ASSERT_TRUE(join_as(erin_, lasting));
  // Two people on one link: max_uses 0 sets no bound.
  EXPECT_EQ(admit().size(), 2u);
}

TEST_F(InviteLinks, AMemberBelowTheInviteLevelLeavesKnocksAlone) {
  const std::string space = make_space();
  // The whole content is read and one field changed, because sending a state event replaces all of
  // it.
  json levels = state(space, "m.room.power_levels");
  // Puts the invite level above bob's, so a sweep under his account has to stop at the level
  // check.
  levels["invite"] = 50;
  ASSERT_TRUE(run(owner_->send_state(space, "m.room.power_levels", "", levels)));
  const std::string link = create(space, 0, 0);
  ASSERT_TRUE(join_as(dave_, link));
  // Without this sync bob would not know of the knock, and the empty result would prove nothing.
  sync(bob_);
  EXPECT_TRUE(run(admit_link_knocks(env_of(bob_))).empty());
  EXPECT_EQ(membership(space, "@dave:localhost"), "knock");
}

TEST_F(InviteLinks, KnocksWithoutAValidProofAreLeftAlone) {
  const std::string space = make_space();
  const std::string link = create(space, 0, 0);
  auto resolved = run(resolve_short_link(*http_, link, settings()));
  ASSERT_TRUE(resolved) << resolved.error().chain_text();
  auto payload = decode_invite_link_payload(*resolved);
  ASSERT_TRUE(payload);
  // The link id stays genuine and only the key is changed, so the knock names a real record and
  // fails on the digest alone.
  LinkPayload wrong_key = *payload;
  // 22 characters is the length of a 16-byte key in unpadded base64url, so the false key has the
  // right form.
  wrong_key.k = std::string(22, 'A');
  // The newcomer's side cannot tell that the key is wrong, so this step succeeds and the knock is
  // sent.
  ASSERT_TRUE(join_as(dave_, build_web_join_link(wrong_key)));
  // A reason in plain words is not JSON and yields no proof at all.
  ASSERT_TRUE(run(erin_->knock(space, std::string("let me in"))));
  EXPECT_TRUE(admit().empty());
  EXPECT_EQ(membership(space, "@dave:localhost"), "knock");
}

TEST_F(InviteLinks, AnOpenSpaceIsJoinedAtOnceAndAJoinedOneIsLeftAsItIs) {
  const std::string space = make_space();
  // Made public, and synced to the owner, before the link exists, so that creating it finds an
  // open rule and leaves it alone.
  ASSERT_TRUE(run(owner_->send_state(space, "m.room.join_rules", "", json{{"join_rule", "public"}})));
  sync(owner_);
  const std::string link = create(space, 0, 0);
  EXPECT_EQ(state(space, "m.room.join_rules")["join_rule"], "public");
  ASSERT_TRUE(join_as(dave_, link));
  EXPECT_EQ(membership(space, "@dave:localhost"), "join");
  // The count before the second use; it has to stay the same, since a member who opens the link
  // again needs no request.
  const std::size_t joins = requests("/join");
  ASSERT_TRUE(join_as(dave_, link));
  EXPECT_EQ(requests("/join"), joins);
  // A direct join leaves no knock behind that a later invitation would have to match.
  EXPECT_FALSE(read_knocks(*dave_)["rooms"].contains(space));
}

TEST_F(InviteLinks, MembersWithoutTheRightGetLinksClosed) {
  const std::string space = make_space();
  // Bob is a member but lacks the level for link records, so the homeserver's refusal has to come
  // out as a coded error with a text for the user.
  auto refused = run(create_invite_link(env_of(bob_), *http_, NewLink{.space_id = space}, settings()));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().chain_text(),
            "code:links_closed: Ссылки на этот сервер пока может создавать только владелец или модератор");
  auto unknown =
      run(create_invite_link(env(), *http_, NewLink{.space_id = "!nowhere:localhost"}, settings()));
  // A space that is not known locally is turned away before any write, with a plain error and no
  // code.
  EXPECT_EQ(unknown.error().chain_text(), "unknown room !nowhere:localhost");
}

TEST_F(InviteLinks, ListingAndRevoking) {
  const std::string space = make_space();
  const std::string first = create(space, 0, 3);
  // Gives the two links different creation times, so their order in the list is certain.
  run(clock_.sleep_for(5ms));
  create(space, 1, 0);
  auto store = servers::local_state(*owner_);
  auto links = collect_listed_links(*store, space);
  ASSERT_EQ(links.size(), 2u);
  // The later link, with its one-hour life, comes first: the list runs from newest to oldest.
  EXPECT_EQ(links[0].expires, links[0].created + 3'600'000);
  const std::uint64_t now = brelk::state::now_ms(clock_.system_now());
  const json view = records::to_value(invite_link_view(links[1], now, {}));
  EXPECT_EQ(view["maxUses"], 3);
  EXPECT_EQ(view["active"], true);
  // The listed address is exactly the string that creation returned.
  EXPECT_EQ(view["url"], first);
  // Judged at the very moment of expiry, where the link is already inactive, as in admission.
  EXPECT_FALSE(invite_link_view(links[0], links[0].expires, {}).active);

  // Revokes the older link, whose short address is in `first`; the other has to remain.
  ASSERT_TRUE(run(revoke_invite_link(env(), *http_, space, links[1].id)));
  sync(owner_);
  // The store handle taken before the revocation shows the change once the owner has synced.
  EXPECT_EQ(collect_listed_links(*store, space).size(), 1u);
  // Revoking also removes the short code from the service, so the address no longer resolves.
  auto gone = run(resolve_short_link(*http_, first, settings()));
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().chain_text(),
            "code:link_gone: Ссылка не найдена — возможно, её отозвали или срок истёк");
  // Bob may not write link records; the error keeps the name of the failed step in front.
  auto refused = run(revoke_invite_link(env_of(bob_), *http_, space, links[0].id));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().chain_text().starts_with("revoke link: ")) << refused.error().chain_text();
}

TEST_F(InviteLinks, ShortLinkFailures) {
  server_.with_world([](homeserver::World& world) {
    // The service answers 500 from here to the end of the test, for resolving and for shortening
    // alike.
    world.set_link_service_status(500);
    return 0;
  });
  // The app's own link scheme is accepted as well and leads to the same request.
  auto failed = run(resolve_short_link(*http_, "zorv-brelk://t/AbCd1234", settings()));
  EXPECT_EQ(failed.error().chain_text(), "short link: HTTP 500");
  // A link the service cannot shorten is given whole.
  const std::string space = make_space();
  // Creation survives the failing service: it returns the web link with the payload in its
  // fragment.
  EXPECT_TRUE(create(space, 0, 0).starts_with("https://join.zorv.org/brelk/join#2."));
}

TEST_F(InviteLinks, NewcomerCodesAndTheirQuota) {
  server_.with_world([](homeserver::World& world) {
    // One code is allowed, so the first request below succeeds and the second is refused.
    world.set_newcomer_quota(1);
    return 0;
  });
  auto code = run(request_newcomer_code(*http_, *owner_, clock_));
  ASSERT_TRUE(code) << code.error().chain_text();
  const std::string space = make_space();
  // 168 hours is a week. The code travels inside the payload and has to come back unchanged.
  auto resolved = run(resolve_short_link(*http_, create(space, 168, 1, *code), settings()));
  ASSERT_TRUE(resolved) << resolved.error().chain_text();
  EXPECT_EQ(decode_invite_link_payload(*resolved)->i, *code);
  auto quota = run(request_newcomer_code(*http_, *owner_, clock_));
  EXPECT_EQ(quota.error().code(), "invite_quota");
  server_.with_world([](homeserver::World& world) {
    // From now on the service is down, which has to read differently from a used-up quota.
    world.set_link_service_status(503);
    return 0;
  });
  auto down = run(request_newcomer_code(*http_, *owner_, clock_));
  EXPECT_EQ(down.error().chain_text(), "invites unavailable");
  // The last wait the clock has recorded is 3 s, so the request pauses during an outage before it
  // gives up.
  EXPECT_EQ(clock_.waits().back(), 3s);
}

TEST_F(InviteLinks, TimeOutsEndWhenTheirTimeComesAndForgedRecordsRaiseNobody) {
  // The argument gives bob level 50, a moderator below the owner.
  const std::string space = make_space(50);
  ASSERT_TRUE(run(servers::timeout_member(env(), space, carol_id(), 1, std::nullopt)));
  sync(owner_);
  // The time-out has just begun, so the first sweep must lift nothing; a minute later it has run
  // out.
  EXPECT_TRUE(run(expire_timeouts(env())).empty());
  run(clock_.sleep_for(1min));
  // A moderator's own record asking for the owner's level is not believed.
  const json forged = {{"until", 1}, {"by", bob_id()}, {"prev", 100}};
  ASSERT_TRUE(run(bob_->send_state(space, servers::kTimeoutType, "u:" + bob_id(), forged)));
  sync(owner_);
  // Carol alone is listed, so the forged record is not reported as lifted either.
  EXPECT_EQ(run(expire_timeouts(env())), (std::vector<ServerMember>{{space, carol_id()}}));
  const json users = state(space, "m.room.power_levels")["users"];
  // Her entry disappears instead of being set to a number, which returns her to the default level.
  EXPECT_FALSE(users.contains(carol_id()));
  EXPECT_EQ(users[bob_id()], 50);
  // Members below the power-levels level lift nothing.
  sync(bob_);
  EXPECT_TRUE(run(expire_timeouts(env_of(bob_))).empty());
}

// Gives the same policy for every user and no direct rooms, so what the handler decides can depend
// only on knocks and servers.
class FixedPolicy final : public FriendFacts {
 public:
  explicit FixedPolicy(records::InvitePolicy policy) : policy_(policy) {}
  records::InvitePolicy invite_policy(const std::string&) override { return policy_; }
  std::vector<rooms::DmRoomEntry> dm_rooms(matrix::Client&) override { return {}; }

 private:
  records::InvitePolicy policy_;
};

TEST_F(InviteLinks, TheNewcomerJoinsTheServerItKnockedOnAndItsChannelsWhateverThePolicy) {
  const std::string space = make_space();
  auto channel = run(servers::create_channel_room(env(), {.space_id = space, .name = "chat"}));
  ASSERT_TRUE(channel);
  const std::string link = create(space, 0, 0);
  ASSERT_TRUE(join_as(dave_, link));
  ASSERT_EQ(admit().size(), 1u);
  sync(dave_);
  // Under this policy an unrelated invitation is declined, so the joins below have to come from
  // the knock or from the server the room belongs to.
  FixedPolicy nobody(records::InvitePolicy::nobody);
  // The handler needs a sender for its client events; this test does not read them.
  auto [sender, receiver] = rt::unbounded<state::ClientEvent>();
  // One event serves several rooms, since the room id is passed separately.
  const json own = {{"state_key", "@dave:localhost"}, {"content", {{"membership", "invite"}}}};
  // Accepted because dave's own knock on this space is on record.
  run(handle_own_invite(env_of(dave_), nobody, space, own, sender));
  EXPECT_EQ(membership(space, "@dave:localhost"), "join");
  // The channel is judged by its parent, so dave's local state first has to show him as a member
  // of the space.
  sync(dave_);
  // Dave never knocked on the channel; being a child of the joined server is enough.
  run(handle_own_invite(env_of(dave_), nobody, *channel, own, sender));
  EXPECT_EQ(membership(*channel, "@dave:localhost"), "join");
  // Another member's event and a room the user is in are left alone.
  run(handle_own_invite(env_of(dave_), nobody, space, json{{"state_key", "@bob:localhost"}}, sender));

  // A room that is no child of a joined server is declined under this policy, also when a plain room
  // the user shares with the inviter names it as a child.
  json body = {{"name", "elsewhere"}};
  auto other = run(erin_->create_room(body));
  json shared_body = {{"name", "shared"}};
  auto shared = run(erin_->create_room(shared_body));
  ASSERT_TRUE(run(erin_->invite(*shared, "@dave:localhost")));
  ASSERT_TRUE(run(dave_->join(*shared)));
  const json child = {{"via", json::array({"localhost"})}};
  ASSERT_TRUE(run(erin_->send_state(*shared, "m.space.child", *other, child)));
  ASSERT_TRUE(run(erin_->invite(*other, "@dave:localhost")));
  sync(dave_);
  run(handle_own_invite(env_of(dave_), nobody, *other, own, sender));
  // Declining an invitation is a leave in Matrix.
  EXPECT_EQ(membership(*other, "@dave:localhost"), "leave");
}

// One channel is open and one private, so a right pass sends exactly one invitation.
TEST_F(InviteLinks, NewMembersAreWelcomedIntoTheChannelsTheyMaySeeOnce) {
  const std::string space = make_space();
  auto open = run(servers::create_channel_room(env(), {.space_id = space, .name = "open"}));
  auto closed =
      run(servers::create_channel_room(env(), {.space_id = space, .name = "staff", .is_private = true}));
  ASSERT_TRUE(open && closed);
  sync(owner_);
  // Channels are made with the members of the moment; dave comes later.
  join(space, dave_);
  sync(owner_);
  // Remembers across calls who has been handled, so the same object is passed to both of the
  // owner's passes.
  HandledWelcomes welcomed;
  EXPECT_EQ(run(welcome_to_channels(env(), welcomed)), 1);
  EXPECT_EQ(membership(*open, "@dave:localhost"), "invite");
  // An empty membership means that the room has no member event for dave at all.
  EXPECT_EQ(membership(*closed, "@dave:localhost"), "");
  sync(owner_);
  EXPECT_EQ(run(welcome_to_channels(env(), welcomed)), 0);
  // A member below the moderator level leaves a newcomer's first seconds to the moderators.
  join(space, erin_);
  sync(bob_);
  // A fresh memory, so the 0 below comes from bob's level and not from earlier passes.
  HandledWelcomes bobs;
  EXPECT_EQ(run(welcome_to_channels(env_of(bob_), bobs)), 0);
}

TEST(KnockRecord, KeepsRecentEntriesOnly) {
  constexpr std::uint64_t kDay = 24ULL * 3600 * 1000;
  // A fixed time of 100 days, large enough that subtracting 31 days cannot wrap below zero.
  const std::uint64_t now = 100 * kDay;
  // One entry for each case: too old at 31 days, recent at 29, two values that are not whole
  // numbers, and one in the future.
  const json old = {{"rooms",
                     {{"!old", now - 31 * kDay},
                      {"!recent", now - 29 * kDay},
                      {"!text", "5"},
                      {"!fraction", 1.5},
                      {"!future", now + kDay}}}};
  // The old entry and the unusable values go, while the recent and the future one stay beside the
  // new knock.
  EXPECT_EQ(knocks_with(old, "!new", now),
            (json{{"rooms", {{"!recent", now - 29 * kDay}, {"!future", now + kDay}, {"!new", now}}}}));
  // The record is built anew, so fields other than `rooms` are not carried over.
  EXPECT_EQ(knocks_with(json{{"other", 1}}, "!new", now), (json{{"rooms", {{"!new", now}}}}));
  // The server name is everything after the first colon, port included.
  EXPECT_EQ(knock_via("!a:host:8448"), std::vector<std::string>{"host:8448"});
  EXPECT_TRUE(knock_via("!nocolon").empty());
  // Compared as exact text, which also fixes the order of the fields.
  EXPECT_EQ(knock_reason(LinkPayload{.l = "L", .k = "K"}), R"({"k":"K","zorv_link":"L"})");
}

TEST(LinkTimes, LifetimesThatDoNotFitAreRefused) {
  EXPECT_EQ(hours_to_ms(168), 604'800'000u);
  // A thousandth of the largest value is still far more hours than fit, as one hour takes
  // 3,600,000 ms.
  EXPECT_FALSE(hours_to_ms(std::numeric_limits<std::uint64_t>::max() / 1000));
}

}  // namespace
}  // namespace brelk::invite_links
