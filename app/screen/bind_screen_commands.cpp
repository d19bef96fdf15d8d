/*
 * Binds three commands to the table. The two that capture run as coroutines and hand their work to
 * the blocking pool; the app audio answer is given synchronously. The handlers copy deps, but its
 * references stay references, so what they name must outlive the table's use.
 */
#include "app/screen/bind_screen_commands.h"

#include "app/commands/args/video_args.h"

namespace brelk::app {

using commands::AppAudioSupportArgs;
using commands::CallContext;
using commands::ScreenSourcesArgs;
using commands::ScreenThumbArgs;

namespace {

// The sources the user shares now, of the asked kind; none outside a call.
rt::Task<std::vector<std::uint64_t>> live_source_ids(state::Brelk brelk, bool window) {
  // Copied out so that the session is asked after the lock is released, while the shared pointer
  // keeps it alive.
  std::shared_ptr<state::VoiceSessionHandle> voice;
  {
    auto locked = co_await brelk->lock();
    voice = locked->voice;
  }
  co_return voice ? voice->live_source_ids(window) : std::vector<std::uint64_t>{};
}

}  // namespace

Result<void> bind_screen_commands(commands::CommandTable& table, ScreenCommandDeps deps) {
  return commands::all_bound({
      table.bind<ScreenSourcesArgs>([deps](CallContext, ScreenSourcesArgs args)
                                        -> rt::Task<Result<std::vector<records::PickerSource>>> {
        // Read before the pool job starts, which then works on this snapshot: a share begun during
        // the listing is not marked live.
        auto live = co_await live_source_ids(deps.brelk, args.window);
        auto collect = [&sources = deps.sources, args, live = std::move(live)] {
          // Thumbnails are made unless the caller passes false.
          return sources.collect(args.window, live, args.thumbs.value_or(true));
        };
        co_return co_await rt::run_blocking(deps.blocking, collect);
      }),
      table.bind<ScreenThumbArgs>(
          [deps](CallContext, ScreenThumbArgs args) -> rt::Task<Result<std::optional<std::string>>> {
            auto grab = [&sources = deps.sources, args] { return sources.thumb(args.window, args.id); };
            co_return co_await rt::run_blocking(deps.blocking, grab);
          }),
      table.bind<AppAudioSupportArgs>(
          [deps](const CallContext&, AppAudioSupportArgs) -> Result<records::AppAudioAvailability> {
            return deps.app_audio.answer();
          }),
  });
}

}  // namespace brelk::app
