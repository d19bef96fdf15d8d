#include "app/msgs/bind_message_commands.h"

#include <boost/asio/this_coro.hpp>

#include "app/commands/args/message_args.h"
#include "app/commands/args/notify_args.h"
#include "core/chat/history.h"
#include "core/chat/message_changes.h"
#include "core/chat/message_commands.h"
#include "core/chat/reactions.h"
#include "core/chat/read_marks.h"
#include "core/chat/unread_marks.h"

namespace brelk::app {

using commands::Answer;
using commands::CallContext;
using commands::DeleteArgs;
using commands::DiscardArgs;
using commands::EditArgs;
using commands::HistoryArgs;
using commands::HistoryMoreArgs;
using commands::MarkReadArgs;
using commands::MarkUnreadArgs;
using commands::ReactArgs;
using commands::ReadArgs;
using commands::RetrySendArgs;
using commands::SendArgs;
using commands::TakeOpenRoomArgs;

namespace {

using Deps = std::shared_ptr<const MessageCommandDeps>;

// The environment of one command: the state and the runtime it runs on.
rt::Task<chat::EnvPtr> command_env(const Deps& deps) {
  co_return std::make_shared<chat::Env>(deps->brelk, co_await boost::asio::this_coro::executor, deps->clock,
                                        deps->host, deps->rooms, deps->neighbours);
}

// Binds a command whose body runs in the command's environment.
template <commands::CommandRecord R>
Result<void> bind_one(commands::CommandTable& table, const Deps& deps,
                      rt::Task<Result<Answer>> (*run)(chat::EnvPtr, R)) {
  return table.bind<R>([deps, run](CallContext, R args) -> rt::Task<Result<Answer>> {
    auto env = co_await command_env(deps);
    co_return co_await run(std::move(env), std::move(args));
  });
}

Result<Answer> done(Result<void> result) {
  if (!result) {
    return fail(result.error());
  }
  return Answer::null();
}

rt::Task<Result<Answer>> send(chat::EnvPtr env, SendArgs args) {
  // A named request: g++ 12 destroys a braced temporary twice when it is passed into a co_await.
  state::SendRequest request{std::move(args.room_id), std::move(args.text), std::move(args.reply_to),
                             std::move(args.mentions), std::move(args.thread)};
  auto id = co_await chat::send_message(env, std::move(request));
  if (!id) {
    co_return fail(id.error());
  }
  co_return Answer::json(*id);
}

rt::Task<Result<Answer>> retry_send(chat::EnvPtr env, RetrySendArgs args) {
  co_return done(co_await chat::retry_send(env, std::move(args.id)));
}

rt::Task<Result<Answer>> discard(chat::EnvPtr env, DiscardArgs args) {
  co_await chat::discard(env, std::move(args.id));
  co_return Answer::null();
}

rt::Task<Result<Answer>> edit(chat::EnvPtr env, EditArgs args) {
  co_return done(co_await chat::brelk_edit(env, std::move(args.room_id), std::move(args.event_id),
                                           std::move(args.text)));
}

rt::Task<Result<Answer>> remove(chat::EnvPtr env, DeleteArgs args) {
  co_return done(co_await chat::brelk_delete(env, std::move(args.room_id), std::move(args.event_id)));
}

rt::Task<Result<Answer>> read(chat::EnvPtr env, ReadArgs args) {
  co_await chat::mark_room_read(env, std::move(args.room_id), std::move(args.event_id), args.is_public);
  co_return Answer::null();
}

rt::Task<Result<Answer>> mark_read(chat::EnvPtr env, MarkReadArgs args) {
  co_await chat::mark_read(env, std::move(args.room_id));
  co_return Answer::null();
}

rt::Task<Result<Answer>> mark_unread(chat::EnvPtr env, MarkUnreadArgs args) {
  co_return done(co_await chat::mark_unread(env, std::move(args.room_id), std::move(args.event_id)));
}

rt::Task<Result<Answer>> react(chat::EnvPtr env, ReactArgs args) {
  co_return done(co_await chat::toggle_reaction(env, std::move(args.room_id), std::move(args.target),
                                                std::move(args.key)));
}

rt::Task<Result<Answer>> history(chat::EnvPtr env, HistoryArgs args) {
  auto loaded = co_await chat::fetch_history(env, std::move(args.room_id), false);
  if (!loaded) {
    co_return fail(loaded.error());
  }
  co_return Answer::null();
}

rt::Task<Result<Answer>> history_more(chat::EnvPtr env, HistoryMoreArgs args) {
  auto loaded = co_await chat::fetch_history(env, std::move(args.room_id), true);
  if (!loaded) {
    co_return fail(loaded.error());
  }
  co_return Answer::json(*loaded);
}

rt::Task<Result<Answer>> take_open_room(chat::EnvPtr env, TakeOpenRoomArgs) {
  auto room = co_await chat::take_pending_open_room(env);
  co_return Answer::json(room ? nlohmann::json(*room) : nlohmann::json());
}

}  // namespace

Result<void> bind_message_commands(commands::CommandTable& table, MessageCommandDeps deps) {
  auto shared = std::make_shared<const MessageCommandDeps>(std::move(deps));
  return commands::all_bound({
      bind_one(table, shared, send),
      bind_one(table, shared, retry_send),
      bind_one(table, shared, discard),
      bind_one(table, shared, edit),
      bind_one(table, shared, remove),
      bind_one(table, shared, read),
      bind_one(table, shared, mark_read),
      bind_one(table, shared, mark_unread),
      bind_one(table, shared, react),
      bind_one(table, shared, history),
      bind_one(table, shared, history_more),
      bind_one(table, shared, take_open_room),
  });
}

}  // namespace brelk::app
