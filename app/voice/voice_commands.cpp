#include "app/voice/voice_commands.h"

#include "app/commands/args.h"
#include "app/commands/args/voice_args.h"
#include "app/voice/ptt_command.h"
#include "app/voice/voice_controls.h"
#include "app/voice/voice_mod.h"
#include "core/voice/voice_session.h"

namespace brelk::app {

namespace {

using commands::Answer;
using commands::CallContext;

Result<Answer> answer(const Result<void>& done) {
  if (!done) {
    return fail(done.error());
  }
  return Answer::null();
}

// The page's join: a room id text, device names as texts or null, and start-muted as a boolean or null.
Result<VoiceJoin> join_request(const commands::VoiceJoinArgs& args) {
  auto text_or_null = [](const std::optional<nlohmann::json>& value,
                         std::string_view key) -> Result<std::optional<std::string>> {
    if (!value || value->is_null()) {
      return std::optional<std::string>();
    }
    if (!value->is_string()) {
      return fail(commands::argument_error("brelk_voice_join", key, "expected a string or null"));
    }
    return value->get<std::string>();
  };
  if (!args.room_id.is_string()) {
    return fail(commands::argument_error("brelk_voice_join", "roomId", "expected a string"));
  }
  auto mic = text_or_null(args.mic, "mic");
  auto speaker = text_or_null(args.speaker, "speaker");
  if (!mic || !speaker) {
    return fail(mic ? speaker.error() : mic.error());
  }
  const bool start_muted =
      args.start_muted && args.start_muted->is_boolean() && args.start_muted->get<bool>();
  if (args.start_muted && !args.start_muted->is_null() && !args.start_muted->is_boolean()) {
    return fail(commands::argument_error("brelk_voice_join", "startMuted", "expected a boolean or null"));
  }
  return VoiceJoin{.room_id = args.room_id.get<std::string>(),
                   .mic = std::move(*mic),
                   .speaker = std::move(*speaker),
                   .start_muted = start_muted};
}

}  // namespace

Result<void> bind_voice_commands(commands::CommandTable& table, const VoiceDeps& deps, CallExit& exit) {
  auto joined = table.bind<commands::VoiceJoinArgs>(
      [&deps](CallContext, commands::VoiceJoinArgs args) -> boost::asio::awaitable<Result<Answer>> {
        auto join = join_request(args);
        if (!join) {
          co_return fail(join.error());
        }
        auto done = co_await join_voice_from_app(deps, std::move(*join));
        co_return answer(done);
      });
  if (!joined) {
    return joined;
  }
  auto left = table.bind<commands::VoiceLeaveArgs>(
      [&exit](CallContext, commands::VoiceLeaveArgs) -> boost::asio::awaitable<Result<Answer>> {
        auto done = co_await exit.leave_current_call();
        co_return answer(done);
      });
  if (!left) {
    return left;
  }
  auto muted = table.bind<commands::VoiceMuteArgs>(
      [&deps](CallContext, commands::VoiceMuteArgs args) -> boost::asio::awaitable<Result<Answer>> {
        co_await set_mic_muted(deps, args.muted);
        co_return Answer::null();
      });
  if (!muted) {
    return muted;
  }
  auto deafened = table.bind<commands::VoiceDeafenArgs>(
      [&deps](CallContext, commands::VoiceDeafenArgs args) -> boost::asio::awaitable<Result<Answer>> {
        co_await set_deafened(deps, args.deaf);
        co_return Answer::null();
      });
  if (!deafened) {
    return deafened;
  }
  if (auto moderated = bind_voice_mod_command(table, deps); !moderated) {
    return moderated;
  }
  if (auto meta = bind_voice_meta_commands(table, deps); !meta) {
    return meta;
  }
  if (auto ptt = bind_ptt_command(table, deps); !ptt) {
    return ptt;
  }
  return table.bind<commands::UserVolumeArgs>(
      [&deps](CallContext, commands::UserVolumeArgs args) -> boost::asio::awaitable<Result<Answer>> {
        {
          auto state = co_await deps.brelk->lock();
          state->user_volumes[args.user_id] = state::UserVolume{std::min(args.volume, 200U), args.muted};
          apply_user_volumes(*state);
        }
        co_await deps.publisher.publish();
        co_return Answer::null();
      });
}

}  // namespace brelk::app
