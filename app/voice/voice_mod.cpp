#include "app/voice/voice_mod.h"

#include "app/commands/args.h"
#include "app/commands/args/voice_args.h"
#include "core/rooms/server_state.h"
#include "core/servers/voice_kick.h"
#include "core/voice/voice_meta.h"

namespace brelk::app {

namespace {

using nlohmann::json;

std::uint64_t wall_ms(const rt::Clock& clock) {
  return state::now_ms(clock.system_now());
}

struct ModRequest {
  std::string room;
  std::string user;
  std::string action;
};

std::optional<std::string> text_of(const json& value) {
  return value.is_string() ? std::optional<std::string>(value.get<std::string>()) : std::nullopt;
}

// The signed-in client and the channel's room id, in that order of checks.
rt::Task<Result<std::pair<std::shared_ptr<matrix::Client>, std::string>>> channel_of(const VoiceDeps& deps,
                                                                                     const json& room_id) {
  std::shared_ptr<matrix::Client> client;
  {
    auto state = co_await deps.brelk->lock();
    client = state->client;
  }
  if (!client) {
    co_return fail("not logged in");
  }
  auto room = room_id_from_voice_key(text_of(room_id).value_or(""));
  if (!room) {
    co_return fail(room.error().message());
  }
  co_return std::pair{std::move(client), std::move(*room)};
}

rt::Task<Result<commands::Answer>> answer_after(const VoiceDeps& deps, Result<void> done) {
  if (!done) {
    co_return fail(done.error().chain_text());
  }
  co_await deps.publisher.publish();
  co_return commands::Answer::null();
}

rt::Task<Result<void>> voice_mod(const VoiceDeps& deps, commands::VoiceModArgs args) {
  auto channel = co_await channel_of(deps, args.room_id);
  if (!channel) {
    co_return fail(channel.error());
  }
  auto client = channel->first;
  ModRequest request{.room = channel->second,
                     .user = text_of(args.user_id).value_or(""),
                     .action = text_of(args.action).value_or("")};
  Result<void> done;
  if (request.action == "mute" || request.action == "unmute") {
    json content = {{"muted", request.action == "mute"}, {"user", request.user}, {"ts", wall_ms(deps.clock)}};
    std::string key = "u:" + request.user;
    done = co_await rooms::put_state_retrying(*client, deps.clock, request.room, "org.zorv.brelk.voice_mute",
                                              std::move(key), std::move(content));
  } else if (request.action == "disconnect") {
    servers::ServerEnv env{client, deps.clock};
    const std::optional<std::string> stay;
    done = co_await servers::kick_from_voice(env, std::move(request.room), std::move(request.user), stay);
  } else if (request.action == "move") {
    const std::optional<std::string> to = args.to ? text_of(*args.to) : std::nullopt;
    if (!to) {
      co_return fail("no target channel");
    }
    auto target = room_id_from_voice_key(*to);
    if (!target) {
      co_return fail(target.error().message());
    }
    servers::ServerEnv env{client, deps.clock};
    std::optional<std::string> into = std::move(*target);
    done = co_await servers::kick_from_voice(env, std::move(request.room), std::move(request.user),
                                             std::move(into));
  } else {
    co_return fail("unknown action");
  }
  co_return done;
}

}  // namespace

Result<void> bind_voice_meta_commands(commands::CommandTable& table, const VoiceDeps& deps) {
  auto limited = table.bind<commands::VoiceLimitArgs>(
      [&deps](commands::CallContext,
              commands::VoiceLimitArgs args) -> boost::asio::awaitable<Result<commands::Answer>> {
        auto channel = co_await channel_of(deps, args.room_id);
        if (!channel) {
          co_return fail(channel.error());
        }
        if (!args.limit.is_number_integer() || args.limit.get<std::int64_t>() < 0) {
          co_return fail(
              commands::argument_error("brelk_voice_limit", "limit", "expected an unsigned integer"));
        }
        const auto limit =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(args.limit.get<std::uint64_t>(), UINT32_MAX));
        auto done = co_await voice::set_voice_limit(channel->first, channel->second, limit);
        co_return co_await answer_after(deps, std::move(done));
      });
  if (!limited) {
    return limited;
  }
  return table.bind<commands::VoiceStatusArgs>(
      [&deps](commands::CallContext,
              commands::VoiceStatusArgs args) -> boost::asio::awaitable<Result<commands::Answer>> {
        auto channel = co_await channel_of(deps, args.room_id);
        if (!channel) {
          co_return fail(channel.error());
        }
        auto status = text_of(args.status);
        if (!status) {
          co_return fail(commands::argument_error("brelk_voice_status", "status", "expected a string"));
        }
        auto done = co_await voice::set_voice_status(channel->first, channel->second, std::move(*status));
        co_return co_await answer_after(deps, std::move(done));
      });
}

Result<void> bind_voice_mod_command(commands::CommandTable& table, const VoiceDeps& deps) {
  return table.bind<commands::VoiceModArgs>(
      [&deps](commands::CallContext,
              commands::VoiceModArgs args) -> boost::asio::awaitable<Result<commands::Answer>> {
        auto done = co_await voice_mod(deps, std::move(args));
        co_return co_await answer_after(deps, std::move(done));
      });
}

}  // namespace brelk::app
