/*
 * Implements the page's invitation commands as coroutines that check their arguments, call the
 * invite_links core and shape the answer. Most begin by obtaining the signed-in environment and
 * stop at the first error. Joining a server or answering an invitation ends, on success, with a
 * sync and a publish, so the page sees the new state. The commands share one immutable set of
 * dependencies, handed to each when the table is filled.
 */
#include "app/invites/bind_invite_commands.h"

#include "app/commands/args/server_args.h"
#include "app/servers/server_command_support.h"
#include "base/env/env.h"
#include "base/error/codes.h"
#include "base/records/record.h"
#include "base/records/room_id.h"
#include "core/invite_links/communities.h"
#include "core/invite_links/create.h"
#include "core/invite_links/discord_template.h"
#include "core/invite_links/join.h"
#include "core/invite_links/listing.h"
#include "core/invite_links/pending.h"
#include "core/rooms/people.h"
#include "core/session/quick_sync.h"
#include "core/snapshot/invites.h"
#include "core/snapshot/store_account.h"
#include "platform/matrix/sync_context.h"

namespace brelk::app {

namespace cmd = commands;
using cmd::Answer;
using nlohmann::json;

namespace {

using Deps = std::shared_ptr<const InviteCommandDeps>;
using server_commands::Answering;
using server_commands::Done;

constexpr std::string_view kVoicePrefix = "voice:";

rt::Task<Result<servers::ServerEnv>> invite_env(const Deps& deps) {
  co_return co_await server_commands::signed_in_env(deps->brelk, deps->clock);
}

// Returns an owned string, so the result does not depend on the lifetime of the text or of the
// parsed id.
Result<std::string> plain_room_id(std::string_view text) {
  auto id = records::RoomId::parse(text);
  if (!id) {
    return fail(id.error());
  }
  return std::string(id->str());
}

// The page learns of the change once the local store holds it.
rt::Task<void> sync_and_publish(const Deps& deps, matrix::Client& client) {
  (void)co_await session::quick_sync(client);
  // Runs whatever quick_sync returned, because that result is discarded: the action has already
  // succeeded on the server by then.
  co_await deps->publisher.publish();
}

// The room id and the lifetime are checked before the newcomer code is requested, so bad arguments
// are refused without a call for a code. Deps and args are taken by value because the coroutine
// uses them after it suspends.
Answering<std::string> create_link(Deps deps, cmd::InviteLinkCreateArgs args) {
  auto env = co_await invite_env(deps);
  if (!env) {
    co_return fail(env.error());
  }
  auto space = plain_room_id(args.server_id);
  if (!space) {
    co_return fail(space.error());
  }
  // 168 hours, for example, is 604800000 ms; a count that cannot be converted is refused here.
  auto lifetime = invite_links::hours_to_ms(args.ttl_hours);
  if (!lifetime) {
    co_return fail("ttlHours is too large");
  }
  std::optional<std::string> newcomer;
  if (args.newcomer) {
    auto code = co_await invite_links::request_newcomer_code(*deps->http, *env->client, deps->clock);
    if (!code) {
      co_return fail(code.error());
    }
    newcomer = std::move(*code);
  }
  std::optional<std::string> channel;
  if (args.channel) {
    // The view points into args.channel, which lives in the coroutine frame, so trimming copies
    // nothing. "voice:voice:!c:x" ends as "!c:x", and a bare "voice:" leaves the channel unset.
    std::string_view text = *args.channel;
    while (text.starts_with(kVoicePrefix)) {
      text.remove_prefix(kVoicePrefix.size());
    }
    if (!text.empty()) {
      channel = std::string(text);
    }
  }
  invite_links::NewLink link{.space_id = *space,
                             .channel = std::move(channel),
                             .newcomer_code = std::move(newcomer),
                             .lifetime_ms = *lifetime,
                             .max_uses = args.max_uses};
  auto made = co_await invite_links::create_invite_link(*env, *deps->http, std::move(link), deps->links);
  if (!made) {
    co_return fail(made.error());
  }
  co_return std::move(*made);
}

// Separates two failures: text that is no room id gives the parser's error, and a valid id the
// client does not know gives "unknown room" with the text as it was passed.
Result<std::string> known_space(const matrix::Client& client, std::string_view text) {
  auto space = plain_room_id(text);
  if (!space) {
    return fail(space.error());
  }
  if (!servers::room_known(client, *space)) {
    return fail("unknown room " + std::string(text));
  }
  return space;
}

// Declared ahead because the lambda in list_links calls it before its definition.
std::vector<records::InviteLinkView> link_views(const InviteCommandDeps& deps, const matrix::Client& client,
                                                const std::string& space);

// A command on one server the client knows; it answers what `body` answers.
template <class Body, class Task = std::invoke_result_t<const Body&, servers::ServerEnv, std::string>>
Task with_space(const Deps& deps, std::string text, const Body& body) {
  auto env = co_await invite_env(deps);
  if (!env) {
    co_return fail(env.error());
  }
  auto space = known_space(*env->client, text);
  if (!space) {
    co_return fail(space.error());
  }
  // The body is held by reference and its captures live in the caller's lambda temporary. Callers
  // therefore have to await with_space in the same expression that creates the lambda; a task
  // stored for later would outlive it.
  co_return co_await body(std::move(*env), std::move(*space));
}

Answering<std::vector<records::InviteLinkView>> list_links(Deps deps, cmd::InviteLinksArgs args) {
  co_return co_await with_space(
      deps, args.server_id,
      [&deps](servers::ServerEnv env, std::string space) -> Answering<std::vector<records::InviteLinkView>> {
        co_return link_views(*deps, *env.client, space);
      });
}

std::vector<records::InviteLinkView> link_views(const InviteCommandDeps& deps, const matrix::Client& client,
                                                const std::string& space) {
  std::vector<records::InviteLinkView> views;
  // With no local store the list is empty and the command still succeeds.
  if (auto store = servers::local_state(client)) {
    // Read once before the loop, so all links in one answer are judged at the same instant.
    const std::uint64_t now = state::now_ms(deps.clock.system_now());
    for (const auto& link : invite_links::collect_listed_links(*store, space)) {
      views.push_back(invite_links::invite_link_view(link, now, deps.links.hosts));
    }
  }
  return views;
}

Done revoke_link(Deps deps, cmd::InviteLinkRevokeArgs args) {
  co_return co_await with_space(
      deps, args.server_id, [&deps, &args](servers::ServerEnv env, std::string space) -> Done {
        co_return co_await invite_links::revoke_invite_link(env, *deps->http, space, args.id);
      });
}

// Asks for no signed-in environment, unlike its neighbours, so a link can be previewed before
// sign-in. Resolving comes first because the payload is decoded from the resolved link.
Answering<cmd::LinkInfo> link_info(Deps deps, cmd::LinkInfoArgs args) {
  auto resolved = co_await invite_links::resolve_short_link(*deps->http, args.link, deps->links);
  if (!resolved) {
    co_return fail(resolved.error());
  }
  auto payload = invite_links::decode_invite_link_payload(*resolved, deps->links.hosts);
  if (!payload) {
    co_return fail(codes::bad_link.make());
  }
  co_return cmd::LinkInfo{.server_id = std::move(payload->s),
                          .name = std::move(payload->n),
                          .by = std::move(payload->by),
                          .channel = std::move(payload->c),
                          .registration = std::move(payload->i)};
}

Answering<cmd::JoinedLink> join_link(Deps deps, cmd::JoinLinkArgs args) {
  auto env = co_await invite_env(deps);
  if (!env) {
    co_return fail(env.error());
  }
  auto resolved = co_await invite_links::resolve_short_link(*deps->http, args.link, deps->links);
  if (!resolved) {
    co_return fail(resolved.error());
  }
  // Membership has to be read before join_by_invite_link, which may change it. The flag stays
  // false when the link does not decode or there is no local store; a link that cannot be used is
  // reported by the join call below.
  bool already = false;
  if (auto payload = invite_links::decode_invite_link_payload(*resolved, deps->links.hosts)) {
    auto store = servers::local_state(*env->client);
    already = store && store->membership(payload->s) == "join";
  }
  auto payload = co_await invite_links::join_by_invite_link(*env, *deps->http, *resolved, deps->links,
                                                            deps->joined_rooms);
  if (!payload) {
    // Folds the whole error chain into the message of one new error.
    co_return fail(Error(payload.error().chain_text()));
  }
  co_await sync_and_publish(deps, *env->client);
  co_return cmd::JoinedLink{.server_id = std::move(payload->s),
                            .name = std::move(payload->n),
                            .channel = std::move(payload->c),
                            .joined = already};
}

// The snapshot's own list, written as it writes it for the page.
Answering<Answer> pending_invites(Deps deps, cmd::InvitesArgs) {
  auto env = co_await invite_env(deps);
  if (!env) {
    co_return fail(env.error());
  }
  // Without a sync context there are no stores to read, so the answer is an empty array and not an
  // error.
  auto sync = env->client->sync_context();
  if (!sync) {
    co_return Answer::json(json::array());
  }
  snapshot::SnapshotAccount account(env->client, sync->shared_stores(), servers::own_user_id(*env->client));
  co_return Answer::json(snapshot::list_invites(account.invites()));
}

Answering<json> discord_template(Deps deps, cmd::DiscordTemplateArgs args) {
  auto env = co_await invite_env(deps);
  if (!env) {
    co_return fail(env.error());
  }
  auto found = co_await invite_links::fetch_discord_template(*deps->http, *env->client, std::move(args.code),
                                                             deps->links);
  if (!found) {
    co_return fail(found.error());
  }
  co_return std::move(*found);
}

// Shared course of accepting and declining: the step is passed in as a callable, and only its
// success leads to a sync and publish. A failed step returns its error with the page untouched.
template <class Step>
Done answer_invitation(const Deps& deps, std::string room_id, Step answer) {
  auto env = co_await invite_env(deps);
  if (!env) {
    co_return fail(env.error());
  }
  auto done = co_await answer(*env, std::move(room_id));
  if (done) {
    co_await sync_and_publish(deps, *env->client);
  }
  co_return done;
}

Done accept(Deps deps, cmd::InviteAcceptArgs args) {
  co_return co_await answer_invitation(deps, std::move(args.room_id), invite_links::accept_invitation);
}

Done decline(Deps deps, cmd::InviteDeclineArgs args) {
  co_return co_await answer_invitation(deps, std::move(args.room_id), invite_links::decline_invitation);
}

// Written as text so each entry keeps its keys in the record's order.
Answering<Answer> discover(Deps deps, cmd::DiscoverArgs args) {
  auto env = co_await invite_env(deps);
  if (!env) {
    co_return fail(env.error());
  }
  auto found = co_await invite_links::discover_communities(*env->client, std::move(args.query));
  if (!found) {
    co_return fail(found.error());
  }
  // Building nlohmann::json objects instead would sort the keys by name and put "avatar" before
  // "room_id".
  co_return Answer::json_text(records::write_text(*found));
}

Done join_community(Deps deps, cmd::JoinCommunityArgs args) {
  auto env = co_await invite_env(deps);
  if (!env) {
    co_return fail(env.error());
  }
  // Only the form of the id is checked. known_space would not fit here, since a community found
  // through discovery need not be known to the client yet.
  auto space = rooms::parse_room_arg(args.space_id);
  if (!space) {
    co_return fail(space.error());
  }
  auto joined =
      co_await invite_links::join_community(env->client, std::string(space->str()), deps->joined_rooms);
  if (joined) {
    co_await sync_and_publish(deps, *env->client);
  }
  co_return joined;
}

using server_commands::bind_one;

}  // namespace

invite_links::LinkSettings link_settings_from_env() {
  invite_links::LinkSettings settings;
  // A variable that is set but empty counts as unset and keeps the default address.
  if (auto url = env::get("BRELK_LINK_SERVICE_URL"); url && !url->empty()) {
    settings.maker_homeserver_url = *url;
  }
  return settings;
}

Result<void> bind_invite_commands(cmd::CommandTable& table, InviteCommandDeps deps) {
  // One const copy serves all the commands. It holds references to the publisher, the clock and
  // the joined-room tasks, so those must outlive the commands that use them.
  auto shared = std::make_shared<const InviteCommandDeps>(std::move(deps));
  // The braced list is evaluated in full, left to right, before the loop body runs. The loop then
  // returns the first failure in that order.
  for (auto bound :
       {bind_one(table, shared, create_link), bind_one(table, shared, list_links),
        bind_one(table, shared, revoke_link), bind_one(table, shared, link_info),
        bind_one(table, shared, join_link), bind_one(table, shared, pending_invites),
        bind_one(table, shared, accept), bind_one(table, shared, decline), bind_one(table, shared, discover),
        bind_one(table, shared, join_community), bind_one(table, shared, discord_template)}) {
    if (!bound) {
      return bound;
    }
  }
  return {};
}

}  // namespace brelk::app
