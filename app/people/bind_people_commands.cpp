#include "app/people/bind_people_commands.h"

#include "app/commands/args/people_args.h"
#include "base/error/coded.h"
#include "base/text/json_read.h"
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
using Reply = rt::Task<Result<cmd::Answer>>;

struct SignedIn {
  friends::FriendsEnv env;
  std::map<std::string, json> profiles;
};

// The signed-in client with its local store and the cached profiles; "not logged in" without one.
rt::Task<Result<SignedIn>> people_env(const Deps& deps) {
  auto state = co_await deps->brelk->lock();
  if (!state->client || !state->account) {
    co_return fail("not logged in");
  }
  std::map<std::string, json> profiles;
  for (const auto& [user, profile] : state->profiles) {
    profiles[user] = state::user_profile_json(profile);
  }
  co_return SignedIn{friends::FriendsEnv{state->client, state->account, deps->clock, deps->direct},
                     std::move(profiles)};
}

// Page arguments of this area are open keys: a value that is not a text reads as the empty text, which
// every step then refuses in its own words.
std::string text_of(const json& value) {
  return json_read::as_string(value).value_or("");
}

Result<std::string> room_of(const json& value) {
  auto room = rooms::parse_room_arg(text_of(value));
  if (!room) {
    return fail(std::move(room.error()));
  }
  return std::string(room->str());
}

Result<cmd::Answer> failed(const Error& error) {
  return fail(error.chain_text());
}

// Runs `step` with the signed-in environment; on success the page gets the new state, then `answer`.
template <class Step>
Reply after_change(const Deps& deps, const Step& step) {
  auto in = co_await people_env(deps);
  if (!in) {
    co_return failed(in.error());
  }
  auto done = co_await step(*in);
  if (!done) {
    co_return failed(done.error());
  }
  co_await deps->publisher.publish();
  co_return std::move(*done);
}

Reply friend_add(Deps deps, cmd::FriendAddArgs args) {
  auto step = [&](const SignedIn& in) -> rt::Task<Result<cmd::Answer>> {
    auto added = co_await friends::add_friend(in.env, text_of(args.who));
    if (!added) {
      co_return fail(std::move(added.error()));
    }
    co_return cmd::Answer::json({{"userId", added->user_id}, {"roomId", added->room_id}});
  };
  co_return co_await after_change(deps, step);
}

// A change of one room named by the page, answered with null.
template <class Operation>
Reply on_room(const Deps& deps, const json& room_arg, Operation operation) {
  auto step = [&](const SignedIn& in) -> rt::Task<Result<cmd::Answer>> {
    auto room = room_of(room_arg);
    if (!room) {
      co_return fail(std::move(room.error()));
    }
    auto done = co_await operation(in.env, std::move(*room));
    if (!done) {
      co_return fail(std::move(done.error()));
    }
    co_return cmd::Answer::null();
  };
  co_return co_await after_change(deps, step);
}

Reply friend_accept(Deps deps, cmd::FriendAcceptArgs args) {
  co_return co_await on_room(deps, args.room_id, friends::accept_friend);
}

Reply friend_decline(Deps deps, cmd::FriendDeclineArgs args) {
  co_return co_await on_room(deps, args.room_id, friends::decline_friend);
}

Reply friend_cancel(Deps deps, cmd::FriendCancelArgs args) {
  co_return co_await on_room(deps, args.room_id, friends::cancel_friend);
}

Reply friend_remove(Deps deps, cmd::FriendRemoveArgs args) {
  auto step = [&](const SignedIn& in) -> rt::Task<Result<cmd::Answer>> {
    auto removed = co_await friends::remove_friend(in.env, text_of(args.user_id));
    if (!removed) {
      co_return fail(std::move(removed.error()));
    }
    co_return cmd::Answer::null();
  };
  co_return co_await after_change(deps, step);
}

Reply room_answer(Result<std::string> room) {
  if (!room) {
    co_return failed(room.error());
  }
  co_return cmd::Answer::json(json(std::move(*room)));
}

Reply dm_open(Deps deps, cmd::DmOpenArgs args) {
  auto step = [&](const SignedIn& in) -> rt::Task<Result<cmd::Answer>> {
    co_return co_await room_answer(co_await friends::open_dm(in.env, text_of(args.user_id)));
  };
  co_return co_await after_change(deps, step);
}

