/*
 * Runs the commands on the user's own screen shares and on watching video streams, against the
 * voice call held in the application state. A handler first takes the call out of the state under
 * its lock and then works on the call with that lock released. Starting or stopping a share ends
 * with a recount for the tray and a publish. A watch sends its pictures to a mailbox and is also
 * noted per window in `watches_`, so that closing the window can stop it. A share whose capture
 * ends by itself comes back through a callback and a spawned task.
 */
#include "app/screen/share_commands.h"

#include "app/commands/mailbox_sink.h"
#include "app/screen/camera_watch.h"
#include "base/error/codes.h"
#include "core/screen/share_quality.h"
#include "core/voice/share_start.h"
#include "core/voice/stream_stats.h"
#include "core/voice/voice_session.h"

namespace brelk::app {

using commands::CallContext;

namespace {

// The state lock is held only inside this coroutine, so callers use the returned call without it.
// The result is null both when there is no voice and when the voice object is not a
// `VoiceSession`.
rt::Task<std::shared_ptr<voice::VoiceSession>> voice_session(state::Brelk brelk) {
  auto state = co_await brelk->lock();
  co_return std::dynamic_pointer_cast<voice::VoiceSession>(state->voice);
}

// Used both when a watch starts and when its quality changes later, so the two read the quality
// text the same way.
voice::WatchLimits watch_limits(const std::string& quality, std::uint32_t max_width, std::uint32_t fps) {
  return {.max_width = max_width, .fps = fps, .quality = voice::watch_quality_from_text(quality)};
}

}  // namespace

rt::Task<void> ShareCommands::count_shares(const std::shared_ptr<voice::VoiceSession>& session) {
  const auto count = static_cast<std::uint32_t>(session->shares()->size());
  auto state = co_await deps_.brelk->lock();
  // The user may have left or changed calls before the lock was granted; the count of an old call
  // must not replace that of the current one.
  if (state->voice == session) {
    state->share_count = count;
    deps_.shell.refresh_tray(*state);
  }
}

rt::Task<Result<std::string>> ShareCommands::start_share(screen::ShareOptions options) {
  auto session = co_await voice_session(deps_.brelk);
  if (!session) {
    co_return fail("not in voice");
  }
  screen::ShareServices services{.platform = deps_.capture,
                                 .sound = deps_.sound,
                                 .blocking = deps_.blocking,
                                 .clock = deps_.clock,
                                 .threads = deps_.threads};
  // The callback holds the call weakly, so that it does not keep an ended call alive. It is a
  // plain function and cannot await, hence the spawned task, which `tasks_` lets the destructor
  // abort.
  auto ended = [this, weak = std::weak_ptr(session)](std::string sid) {
    tasks_.spawn(deps_.executor, end_share(weak, std::move(sid)), "screen share end");
  };
  auto started = co_await voice::start_call_share(session, services, std::move(options), deps_.executor,
                                                  std::move(ended));
  if (!started) {
    co_return fail(std::move(started.error()));
  }
  if (session->local_audio()) {
    deps_.tone(4);
  }
  co_await count_shares(session);
  co_await deps_.publisher.publish();
  co_return (*started)->sid;
}

rt::Task<void> ShareCommands::end_share(std::weak_ptr<voice::VoiceSession> weak, std::string sid) {
  auto session = weak.lock();
  // A false answer means there was no such share left to stop, for example because `screen_stop`
  // took it first. Returning here keeps the tone, the line and the recount from being repeated for
  // one share.
  if (!session || !co_await voice::stop_call_share(session, sid)) {
    co_return;
  }
  if (session->local_audio()) {
    deps_.tone(5);
  }
  deps_.diagnostic_line("brelk: screen share " + sid + " ended: its capture finished");
  co_await count_shares(session);
  co_await deps_.publisher.publish();
}

rt::Task<Result<void>> ShareCommands::screen_stop(std::optional<std::string> sid) {
  auto session = co_await voice_session(deps_.brelk);
  if (!sid) {
    // Stays 0 both without a call and in a call without shares; in either case the command
    // succeeds and publishes nothing.
    std::size_t count = 0;
    if (session) {
      count = co_await session->stop_screen_shares();  // with the stop tone
    }
    if (count == 0) {
      co_return Result<void>();
    }
    deps_.diagnostic_line("brelk: screen share stopped (" + std::to_string(count) + ")");
  } else {
    if (!session) {
      co_return fail("not in voice");
    }
    if (!co_await voice::stop_call_share(session, *sid)) {
      co_return fail(codes::no_such_stream.make());
    }
    // The tone of a single stop is played here, as in `end_share`; the branch above leaves it to
    // `stop_screen_shares`.
    if (session->local_audio()) {
      deps_.tone(5);
    }
    deps_.diagnostic_line("brelk: screen share stopped (1 of many)");
  }
  // `session` is not null here: the first branch gets this far only with a count above 0, which
  // needs a call, and the second has already returned if there was none.
  co_await count_shares(session);
  co_await deps_.publisher.publish();
  co_return Result<void>();
}

rt::Task<Result<void>> ShareCommands::share_quality(commands::ShareQualityArgs args) {
  auto session = co_await voice_session(deps_.brelk);
  if (!session) {
    co_return fail("not in voice");
  }
  auto share = session->shares()->find(args.sid);
  if (!share) {
    co_return fail(codes::no_such_stream.make());
  }
  // A refused change returns its error before the publish, unlike `share_audio`, which publishes
  // after a failure too.
  if (auto changed = screen::change_share_quality(*share, args.max_height, args.fps); !changed) {
    co_return fail(std::move(changed.error()));
  }
  co_await deps_.publisher.publish();
  co_return Result<void>();
}

rt::Task<Result<void>> ShareCommands::share_audio(commands::ShareAudioArgs args) {
  auto session = co_await voice_session(deps_.brelk);
  if (!session) {
    co_return fail("not in voice");
  }
  auto share = session->shares()->find(args.sid);
  // This error remains the answer when the share is not found; otherwise the result of the switch
  // replaces it.
  Result<void> changed = fail(codes::no_such_stream.make());
  if (share) {
    auto room = session->room();
    changed = co_await screen::set_share_sound(share, room, deps_.sound, args.on);
  }
  // The page sees the sound's state either way.
  co_await deps_.publisher.publish();
  co_return changed;
}

namespace {

// The camera the user publishes in the call, when its track is the stream asked for.
std::optional<camera::CurrentCamera> own_camera(const voice::VoiceSession& session, const std::string& sid) {
  auto camera = session.camera_slot()->current();
  // The empty sid is refused explicitly, so a request that names no stream cannot match a camera
  // whose own sid is empty.
  if (!camera || sid.empty() || camera->sid != sid || !camera->taps) {
    return std::nullopt;
  }
  return camera;
}

}  // namespace

// Looks for the stream first among the user's shares, then at the user's camera, and takes any
// other sid for a remote stream. The first two read local frames and need a closing test and a
// cleanup of their own; only the remote start can answer an error.
rt::Task<Result<commands::FrameFeed>> ShareCommands::watch(CallContext context, commands::WatchArgs args) {
  auto session = co_await voice_session(deps_.brelk);
  if (!session) {
    co_return fail("not in voice");
  }
  auto sink = std::make_shared<commands::MailboxSink>(commands::open_frame_slot(deps_.mailboxes));
  const std::uint64_t mailbox = sink->id();
  voice::WatchSink into_mailbox = [sink](std::vector<std::uint8_t> jpeg, std::uint32_t width,
                                         std::uint32_t height) { (*sink)(std::move(jpeg), width, height); };
  const auto limits = watch_limits(args.quality, args.max_width, args.fps);
  const std::string& sid = args.sid;
  std::uint64_t id = 0;
  if (auto own = session->shares()->find(sid)) {
    auto frames = own->feed->add_watch();
    // Both callbacks keep `frames` alive, but the cleanup holds the feed weakly: if the share is
    // gone with its feed, there is nothing left to remove the watch from.
    id = session->streams().watch_own(
        sid, frames, limits, std::move(into_mailbox), [frames] { return frames->closed(); },
        [feed = std::weak_ptr(own->feed), frames] {
          if (auto held = feed.lock()) {
            held->remove_watch(frames);
          }
        });
  } else if (auto camera = own_camera(*session, sid)) {
    auto frames = std::make_shared<screen::LatestFrames>();
    // The cleanup below needs this number to take the tap off the camera again when the watch
    // stops.
    const std::uint64_t tap = camera->taps->add(std::make_unique<CameraWatchFrames>(frames));
    // The camera's capture may outlive its publication: the watch ends when the call's camera changes.
    auto ended = [frames, slot = std::weak_ptr(session->camera_slot()), sid] {
      auto held = slot.lock();
      auto now = held ? held->current() : std::nullopt;
      // A watch of camera A ends when the slot is empty, and also when the slot already holds a
      // camera B, because the sids differ.
      return frames->closed() || !now || now->sid != sid;
    };
    id = session->streams().watch_own(sid, frames, limits, std::move(into_mailbox), std::move(ended),
                                      [taps = std::weak_ptr(camera->taps), tap] {
                                        if (auto held = taps.lock()) {
                                          held->remove(tap);
                                        }
                                      });
  } else {
    auto watched = session->streams().watch_remote(sid, limits, std::move(into_mailbox));
    if (!watched) {
      co_return fail(std::move(watched.error()));
    }
    id = *watched;
  }
  // Drops this coroutine's own reference before it suspends again, so the sink's life depends on
  // the callback given to the watch and not on the wait below.
  sink.reset();
  // The watch is listed before the window is checked. In the opposite order a window closing
  // between the two steps would find no entry to stop, and the watch would stay.
  watches_.add(session, id, context.window);
  // The window may have closed while the watch started: nobody would ever stop it.
  if (!co_await deps_.window_open(context, context.window)) {
    watches_.remove(session, id);
    session->streams().unwatch(id);
  }
  co_return commands::FrameFeed{.id = id, .mailbox = mailbox};
}

rt::Task<Result<records::ShareStats>> ShareCommands::stream_stats(std::string sid) {
  auto session = co_await voice_session(deps_.brelk);
  if (!session) {
    co_return fail("not in voice");
  }
  co_return co_await voice::collect_stream_stats(*session, sid, samples_);
}

std::size_t ShareCommands::stop_window_streams(const std::string& label) {
  return watches_.stop_window(label);
}

// The handlers capture `this`, so this object must outlive every call made through the table.
Result<void> ShareCommands::bind(commands::CommandTable& table) {
  return commands::all_bound({
      table.bind<commands::ScreenStartArgs>(
          [this](CallContext, commands::ScreenStartArgs args) -> rt::Task<Result<std::string>> {
            // Named, not a temporary inside the co_await (g++ 12 destroys those twice).
            auto options = screen::share_options(args.source_id, args.window, args.fps, std::move(args.title),
                                                 args.max_height, args.text, args.audio);
            co_return co_await start_share(std::move(options));
          }),
      table.bind<commands::ScreenStopArgs>(
          [this](CallContext, commands::ScreenStopArgs args) -> rt::Task<Result<void>> {
            co_return co_await screen_stop(std::move(args.sid));
          }),
      table.bind<commands::ShareQualityArgs>(
          [this](CallContext, commands::ShareQualityArgs args) -> rt::Task<Result<void>> {
            co_return co_await share_quality(std::move(args));
          }),
      table.bind<commands::ShareAudioArgs>(
          [this](CallContext, commands::ShareAudioArgs args) -> rt::Task<Result<void>> {
            co_return co_await share_audio(std::move(args));
          }),
      table.bind<commands::StreamVolumeArgs>(
          [this](CallContext, commands::StreamVolumeArgs args) -> rt::Task<Result<void>> {
            auto session = co_await voice_session(deps_.brelk);
            if (!session) {
              co_return fail("not in voice");
            }
            session->set_stream_volume(args.sid, args.volume, args.muted);
            co_await deps_.publisher.publish();
            co_return Result<void>();
          }),
      table.bind<commands::StreamDuckingArgs>(
          [this](CallContext, commands::StreamDuckingArgs args) -> rt::Task<Result<void>> {
            // Without a call this succeeds and does nothing, where the volume command above
            // answers an error. Changing and ending a watch, below, are just as lenient.
            if (auto session = co_await voice_session(deps_.brelk)) {
              session->stream_audio().set_ducking(args.on, args.strength);
            }
            co_return Result<void>();
          }),
      table.bind<commands::StreamStatsArgs>(
          [this](CallContext, commands::StreamStatsArgs args) -> rt::Task<Result<records::ShareStats>> {
            co_return co_await stream_stats(std::move(args.sid));
          }),
      table.bind<commands::WatchArgs>(
          [this](CallContext context, commands::WatchArgs args) -> rt::Task<Result<commands::FrameFeed>> {
            co_return co_await watch(std::move(context), std::move(args));
          }),
      table.bind<commands::SetWatchArgs>([this](CallContext,
                                                commands::SetWatchArgs args) -> rt::Task<Result<void>> {
        if (auto session = co_await voice_session(deps_.brelk)) {
          session->streams().set_watch_quality(args.id, watch_limits(args.quality, args.max_width, args.fps));
        }
        co_return Result<void>();
      }),
      table.bind<commands::UnwatchArgs>(
          [this](CallContext, commands::UnwatchArgs args) -> rt::Task<Result<void>> {
            if (auto session = co_await voice_session(deps_.brelk)) {
              // The entry goes first, so a later close of the window does not stop and count the
              // same id again. The call is part of the key because another call may use the same
              // id.
              watches_.remove(session, args.id);
              session->streams().unwatch(args.id);
            }
            co_return Result<void>();
          }),
  });
}

}  // namespace brelk::app
