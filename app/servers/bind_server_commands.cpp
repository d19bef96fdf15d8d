/*
 * Binds the commands that create, change, leave and delete servers and their channels, and a few
 * that only read. A handler turns the page's ids into room ids, gets a server environment, runs
 * one core operation and then publishes so that the page refreshes; some sync the client first.
 * Short handlers leave the first two steps to with_room, while longer ones do them by hand to
 * control the order of checks. Deleting or leaving also ends a voice call in the rooms concerned,
 * before the rooms themselves are touched.
 */
#include "app/servers/bind_server_commands.h"

#include <boost/asio/this_coro.hpp>
#include <chrono>
#include <functional>

#include "app/commands/args/server_args.h"
#include "app/commands/upload_headers.h"
#include "app/servers/server_command_support.h"
#include "base/records/room_id.h"
#include "base/text/text.h"
#include "core/rooms/people.h"
#include "core/rooms/server_state.h"
#include "core/rooms/space_info.h"
#include "core/servers/channel_access.h"
#include "core/servers/channel_create.h"
#include "core/servers/deletion.h"
#include "core/servers/level_sync.h"
#include "core/servers/link_service.h"
#include "core/servers/media.h"
#include "core/servers/membership.h"
#include "core/servers/server_create.h"
#include "core/servers/structure.h"
#include "core/session/quick_sync.h"