Reply dm(Deps deps, cmd::DmArgs args) {
  auto in = co_await people_env(deps);
  if (!in) {
    co_return failed(in.error());
  }
  auto room = co_await friends::direct_message(in->env, text_of(args.who));
  if (!room) {
    co_return fail(ui_error_text(room.error()));
  }
  (void)co_await session::quick_sync(*in->env.client);
  co_await deps->publisher.publish();
  co_return cmd::Answer::json(json(std::move(*room)));
}

Reply saved_room(Deps deps, cmd::SavedRoomArgs) {
  auto step = [](const SignedIn& in) -> rt::Task<Result<cmd::Answer>> {
    co_return co_await room_answer(co_await friends::notes_room(in.env));
  };
  co_return co_await after_change(deps, step);
}

Reply user_lookup(Deps deps, cmd::UserLookupArgs args) {
  auto in = co_await people_env(deps);
  if (!in) {
    co_return failed(in.error());
  }
  auto user = co_await friends::look_up_user(in->env, text_of(args.who));
  if (!user) {
    co_return failed(user.error());
  }
  co_return cmd::Answer::json({{"id", user->id}, {"name", user->name}});
}

Reply group_create(Deps deps, cmd::GroupCreateArgs args) {
  auto step = [&](const SignedIn& in) -> rt::Task<Result<cmd::Answer>> {
    std::vector<std::string> users;
    if (args.users.is_array()) {
      for (const json& entry : args.users) {
        users.push_back(text_of(entry));
      }
    }
    std::optional<std::string> name;
    if (args.name) {
      name = json_read::as_string(*args.name);
    }
    co_return co_await room_answer(co_await friends::create_group(in.env, std::move(users), std::move(name)));
  };
  co_return co_await after_change(deps, step);
}

Reply group_add(Deps deps, cmd::GroupAddArgs args) {
  auto step = [&](const SignedIn& in) -> rt::Task<Result<cmd::Answer>> {
    auto room = room_of(args.room_id);
    if (!room) {
      co_return fail(std::move(room.error()));
    }
    co_return co_await room_answer(
        co_await friends::add_to_group(in.env, std::move(*room), text_of(args.who)));
  };
  co_return co_await after_change(deps, step);
}

Reply group_rename(Deps deps, cmd::GroupRenameArgs args) {
  const std::string name = text_of(args.name);
  auto rename = [&name](const friends::FriendsEnv& env, std::string room) {
    return friends::rename_group(env, std::move(room), name);
  };
  co_return co_await on_room(deps, args.room_id, rename);
}

// Leaving a group whose call the user is in leaves that call first, as the voice leave would.
Reply group_leave(Deps deps, cmd::GroupLeaveArgs args) {
  auto room = room_of(args.room_id);
  if (!room) {
    co_return failed(room.error());
  }
  bool in_its_call = false;
  {
    auto state = co_await deps->brelk->lock();
    in_its_call = state->voice_room == *room;
  }
  if (in_its_call) {
    (void)co_await deps->call_exit.leave_current_call();
  }
  auto in = co_await people_env(deps);
  if (!in) {
    co_return failed(in.error());
  }
  if (auto left = co_await friends::leave_group(in->env, *room); !left) {
    co_return failed(left.error());
  }
  {
    auto state = co_await deps->brelk->lock();
    state->messages.erase(*room);
  }
  co_await deps->publisher.publish();
  co_return cmd::Answer::null();
}

Reply call(Deps deps, cmd::CallArgs args) {
  auto step = [&](const SignedIn& in) -> rt::Task<Result<cmd::Answer>> {
    auto room = room_of(args.room_id);
    if (!room) {
      co_return fail(std::move(room.error()));
    }
    const bool video = json_read::as_bool(args.video).value_or(false);
    auto sent = co_await friends::send_call_action(in.env, deps->people, in.profiles, std::move(*room),
                                                   text_of(args.action), video);
    if (!sent) {
      co_return fail(std::move(sent.error()));
    }
    co_return cmd::Answer::null();
  };
  co_return co_await after_change(deps, step);
}

template <cmd::CommandRecord R>
Result<void> bind_one(cmd::CommandTable& table, const Deps& deps, Reply (*run)(Deps, R)) {
  return table.bind<R>([deps, run](cmd::CallContext, R args) -> Reply { return run(deps, std::move(args)); });
}

}  // namespace

Result<void> bind_people_commands(cmd::CommandTable& table, PeopleCommandDeps deps) {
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
    if (auto bound = bind(); !bound) {
      return bound;
    }
  }
  return {};
}

}  // namespace brelk::app
