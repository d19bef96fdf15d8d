#include "app/msgs/bind_message_commands.h"

#include <boost/asio/this_coro.hpp>

#include "app/commands/app_state_of.h"
#include "core/chat/message_changes.h"
#include "core/chat/message_commands.h"
#include "core/chat/read_marks.h"

namespace brelk::app {

using commands::Answer;
using commands::Args;
using commands::ArgType;
using commands::CallContext;
using commands::KeySpec;

namespace {

using Deps = std::shared_ptr<const MessageCommandDeps>;
using Handler = std::function<rt::Task<Result<Answer>>(chat::EnvPtr, const Args&)>;

// The environment of one command: the calling shell, the state and the runtime it runs on.
rt::Task<Result<chat::EnvPtr>> command_env(const Deps& deps, const CallContext& context) {
  auto brelk = commands::brelk_of(context);
  if (!brelk) {
    co_return fail("the application state is not registered");
  }
  co_return std::make_shared<chat::Env>(std::move(brelk), co_await boost::asio::this_coro::executor,
                                        deps->clock, deps->host, deps->rooms, deps->neighbours);
}

Result<void> bind_one(commands::CommandTable& table, const Deps& deps, std::string_view name, Handler handler,
                      std::vector<KeySpec> types) {
  return table.bind_task(
      name,
      [deps, handler = std::move(handler)](CallContext context, Args args) -> rt::Task<Result<Answer>> {
        auto env = co_await command_env(deps, context);
        if (!env) {
          co_return fail(env.error());
        }
        co_return co_await handler(std::move(*env), args);
      },
      std::move(types));
}

template <class T>
std::unexpected<Error> argument_failure(const std::expected<T, std::string>& value) {
  return fail(value.error());
}

// `mentions`: null or absent is none; an array must hold only texts.
std::expected<std::optional<std::vector<std::string>>, std::string> read_mentions(const Args& args) {
  const nlohmann::json* value = args.find("mentions");
  if (value == nullptr) {
    return std::nullopt;
  }
  std::vector<std::string> ids;
  for (const auto& element : *value) {
    if (!element.is_string()) {
      return std::unexpected(commands::argument_error(
          args.command(), "mentions",
          "invalid type: " + commands::describe_value(element) + ", expected a string"));
    }
    ids.push_back(element.get<std::string>());
  }
  return ids;
}

Result<Answer> done(Result<void> result) {
  if (!result) {
    return fail(result.error());
  }
  return Answer::null();
}

// The handlers read their arguments again with their exact types: the table has checked them already.
rt::Task<Result<Answer>> send(chat::EnvPtr env, const Args& args) {
  auto room = args.read<std::string>("roomId");
  auto text = args.read<std::string>("text");
  auto reply_to = args.read_optional<std::string>("replyTo");
  auto thread = args.read_optional<std::string>("thread");
  auto mentions = read_mentions(args);
  for (const auto* failed : {&room, &text}) {
    if (!*failed) {
      co_return argument_failure(*failed);
    }
  }
  for (const auto* failed : {&reply_to, &thread}) {
    if (!*failed) {
      co_return argument_failure(*failed);
    }
  }
  if (!mentions) {
    co_return argument_failure(mentions);
  }
  // A named request: g++ 12 destroys a braced temporary twice when it is passed into a co_await.
  state::SendRequest request{*room, *text, *reply_to, *mentions, *thread};
  auto id = co_await chat::send_message(env, std::move(request));
  if (!id) {
    co_return fail(id.error());
  }
  co_return Answer::json(*id);
}

rt::Task<Result<Answer>> retry_send(chat::EnvPtr env, const Args& args) {
  auto id = args.read<std::string>("id");
  if (!id) {
    co_return argument_failure(id);
  }
  co_return done(co_await chat::retry_send(env, *id));
}

rt::Task<Result<Answer>> discard(chat::EnvPtr env, const Args& args) {
  auto id = args.read<std::string>("id");
  if (!id) {
    co_return argument_failure(id);
  }
  co_await chat::discard(env, *id);
  co_return Answer::null();
}

rt::Task<Result<Answer>> edit(chat::EnvPtr env, const Args& args) {
  auto room = args.read<std::string>("roomId");
  auto event = args.read<std::string>("eventId");
  auto text = args.read<std::string>("text");
  for (const auto* value : {&room, &event, &text}) {
    if (!*value) {
      co_return argument_failure(*value);
    }
  }
  co_return done(co_await chat::brelk_edit(env, *room, *event, *text));
}

rt::Task<Result<Answer>> remove(chat::EnvPtr env, const Args& args) {
  auto room = args.read<std::string>("roomId");
  auto event = args.read<std::string>("eventId");
  for (const auto* value : {&room, &event}) {
    if (!*value) {
      co_return argument_failure(*value);
    }
  }
  co_return done(co_await chat::brelk_delete(env, *room, *event));
}

rt::Task<Result<Answer>> read(chat::EnvPtr env, const Args& args) {
  auto room = args.read<std::string>("roomId");
  auto event = args.read_optional<std::string>("eventId");
  auto is_public = args.read_optional<bool>("public");
  if (!room) {
    co_return argument_failure(room);
  }
  if (!event) {
    co_return argument_failure(event);
  }
  if (!is_public) {
    co_return argument_failure(is_public);
  }
  co_await chat::mark_room_read(env, *room, *event, *is_public);
  co_return Answer::null();
}

rt::Task<Result<Answer>> mark_read(chat::EnvPtr env, const Args& args) {
  auto room = args.read<std::string>("roomId");
  if (!room) {
    co_return argument_failure(room);
  }
  co_await chat::mark_read(env, *room);
  co_return Answer::null();
}

rt::Task<Result<Answer>> take_open_room(chat::EnvPtr env, const Args&) {
  auto room = co_await chat::take_pending_open_room(env);
  co_return Answer::json(room ? nlohmann::json(*room) : nlohmann::json());
}

}  // namespace

Result<void> bind_message_commands(commands::CommandTable& table, MessageCommandDeps deps) {
  auto shared = std::make_shared<const MessageCommandDeps>(std::move(deps));
  const KeySpec room{"roomId", false, ArgType::string};
  const KeySpec event{"eventId", false, ArgType::string};
  const std::vector<std::tuple<std::string_view, Handler, std::vector<KeySpec>>> rows = {
      {"brelk_send",
       send,
       {room,
        {"text", false, ArgType::string},
        {"replyTo", true, ArgType::string},
        {"mentions", true, ArgType::array},
        {"thread", true, ArgType::string}}},
      {"brelk_retry_send", retry_send, {{"id", false, ArgType::string}}},
      {"brelk_discard", discard, {{"id", false, ArgType::string}}},
      {"brelk_edit", edit, {room, event, {"text", false, ArgType::string}}},
      {"brelk_delete", remove, {room, event}},
      {"brelk_read", read, {room, {"eventId", true, ArgType::string}, {"public", true, ArgType::boolean}}},
      {"brelk_mark_read", mark_read, {room}},
      {"brelk_take_open_room", take_open_room, {}},
  };
  for (const auto& [name, handler, types] : rows) {
    if (auto bound = bind_one(table, shared, name, handler, types); !bound) {
      return bound;
    }
  }
  return {};
}

}  // namespace brelk::app
