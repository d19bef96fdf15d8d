/*
 * Binds the voice commands to the functions that do the work, stopping at the first binding that
 * fails. Handlers keep references to deps and exit, so both must outlive the table's use. Leaving
 * goes through exit, while the others work on deps directly.
 */
#include "app/voice/voice_commands.h"

#include "app/commands/args/voice_args.h"
#include "app/voice/ptt_command.h"
#include "app/voice/voice_controls.h"
#include "app/voice/voice_mod.h"
#include "core/voice/voice_session.h"

namespace brelk::app {

using commands::CallContext;

Result<void> bind_voice_commands(commands::CommandTable& table, const VoiceDeps& deps, CallExit& exit) {
  auto joined = table.bind<commands::VoiceJoinArgs>(
      [&deps](CallContext, commands::VoiceJoinArgs args) -> boost::asio::awaitable<Result<void>> {
        // Named, not a temporary inside the co_await (g++ 12 destroys those twice).
        VoiceJoin join{.room_id = std::move(args.room_id),
                       .mic = std::move(args.mic),
                       .speaker = std::move(args.speaker),
                       .start_muted = args.start_muted.value_or(false)};
        co_return co_await join_voice_from_app(deps, std::move(join));
      });
  if (!joined) {
    // Returns the failure without undoing bindings made before it.
    return joined;
  }
  auto left = table.bind<commands::VoiceLeaveArgs>(
      [&exit](CallContext, commands::VoiceLeaveArgs) -> boost::asio::awaitable<Result<void>> {
        co_return co_await exit.leave_current_call();
      });
  if (!left) {
    return left;
  }
  auto muted = table.bind<commands::VoiceMuteArgs>(
      [&deps](CallContext, commands::VoiceMuteArgs args) -> boost::asio::awaitable<Result<void>> {
        // The given value is passed on, so repeating the same request leaves the switch where it
        // is instead of flipping it.
        co_await set_mic_muted(deps, args.muted);
        co_return Result<void>();
      });
  if (!muted) {
    return muted;
  }
  auto deafened = table.bind<commands::VoiceDeafenArgs>(
      [&deps](CallContext, commands::VoiceDeafenArgs args) -> boost::asio::awaitable<Result<void>> {
        co_await set_deafened(deps, args.deaf);
        co_return Result<void>();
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
      [&deps](CallContext, commands::UserVolumeArgs args) -> boost::asio::awaitable<Result<void>> {
        {
          auto state = co_await deps.brelk->lock();
          // The volume is capped, so 250 is stored as 200. The entry is created if the user has
          // none, whether or not that user is in a call.
          state->user_volumes[args.user_id] = state::UserVolume{std::min(args.volume, 200U), args.muted};
          apply_user_volumes(*state);
        }
        // Awaited after the block above has ended, so publishing runs without this command's hold
        // on the state lock.
        co_await deps.publisher.publish();
        co_return Result<void>();
      });
}

}  // namespace brelk::app
