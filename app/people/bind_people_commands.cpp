/*
 * Binds the commands for friends, direct messages, groups and calls to coroutines that share one
 * set of dependencies. Most take the same path: `after_change` collects the signed-in environment,
 * runs a step with it, publishes on success and returns the step's answer, while a failure returns
 * early and publishes nothing. The state lock is held only to copy or edit a little, not while an
 * operation runs. `dm`, `user_lookup` and `group_leave` write the sequence out themselves because
 * each departs from it.
 */
#include "app/people/bind_people_commands.h"

#include "app/commands/args/people_args.h"
#include "base/error/coded.h"
#include "core/friends/call_state.h"
#include "core/friends/conversations.h"
#include "core/friends/friend_requests.h"
#include "core/friends/groups.h"
#include "core/rooms/people.h"
#include "core/session/quick_sync.h"

namespace brelk::app {

namespace cmd = commands;
using nlohmann::json;

namespace {

using Deps = std::shared_ptr<const PeopleCommandDeps>;
template <class T>
using Reply = rt::Task<Result<T>>;

// Built while the state is locked and used after the lock is gone. The profiles are converted into
// JSON of their own, so a step can read them without locking again.
struct SignedIn {
  friends::FriendsEnv env;
  std::map<std::string, json> profiles;
};

// The signed-in client with its local store and the cached profiles; "not logged in" without one.
rt::Task<Result<SignedIn>> people_env(const Deps& deps) {
  // The guard is a local of this coroutine, so the lock is free again by the time the caller has
  // its result and may take it anew.
  auto state = co_await deps->brelk->lock();
  if (!state->client || !state->account) {
    co_return fail("not logged in");
  }
  std::map<std::string, json> profiles;
  for (const auto& [user, profile] : state->profiles.entries()) {
    profiles[user] = state::user_profile_json(profile);
  }
  co_return SignedIn{friends::FriendsEnv{state->client, state->account, deps->clock, deps->direct},
                     std::move(profiles)};
}

// Reduces the page's room argument to the bare id. The tests also pass an id with `voice:` in
// front, so `voice:!r:x` has to come out as `!r:x`.
Result<std::string> room_of(std::string_view text) {
  auto room = rooms::parse_room_arg(text);
  if (!room) {
    return fail(std::move(room.error()));
  }
  return std::string(room->str());
}

// The failure as the page reads it: the message and its causes.
template <class T>
Result<T> failed(const Error& error) {
  return fail(error.chain_text());
}

// Runs `step` with the signed-in environment; on success the page gets the new state, then the step's
// answer.
template <class T, class Step>
Reply<T> after_change(const Deps& deps, const Step& step) {
  // `deps` and `step` are references held across suspensions. That works because each caller
  // awaits this call directly, which keeps its own frame alive until the end.
  auto in = co_await people_env(deps);
  if (!in) {
    co_return failed<T>(in.error());
  }
  Result<T> done = co_await step(*in);
  if (!done) {
    co_return failed<T>(done.error());
  }
  co_await deps->publisher.publish();
  co_return done;
}

Reply<cmd::FriendAdded> friend_add(Deps deps, cmd::FriendAddArgs args) {
  // The step may capture by reference and move out of `args`: the arguments live in this
  // coroutine's frame, and `after_change` runs the step at most once.
  auto step = [&](const SignedIn& in) -> Reply<cmd::FriendAdded> {
    auto added = co_await friends::add_friend(in.env, std::move(args.who));
    if (!added) {
      co_return fail(std::move(added.error()));
    }
    co_return cmd::FriendAdded{.user_id = std::move(added->user_id), .room_id = std::move(added->room_id)};
  };
  co_return co_await after_change<cmd::FriendAdded>(deps, step);
}

// A change of one room named by the page.
template <class Operation>
Reply<void> on_room(const Deps& deps, const std::string& room_arg, Operation operation) {
  // The room is parsed inside the step, after the sign-in check, so a signed-out caller reads "not
  // logged in" even when the room id is malformed too.
  auto step = [&](const SignedIn& in) -> Reply<void> {
    auto room = room_of(room_arg);
    if (!room) {
      co_return fail(std::move(room.error()));
    }
    co_return co_await operation(in.env, std::move(*room));
  };
  co_return co_await after_change<void>(deps, step);
}

Reply<void> friend_accept(Deps deps, cmd::FriendAcceptArgs args) {
  co_return co_await on_room(deps, args.room_id, friends::accept_friend);
}

Reply<void> friend_decline(Deps deps, cmd::FriendDeclineArgs args) {
  co_return co_await on_room(deps, args.room_id, friends::decline_friend);
}

Reply<void> friend_cancel(Deps deps, cmd::FriendCancelArgs args) {
  co_return co_await on_room(deps, args.room_id, friends::cancel_friend);
}

Reply<void> friend_remove(Deps deps, cmd::FriendRemoveArgs args) {
  auto step = [&](const SignedIn& in) -> Reply<void> {
    co_return co_await friends::remove_friend(in.env, std::move(args.user_id));
  };
  co_return co_await after_change<void>(deps, step);
}

Reply<std::string> dm_open(Deps deps, cmd::DmOpenArgs args) {
  auto step = [&](const SignedIn& in) -> Reply<std::string> {
    co_return co_await friends::open_dm(in.env, std::move(args.user_id));
  };
  co_return co_await after_change<std::string>(deps, step);
}

Reply<std::string> dm(Deps deps, cmd::DmArgs args) {
  auto in = co_await people_env(deps);
  if (!in) {
    co_return failed<std::string>(in.error());
  }
  // A failure here is worded by `ui_error_text` and not given as the plain chain of causes, which
  // is one reason this command does not use `after_change`.
  auto room = co_await friends::direct_message(in->env, std::move(args.who));
  if (!room) {
    co_return fail(ui_error_text(room.error()));
  }
  (void)co_await session::quick_sync(*in->env.client);
  // The result of the sync is dropped: the room is already known, so a failed sync does not turn
  // the answer into an error.
  co_await deps->publisher.publish();
  co_return room;
}

Reply<std::string> saved_room(Deps deps, cmd::SavedRoomArgs) {
  auto step = [](const SignedIn& in) -> Reply<std::string> {
    co_return co_await friends::notes_room(in.env);
  };
  co_return co_await after_change<std::string>(deps, step);
}

// A look-up is not treated as a change of state, so nothing is published.
Reply<cmd::UserLookup> user_lookup(Deps deps, cmd::UserLookupArgs args) {
  auto in = co_await people_env(deps);
  if (!in) {
    co_return failed<cmd::UserLookup>(in.error());
  }
  auto user = co_await friends::look_up_user(in->env, std::move(args.who));
  if (!user) {
    co_return failed<cmd::UserLookup>(user.error());
  }
  co_return cmd::UserLookup{.id = std::move(user->id), .name = std::move(user->name)};
}

Reply<std::string> group_create(Deps deps, cmd::GroupCreateArgs args) {
  auto step = [&](const SignedIn& in) -> Reply<std::string> {
    co_return co_await friends::create_group(in.env, std::move(args.users), std::move(args.name));
  };
  co_return co_await after_change<std::string>(deps, step);
}

Reply<std::string> group_add(Deps deps, cmd::GroupAddArgs args) {
  auto step = [&](const SignedIn& in) -> Reply<std::string> {
    auto room = room_of(args.room_id);
    if (!room) {
      co_return fail(std::move(room.error()));
    }
    co_return co_await friends::add_to_group(in.env, std::move(*room), std::move(args.who));
  };
  co_return co_await after_change<std::string>(deps, step);
}

Reply<void> group_rename(Deps deps, cmd::GroupRenameArgs args) {
  // `rename` refers to the name inside `args`, which outlives the awaited `on_room`. It is a plain
  // function that hands on the task of `rename_group`, not a coroutine itself.
  auto rename = [&name = args.name](const friends::FriendsEnv& env, std::string room) {
    return friends::rename_group(env, std::move(room), name);
  };
  co_return co_await on_room(deps, args.room_id, rename);
}

// Leaving a group whose call the user is in leaves that call first, as the voice leave would.
Reply<void> group_leave(Deps deps, cmd::GroupLeaveArgs args) {
  // Parsed before the sign-in check, unlike in the other room commands, because the comparison
  // with the current call needs the id first.
  auto room = room_of(args.room_id);
  if (!room) {
    co_return failed<void>(room.error());
  }
  bool in_its_call = false;
  {
    // The lock must end with this block, since leaving the call may take it again, as the exit
    // used in the tests does.
    auto state = co_await deps->brelk->lock();
    // Without a current call `voice_room` is empty and equals no room, so the flag stays false.
    in_its_call = state->voice_room == *room;
  }
  if (in_its_call) {
    (void)co_await deps->call_exit.leave_current_call();
  }
  auto in = co_await people_env(deps);
  if (!in) {
    co_return failed<void>(in.error());
  }
  // The id is passed without a move because it is needed once more to drop the messages. The
  // outcome of leaving the call plays no part here: the group is left either way.
  if (auto left = co_await friends::leave_group(in->env, *room); !left) {
    co_return failed<void>(left.error());
  }
  {
    // The cached messages go only after the group has really been left, and before publishing, so
    // the published state no longer holds them. Erasing a room without messages does nothing.
    auto state = co_await deps->brelk->lock();
    state->messages.erase(*room);
  }
  co_await deps->publisher.publish();
  co_return Result<void>();
}

Reply<void> call(Deps deps, cmd::CallArgs args) {
  auto step = [&](const SignedIn& in) -> Reply<void> {
    auto room = room_of(args.room_id);
    if (!room) {
      co_return fail(std::move(room.error()));
    }
    co_return co_await friends::send_call_action(in.env, deps->people, in.profiles, std::move(*room),
                                                 std::move(args.action), args.video);
  };
  co_return co_await after_change<void>(deps, step);
}

// Both template arguments are deduced from the handler's signature: `friend_add` gives
// `FriendAddArgs` and `FriendAdded`. The lambda is no coroutine; it passes a copy of the shared
// pointer by value, so the handler's own frame keeps the dependencies alive.
template <cmd::CommandRecord R, class T>
Result<void> bind_one(cmd::CommandTable& table, const Deps& deps, Reply<T> (*run)(Deps, R)) {
  return table.bind<R>(
      [deps, run](cmd::CallContext, R args) -> Reply<T> { return run(deps, std::move(args)); });
}

}  // namespace

Result<void> bind_people_commands(cmd::CommandTable& table, PeopleCommandDeps deps) {
  // Each bound command holds a share of this one object. The publisher, clock and other members
  // that are references are not owned by it and must outlive the commands.
  const auto shared = std::make_shared<const PeopleCommandDeps>(std::move(deps));
  const std::function<Result<void>()> binds[] = {
      [&] { return bind_one(table, shared, friend_add); },
      [&] { return bind_one(table, shared, friend_accept); },
      [&] { return bind_one(table, shared, friend_decline); },
      [&] { return bind_one(table, shared, friend_cancel); },
      [&] { return bind_one(table, shared, friend_remove); },
      [&] { return bind_one(table, shared, dm_open); },
      [&] { return bind_one(table, shared, dm); },
      [&] { return bind_one(table, shared, saved_room); },
      [&] { return bind_one(table, shared, user_lookup); },
      [&] { return bind_one(table, shared, group_create); },
      [&] { return bind_one(table, shared, group_add); },
      [&] { return bind_one(table, shared, group_rename); },
      [&] { return bind_one(table, shared, group_leave); },
      [&] { return bind_one(table, shared, call); },
  };
  for (const auto& bind : binds) {
    // The first refusal ends the loop and is returned. Commands bound before it are not unbound
    // here.
    if (auto bound = bind(); !bound) {
      return bound;
    }
  }
  return {};
}

}  // namespace brelk::app
