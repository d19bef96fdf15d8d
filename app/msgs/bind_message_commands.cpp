#include "app/msgs/bind_message_commands.h"

#include <boost/asio/this_coro.hpp>

#include "app/commands/args/message_args.h"
#include "app/commands/args/notify_args.h"
#include "core/chat/forward.h"
#include "core/chat/history.h"
#include "core/chat/message_changes.h"
#include "core/chat/message_commands.h"
#include "core/chat/pins.h"
#include "core/chat/polls.h"
#include "core/chat/reactions.h"
#include "core/chat/read_marks.h"
#include "core/chat/room_activity.h"
#include "core/chat/room_marks.h"
#include "core/chat/room_perms.h"
#include "core/chat/unread_marks.h"

namespace brelk::app {

using commands::Answer;
using commands::CallContext;
using commands::ClearHistoryArgs;
using commands::DeleteArgs;
using commands::DiscardArgs;
using commands::DownloadArgs;
using commands::EditArgs;
using commands::ForwardArgs;
using commands::HistoryArgs;
using commands::HistoryMoreArgs;
using commands::MarkReadArgs;
using commands::MarkUnreadArgs;
using commands::PinArgs;
using commands::PinsArgs;
using commands::ReactArgs;
using commands::ReadArgs;
using commands::ReadByArgs;
using commands::ReportArgs;
using commands::RetrySendArgs;
using commands::RoomPermsArgs;
using commands::SendArgs;
using commands::SendPollArgs;
using commands::SetArchivedArgs;
using commands::SetFavouriteArgs;
using commands::TakeOpenRoomArgs;
using commands::TypingArgs;
using commands::ViewArgs;

namespace {

using Deps = std::shared_ptr<const MessageCommandDeps>;
// A handler's answer: its command's declared answer, or the error text that rejects the call.
template <class A>
using Answering = rt::Task<Result<A>>;
using Done = Answering<void>;

// The environment of one command: the state and the runtime it runs on.
rt::Task<chat::EnvPtr> command_env(const Deps& deps) {
  co_return std::make_shared<chat::Env>(deps->brelk, co_await boost::asio::this_coro::executor, deps->clock,
                                        deps->host, deps->rooms, deps->neighbours);
}

// Binds a command whose body runs in the command's environment.
template <commands::CommandRecord R, class A>
Result<void> bind_one(commands::CommandTable& table, const Deps& deps, Answering<A> (*run)(chat::EnvPtr, R)) {
  return table.bind<R>([deps, run](CallContext, R args) -> Answering<A> {
    auto env = co_await command_env(deps);
    co_return co_await run(std::move(env), std::move(args));
  });
}

Answering<std::string> send(chat::EnvPtr env, SendArgs args) {
  // A named request: g++ 12 destroys a braced temporary twice when it is passed into a co_await.
  state::SendRequest request{std::move(args.room_id), std::move(args.text), std::move(args.reply_to),
                             std::move(args.mentions), std::move(args.thread)};
  co_return co_await chat::send_message(env, std::move(request));
}

Done retry_send(chat::EnvPtr env, RetrySendArgs args) {
  co_return co_await chat::retry_send(env, std::move(args.id));
}

Done discard(chat::EnvPtr env, DiscardArgs args) {
  co_await chat::discard(env, std::move(args.id));
  co_return Result<void>();
}

Done edit(chat::EnvPtr env, EditArgs args) {
  co_return co_await chat::brelk_edit(env, std::move(args.room_id), std::move(args.event_id),
                                      std::move(args.text));
}

Done remove(chat::EnvPtr env, DeleteArgs args) {
  co_return co_await chat::brelk_delete(env, std::move(args.room_id), std::move(args.event_id));
}

Done read(chat::EnvPtr env, ReadArgs args) {
  co_await chat::mark_room_read(env, std::move(args.room_id), std::move(args.event_id), args.is_public);
  co_return Result<void>();
}

Done mark_read(chat::EnvPtr env, MarkReadArgs args) {
  co_await chat::mark_read(env, std::move(args.room_id));
  co_return Result<void>();
}

Done mark_unread(chat::EnvPtr env, MarkUnreadArgs args) {
  co_return co_await chat::mark_unread(env, std::move(args.room_id), std::move(args.event_id));
}

Done react(chat::EnvPtr env, ReactArgs args) {
  co_return co_await chat::toggle_reaction(env, std::move(args.room_id), std::move(args.target),
                                           std::move(args.key));
}

Done history(chat::EnvPtr env, HistoryArgs args) {
  auto loaded = co_await chat::fetch_history(env, std::move(args.room_id), false);
  if (!loaded) {
    co_return fail(loaded.error());
  }
  co_return Result<void>();
}

Answering<commands::HistoryMore> history_more(chat::EnvPtr env, HistoryMoreArgs args) {
  auto progress = co_await chat::fetch_history(env, std::move(args.room_id), true);
  if (!progress) {
    co_return fail(progress.error());
  }
  co_return commands::HistoryMore{.loaded = progress->loaded, .more = progress->more};
}

rt::Task<Result<Answer>> take_open_room(chat::EnvPtr env, TakeOpenRoomArgs) {
  auto room = co_await chat::take_pending_open_room(env);
  co_return Answer::json(room ? nlohmann::json(*room) : nlohmann::json());
}

Done pin(chat::EnvPtr env, PinArgs args) {
  co_return co_await chat::pin_message(env, std::move(args.room_id), std::move(args.event_id), args.on);
}

// The snapshot's message objects, as it writes them.
Answering<Answer> pins(chat::EnvPtr env, PinsArgs args) {
  auto listed = co_await chat::list_pins(env, std::move(args.room_id));
  if (!listed) {
    co_return fail(listed.error());
  }
  co_return Answer::json(std::move(*listed));
}

Done send_poll(chat::EnvPtr env, SendPollArgs args) {
  co_return co_await chat::send_poll_command(env, std::move(args.room_id), std::move(args.poll));
}

Done forward(chat::EnvPtr env, ForwardArgs args) {
  co_return co_await chat::forward_command(env, std::move(args.room_id), std::move(args.event_id),
                                           std::move(args.to), std::move(args.text));
}

Done set_archived(chat::EnvPtr env, SetArchivedArgs args) {
  co_return co_await chat::set_archived(env, std::move(args.room_id), args.on);
}

Done set_favourite(chat::EnvPtr env, SetFavouriteArgs args) {
  co_return co_await chat::set_favourite(env, std::move(args.room_id), args.on, args.order);
}

Done clear_history(chat::EnvPtr env, ClearHistoryArgs args) {
  co_return co_await chat::clear_history(env, std::move(args.room_id));
}

Answering<records::RoomPerms> room_perms(chat::EnvPtr env, RoomPermsArgs args) {
  co_return co_await chat::room_perms(env, std::move(args.room_id));
}

Answering<std::vector<std::string>> read_by(chat::EnvPtr env, ReadByArgs args) {
  co_return co_await chat::read_by(env, std::move(args.room_id), std::move(args.event_id));
}

Done report(chat::EnvPtr env, ReportArgs args) {
  co_return co_await chat::report_message(env, std::move(args.room_id), std::move(args.event_id),
                                          std::move(args.reason));
}

Done view(chat::EnvPtr env, ViewArgs args) {
  co_await chat::view_room(env, std::move(args.room_id), args.focused);
  co_return Result<void>();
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
      bind_one(table, shared, pin),
      bind_one(table, shared, pins),
      bind_one(table, shared, send_poll),
      bind_one(table, shared, forward),
      bind_one(table, shared, set_archived),
      bind_one(table, shared, set_favourite),
      bind_one(table, shared, clear_history),
      bind_one(table, shared, room_perms),
      bind_one(table, shared, read_by),
      bind_one(table, shared, report),
      bind_one(table, shared, view),
      table.bind<DownloadArgs>([shared](CallContext, DownloadArgs args) -> Answering<std::string> {
        auto env = co_await command_env(shared);
        co_return co_await chat::download_attachment(env, shared->downloads, std::move(args.room_id),
                                                     std::move(args.event_id));
      }),
      table.bind<TypingArgs>([shared, throttle = std::make_shared<chat::TypingThrottle>()](
                                 CallContext, TypingArgs args) -> Done {
        auto env = co_await command_env(shared);
        co_return co_await chat::send_typing(env, throttle, std::move(args.room_id), args.on);
      }),
  });
}

}  // namespace brelk::app