namespace brelk::app {

namespace cmd = commands;
using cmd::Answer;
using cmd::CallContext;
using nlohmann::json;

namespace {

using server_commands::Answering;
using server_commands::bind_one;
using server_commands::Deps;
using server_commands::Done;
using server_commands::published;
using server_commands::room_arg;
using server_commands::server_env;
using server_commands::with_room;

constexpr std::chrono::seconds kLinkServiceDelay{5};

// The result owns its text, so it stays valid after the parsed id goes out of scope.
Result<std::string> plain_room_id(std::string_view text) {
  auto id = records::RoomId::parse(text);
  if (!id) {
    return fail(id.error());
  }
  return std::string(id->str());
}

// Ends the call when its room is one `ends_here` names; the voice session is taken out under the lock and
// left after it.
rt::Task<void> end_voice_in(const Deps& deps, const std::function<bool(const std::string&)>& ends_here) {
  // Declared outside the locked scope so that the session outlives the lock. It stays null when
  // there is no call or the call is in another room, and then nothing is left.
  std::shared_ptr<state::VoiceSessionHandle> session;
  {
    auto state = co_await deps->brelk->lock();
    // The predicate runs while the state is locked, so it must not take that lock itself. The
    // callers only compare ids they collected beforehand.
    if (state->voice_room && ends_here(*state->voice_room)) {
      // Room and session are taken out under one lock, so no other task can see one of them
      // without the other.
      state->voice_room.reset();
      session = std::move(state->voice);
    }
  }
  if (session) {
    co_await deps->voice.leave_voice(std::move(session));
  }
}

// The result of the sync is dropped on purpose: the change has already been made, so a failed sync
// must not turn it into an error. The sync comes before the publish so that the refreshed page can
// show the new state.
rt::Task<void> sync_and_publish(const Deps& deps, matrix::Client& client) {
  (void)co_await session::quick_sync(client);
  co_await deps->publisher.publish();
}

Answering<std::string> create_server(Deps deps, cmd::CreateServerArgs args) {
  auto env = co_await server_env(deps);
  if (!env) {
    co_return fail(env.error());
  }
  // Trimming first makes a name of spaces count as empty, so it is refused before anything is
  // created.
  const std::string name(text::trim_white_space(args.name));
  if (name.empty()) {
    co_return fail("empty name");
  }
  // Omitted options become empty lists, an empty topic and an open server.
  auto chosen = servers::choose_template(
      args.ru, args.server_template.value_or(std::vector<records::TemplateCategory>{}),
      args.roles.value_or(std::vector<records::TemplateRole>{}), args.topic.value_or(""),
      args.closed.value_or(false));
  // The environment is passed without being moved, because the delayed chore below takes its own
  // copy.
  auto space = co_await servers::create_server_space(*env, name, std::move(chosen));
  if (!space) {
    co_return fail(space.error().chain_text());
  }
  co_await deps->publisher.publish();
  // Without a service account the chore has nothing to do.
  if (deps->link_service_user) {
    // This coroutine outlives the handler, so it captures nothing and takes all it needs as
    // parameters. Parameters are copied into the coroutine's frame, while captures would vanish
    // with the closure when create_server returns.
    auto link_service = [](Deps held, servers::ServerEnv later) -> rt::Task<void> {
      co_await later.clock.sleep_for(kLinkServiceDelay);
      co_await servers::grant_link_bot_level(later, held->link_service_user);
    };
    auto executor = co_await boost::asio::this_coro::executor;
    // Spawned and not awaited, so the page gets the new server's id at once and does not wait out
    // the delay.
    rt::spawn(executor, link_service(deps, *env), "link-service-level");
  }
  co_return std::move(*space);
}

Answering<std::string> create_channel(Deps deps, cmd::CreateChannelArgs args) {
  auto env = co_await server_env(deps);
  if (!env) {
    co_return fail(env.error());
  }
  const std::string name(text::trim_white_space(args.name));
  if (name.empty()) {
    co_return fail("empty name");
  }
  auto space = plain_room_id(args.server_id);
  if (!space) {
    co_return fail(space.error());
  }
  // A channel is open and writable unless the page asked otherwise.
  servers::ChannelRequest request{.space_id = *space,
                                  .name = name,
                                  .voice = args.voice,
                                  .is_private = args.is_private.value_or(false),
                                  .read_only = args.read_only.value_or(false)};
  auto room = co_await servers::create_channel_room(*env, std::move(request));
  if (!room) {
    co_return fail(room.error().chain_text());
  }
  (void)co_await servers::wait_until_known(*env, *room, servers::kNewRoomChecks, servers::kNewRoomCheckStep);
  // The outcome of the wait above is not checked: the room exists by then, so its id is answered
  // even if the client has not seen it yet. Waiting before the publish gives the refreshed page a
  // chance to list the new channel.
  co_await deps->publisher.publish();
  co_return std::move(*room);
}

Done channel_access(Deps deps, cmd::ChannelAccessArgs args) {
  auto env = co_await server_env(deps);
  if (!env) {
    co_return fail(env.error());
  }
  auto channel = room_arg(args.channel_id);
  if (!channel) {
    co_return fail(channel.error());
  }
  auto space = plain_room_id(args.server_id);
  if (!space) {
    co_return fail(space.error());
  }
  // These settings are handed on as they came, without the defaults that create_channel fills in.
  servers::AccessChange change{.space_id = *space,
                               .channel_id = *channel,
                               .is_private = args.is_private,
                               .read_only = args.read_only,
                               .min_level = args.min_level};
  auto changed = co_await servers::set_channel_access(*env, std::move(change));
  if (!changed) {
    co_return fail(changed.error().chain_text());
  }
  // Reached only after the change succeeded, so a refused change causes neither a sync nor a
  // refresh.
  co_await sync_and_publish(deps, *env->client);
  co_return Result<void>();
}

Done channel_forum(Deps deps, cmd::ChannelForumArgs args) {
  // Capturing by reference works because the handler awaits with_room, which keeps its arguments
  // and this closure alive until the body is done.
  auto body = [&](servers::ServerEnv env, std::string channel) -> Done {
    auto set = co_await servers::set_channel_forum(env, std::move(channel), args.on);
    co_return co_await published(deps, std::move(set));
  };
  co_return co_await with_room(deps, args.channel_id, body);
}

Done space_update(Deps deps, cmd::SpaceUpdateArgs args) {
  auto body = [&](servers::ServerEnv env, std::string space) -> Done {
    auto updated = co_await servers::update_space_profile(env, std::move(space), args.name, args.topic);
    co_return co_await published(deps, std::move(updated));
  };
  co_return co_await with_room(deps, args.space_id, body);
}

Done space_perms(Deps deps, cmd::SpacePermsArgs args) {
  auto body = [&](servers::ServerEnv env, std::string space) -> Done {
    auto synced = co_await servers::sync_space_channels(env, std::move(space), args.invite, args.channels);
    co_return co_await published(deps, std::move(synced));
  };
  co_return co_await with_room(deps, args.space_id, body);
}

Done channel_rename(Deps deps, cmd::ChannelRenameArgs args) {
  auto body = [&](servers::ServerEnv env, std::string channel) -> Done {
    auto renamed = co_await servers::rename_channel(env, std::move(channel), args.name);
    co_return co_await published(deps, std::move(renamed));
  };
  co_return co_await with_room(deps, args.room_id, body);
}

// The order matters here: ids and permission are checked first, then the call is ended, then the
// channel is deleted, and the stored messages are dropped last.
Done channel_delete(Deps deps, cmd::ChannelDeleteArgs args) {
  auto channel = room_arg(args.room_id);
  if (!channel) {
    co_return fail(channel.error());
  }
  auto env = co_await server_env(deps);
  if (!env) {
    co_return fail(env.error());
  }
  auto space = room_arg(args.space_id);
  if (!space) {
    co_return fail(space.error());
  }
  // Checked before the call is ended, so a user who may not delete the channel is not thrown out
  // of a call in it.
  if (auto allowed = servers::check_may_delete_channel(*env->client, *channel); !allowed) {
    co_return fail(allowed.error().chain_text());
  }
  std::function<bool(const std::string&)> is_channel = [&](const std::string& room) {
    return room == *channel;
  };
  co_await end_voice_in(deps, is_channel);
  auto deleted = co_await servers::delete_channel(*env, *deps->deletions, *space, *channel);
  if (!deleted) {
    co_return fail(deleted.error().chain_text());
  }
  {
    // Messages are forgotten only once the deletion succeeded, so a failed attempt keeps them. The
    // inner scope releases the lock before publishing.
    auto state = co_await deps->brelk->lock();
    state->messages.erase(*channel);
  }
  co_await deps->publisher.publish();
  co_return Result<void>();
}

Done space_delete(Deps deps, cmd::SpaceDeleteArgs args) {
  auto body = [&](servers::ServerEnv env, std::string space) -> Done {
    // As with a single channel, the right to delete is checked before any call is ended.
    if (auto owner = servers::check_space_owner(*env.client, space); !owner) {
      co_return fail(owner.error().chain_text());
    }
    auto children = co_await rooms::fetch_space_children(*env.client, space);
    // If the children cannot be fetched, the list is empty, so no call matches and the deletion
    // still goes ahead.
    const auto channels = children.value_or(std::vector<std::string>{});
    std::function<bool(const std::string&)> in_server = [&](const std::string& room) {
      return std::ranges::find(channels, room) != channels.end();
    };
    co_await end_voice_in(deps, in_server);
    auto deleted = co_await servers::delete_space(env, *deps->deletions, std::move(space));
    co_return co_await published(deps, std::move(deleted));
  };
  co_return co_await with_room(deps, args.space_id, body);
}

Done channel_order(Deps deps, cmd::ChannelOrderArgs args) {
  // All ids are converted before the server is contacted, so one bad id refuses the whole order
  // and nothing is half applied.
  std::vector<std::string> wanted;
  for (const auto& id : args.ids) {
    auto room = room_arg(id);
    if (!room) {
      co_return fail(room.error());
    }
    wanted.push_back(std::move(*room));
  }
  auto body = [&](servers::ServerEnv env, std::string space) -> Done {
    // The list is moved out of the handler's frame, so this body can run only once.
    auto ordered = co_await servers::set_channel_order(env, std::move(space), std::move(wanted));
    co_return co_await published(deps, std::move(ordered));
  };
  co_return co_await with_room(deps, args.space_id, body);
}

Done space_categories(Deps deps, cmd::SpaceCategoriesArgs args) {
  auto env = co_await server_env(deps);
  if (!env) {
    co_return fail(env.error());
  }
  std::vector<rooms::CategoryRecord> categories;
  // The texts are moved out of the arguments, which are not read again for the categories.
  for (auto& category : args.list.items) {
    categories.push_back({std::move(category.id), std::move(category.name)});
  }
  auto space = plain_room_id(args.space_id);
  if (!space) {
    co_return fail(space.error());
  }
  auto set = co_await servers::set_space_categories(*env, *space, std::move(categories), std::move(args.of));
  if (!set) {
    co_return fail(set.error().chain_text());
  }
  co_await sync_and_publish(deps, *env->client);
  co_return Result<void>();
}

// Answers with the user that the core call returned and not with the text the page sent. No
// publish follows.
Answering<std::string> invite(Deps deps, cmd::InviteArgs args) {
  auto env = co_await server_env(deps);
  if (!env) {
    co_return fail(env.error());
  }
  auto space = plain_room_id(args.server_id);
  if (!space) {
    co_return fail(space.error());
  }
  auto user = co_await servers::invite_to_server(*env, *space, args.who);
  if (!user) {
    co_return fail(user.error().chain_text());
  }
  co_return std::move(*user);
}

Done leave(Deps deps, cmd::LeaveArgs args) {
  auto body = [&](servers::ServerEnv env, std::string room) -> Done {
    // The call goes first: a call left running in a room the user left keeps the microphone open there.
    std::vector<std::string> inside{room};
    if (auto state = servers::local_state(*env.client)) {
      std::ranges::copy(rooms::space_child_ids(*state, room), std::back_inserter(inside));
    }
    std::function<bool(const std::string&)> in_room = [&](const std::string& voice_room) {
      return std::ranges::find(inside, voice_room) != inside.end();
    };
    co_await end_voice_in(deps, in_room);
    // The id can be moved here because the list above holds its own copy.
    auto left = co_await servers::leave_room(env, std::move(room));
    if (!left) {
      co_return fail(left.error().chain_text());
    }
    co_await sync_and_publish(deps, *env.client);
    co_return Result<void>();
  };
  co_return co_await with_room(deps, args.room_id, body);
}

Done space_avatar(Deps deps, cmd::SpaceAvatarArgs args) {
  auto room = room_arg(cmd::read_header(args.raw, "x-space"));
  if (!room) {
    co_return fail(room.error());
  }
  const std::string mime = servers::avatar_mime(cmd::read_header(args.raw, "x-mime"));
  // The limit is inclusive: an image of exactly kLargestAvatar bytes is accepted. The size is
  // checked before the body is copied and before an environment is requested.
  if (args.raw.body.size() > servers::kLargestAvatar) {
    co_return fail("image too large");
  }
  // An empty body leaves this unset, so the core call can tell "no image" from image data.
  std::optional<std::string> bytes;
  if (!args.raw.body.empty()) {
    bytes.emplace(args.raw.body.begin(), args.raw.body.end());
  }
  auto env = co_await server_env(deps);
  if (!env) {
    co_return fail(env.error());
  }
  auto set = co_await servers::set_room_avatar(*env, std::move(*room), mime, std::move(bytes));
  co_return co_await published(deps, std::move(set));
}

Answering<std::vector<servers::SpaceBan>> space_bans(Deps deps, cmd::SpaceBansArgs args) {
  // A plain read that needs only the client from the environment, so there is nothing to publish.
  auto body = [](servers::ServerEnv env, std::string space) -> Answering<std::vector<servers::SpaceBan>> {
    auto bans = co_await servers::space_bans(*env.client, std::move(space));
    if (!bans) {
      co_return fail(bans.error().chain_text());
    }
    co_return std::move(*bans);
  };
  co_return co_await with_room(deps, args.space_id, body);
}

Answering<Answer> sound_bytes(Deps deps, cmd::SoundBytesArgs args) {
  auto env = co_await server_env(deps);
  if (!env) {
    co_return fail(env.error());
  }
  auto bytes = co_await servers::sound_bytes(*env->client, std::move(args.mxc));
  if (!bytes) {
    co_return fail(bytes.error().chain_text());
  }
  // The sound goes back as raw bytes and not as JSON, which is why this handler's answer type is
  // Answer itself.
  co_return Answer::bytes(cmd::Bytes(bytes->begin(), bytes->end()));
}

}  // namespace

Result<void> bind_server_commands(cmd::CommandTable& table, ServerCommandDeps deps) {
  auto shared = std::make_shared<const ServerCommandDeps>(std::move(deps));
  // The list is built in full before all_bound looks at it, so each bind_one runs even when an
  // earlier one failed.
  return cmd::all_bound({
      bind_one(table, shared, create_server),
      bind_one(table, shared, create_channel),
      bind_one(table, shared, channel_access),
      bind_one(table, shared, channel_forum),
      bind_one(table, shared, space_update),
      bind_one(table, shared, space_perms),
      bind_one(table, shared, channel_rename),
      bind_one(table, shared, channel_delete),
      bind_one(table, shared, space_delete),
      bind_one(table, shared, channel_order),
      bind_one(table, shared, space_categories),
      bind_one(table, shared, invite),
      bind_one(table, shared, leave),
      bind_one(table, shared, space_avatar),
      bind_one(table, shared, space_bans),
      bind_one(table, shared, sound_bytes),
  });
}

}  // namespace brelk::app
