/*
 * Registers the commands that moderate a voice channel and set its limit and status. The handlers
 * resolve the signed-in client and room through channel_of, do their write, and pass the result to
 * published_after, which pushes an update on success. The state lock is held just long enough to
 * copy the client, so the network work runs without it.
 */
#include "app/voice/voice_mod.h"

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

// The signed-in client and the channel's room id, in that order of checks.
rt::Task<Result<std::pair<std::shared_ptr<matrix::Client>, std::string>>> channel_of(
    const VoiceDeps& deps, const std::string& room_id) {
  std::shared_ptr<matrix::Client> client;
  {
    auto state = co_await deps.brelk->lock();
    client = state->client;
  }
  if (!client) {
    co_return fail("not logged in");
  }
  // The page may name the room with leading "voice:" prefixes; the writes below get the bare,
  // checked room id.
  auto room = room_id_from_voice_key(room_id);
  if (!room) {
    co_return fail(room.error().message());
  }
  co_return std::pair{std::move(client), std::move(*room)};
}

rt::Task<Result<void>> published_after(const VoiceDeps& deps, Result<void> done) {
  // A failed write publishes nothing and returns the error's whole chain as text.
  if (!done) {
    co_return fail(done.error().chain_text());
  }
  co_await deps.publisher.publish();
  co_return done;
}

rt::Task<Result<void>> voice_mod(const VoiceDeps& deps, commands::VoiceModArgs args) {
  auto channel = co_await channel_of(deps, args.room_id);
  if (!channel) {
    co_return fail(channel.error());
  }
  auto client = channel->first;
  std::string room = std::move(channel->second);
  const std::string& action = args.action;
  Result<void> done;
  // Mute and unmute write the same kind of event and differ in the "muted" value alone.
  if (action == "mute" || action == "unmute") {
    json content = {{"muted", action == "mute"}, {"user", args.user_id}, {"ts", wall_ms(deps.clock)}};
    // One state key per user: "u:@bob:x" for @bob:x. As Matrix state is replaced by type and key,
    // an unmute takes the place of the earlier mute.
    std::string key = "u:" + args.user_id;
    done = co_await rooms::put_state_retrying(*client, deps.clock, room, "org.zorv.brelk.voice_mute",
                                              std::move(key), std::move(content));
  } else if (action == "disconnect") {
    servers::ServerEnv env{client, deps.clock};
    // Left empty: the same kick call serves both actions, and a target room is what turns a
    // disconnect into a move.
    const std::optional<std::string> stay;
    done = co_await servers::kick_from_voice(env, std::move(room), std::move(args.user_id), stay);
  } else if (action == "move") {
    if (!args.to) {
      co_return fail("no target channel");
    }
    // Checked like the source room, so a malformed target fails before any kick is sent.
    auto target = room_id_from_voice_key(*args.to);
    if (!target) {
      co_return fail(target.error().message());
    }
    servers::ServerEnv env{client, deps.clock};
    std::optional<std::string> into = std::move(*target);
    done = co_await servers::kick_from_voice(env, std::move(room), std::move(args.user_id), std::move(into));
  } else {
    co_return fail("unknown action");
  }
  co_return done;
}

}  // namespace

// The handlers capture deps by reference and run later, so deps must outlive the table's use of
// them. The same holds for the command bound below.
Result<void> bind_voice_meta_commands(commands::CommandTable& table, const VoiceDeps& deps) {
  auto limited = table.bind<commands::VoiceLimitArgs>(
      [&deps](commands::CallContext, commands::VoiceLimitArgs args) -> boost::asio::awaitable<Result<void>> {
        auto channel = co_await channel_of(deps, args.room_id);
        if (!channel) {
          co_return fail(channel.error());
        }
        auto done = co_await voice::set_voice_limit(channel->first, channel->second, args.limit);
        co_return co_await published_after(deps, std::move(done));
      });
  // If the first command cannot be bound, the second is not tried and the caller gets that error.
  if (!limited) {
    return limited;
  }
  return table.bind<commands::VoiceStatusArgs>(
      [&deps](commands::CallContext, commands::VoiceStatusArgs args) -> boost::asio::awaitable<Result<void>> {
        auto channel = co_await channel_of(deps, args.room_id);
        if (!channel) {
          co_return fail(channel.error());
        }
        auto done = co_await voice::set_voice_status(channel->first, channel->second, std::move(args.status));
        co_return co_await published_after(deps, std::move(done));
      });
}

Result<void> bind_voice_mod_command(commands::CommandTable& table, const VoiceDeps& deps) {
  return table.bind<commands::VoiceModArgs>(
      [&deps](commands::CallContext, commands::VoiceModArgs args) -> boost::asio::awaitable<Result<void>> {
        // Errors raised before any write, such as an unknown action, also pass through
        // published_after and so cause no publish.
        auto done = co_await voice_mod(deps, std::move(args));
        co_return co_await published_after(deps, std::move(done));
      });
}

}  // namespace brelk::app
