/*
 * Starts and stops a screen share within a call, keeping the session's share list in step with the
 * captures that run. A start reserves a place, starts the share, appends it to the list, then
 * hangs its background watchers on the share's own tasks and switches on the sound last. A stop
 * takes the share off the list first and then ends its capture.
 */
#include "core/voice/share_start.h"

#include "base/env/env.h"
#include "base/error/codes.h"
#include "base/log/log.h"
#include "core/screen/capture_end_watch.h"
#include "core/screen/encoder_watchdog.h"
#include "core/screen/share_sound.h"
#include "platform/mediaroom/media_room_tasks.h"

namespace brelk::voice {

namespace {
constexpr std::string_view kLogTarget = "brelk_core::screen";
}  // namespace

rt::Task<Result<std::shared_ptr<screen::ShareEntry>>> start_call_share(
    std::shared_ptr<VoiceSession> session, screen::ShareServices services, screen::ShareOptions options,
    rt::Executor executor, std::function<void(std::string)> capture_ended) {
  const auto& shares = session->shares();
  // The place is reserved before the first suspension, so starts that overlap cannot together pass
  // the limit. From here it must end in release or append.
  if (!shares->reserve()) {
    if (shares->closed()) {
      co_return fail("not in voice");
    }
    co_return fail(codes::share_limit(static_cast<int>(screen::ShareList::kLimit)));
  }
  auto room = session->room();
  auto started = co_await screen::start_screen_share(room, services, std::move(options));
  if (!started) {
    shares->release();
    co_return fail(std::move(started.error()));
  }
  auto share = std::move(*started);
  // The list can refuse the share if the call ended while the start was suspended. The capture
  // already runs by then and is in no list, so it has to be stopped here.
  if (!shares->append(share)) {
    co_await screen::stop_screen_capture(std::move(share), room);
    co_return fail("not in voice");
  }
  session->update_share_flags();
  // The share owns the task that holds this callback, so a strong pointer would form a cycle and
  // keep the share alive.
  auto finished = [weak = std::weak_ptr(share)] {
    auto held = weak.lock();
    if (!held) {
      return false;
    }
    std::lock_guard lock(held->mutex);
    return held->capture && capture::capture_finished(*held->capture);
  };
  auto on_end = [capture_ended = std::move(capture_ended), sid = share->sid] { capture_ended(sid); };
  share->tasks.spawn(executor,
                     screen::watch_capture_end(services.clock, std::move(finished), std::move(on_end)),
                     "screen share end watch");
  // The watchdog does not keep the call alive through these callbacks: once the session is gone
  // they report no viewers and no black report.
  std::weak_ptr<VoiceSession> call = session;
  screen::EncoderWatchdogDeps watchdog{
      .sid = share->sid,
      .track = share->track,
      .stats = [room] { return mediaroom::stats_task(room); },
      .viewers =
          [call, sid = share->sid] {
            auto held = call.lock();
            return held ? held->stream_viewer_count(sid) + held->streams().viewers(sid) : 0;
          },
      .take_black_report =
          [call, sid = share->sid] {
            auto held = call.lock();
            return held && held->take_black_report(sid);
          },
      .clock = services.clock};
  share->tasks.spawn(executor, screen::run_encoder_watchdog(std::move(watchdog)), "screen share watchdog");
  if (screen::lowers_encoder_priority(env::get("BRELK_STREAM_PRIORITY"))) {
    share->tasks.spawn(executor,
                       screen::lower_encoder_priority(services.threads, services.blocking, services.clock),
                       "screen share encoder priority");
  }
  // Read from the share because options was moved from above.
  if (share->options.audio) {
    // Without its sound the share still runs; the page shows why.
    auto sound = co_await screen::set_share_sound(share, room, services.sound, true);
    if (!sound) {
      LOG_WARN("screen share {}: sound: {}", share->sid, sound.error().chain_text());
    }
  }
  co_return share;
}

rt::Task<bool> stop_call_share(std::shared_ptr<VoiceSession> session, std::string sid) {
  // Taking removes the entry, so a repeated stop for the same sid finds nothing and returns false.
  auto share = session->shares()->take(sid);
  if (!share) {
    co_return false;
  }
  auto room = session->room();
  co_await screen::stop_screen_capture(std::move(share), room);
  session->update_share_flags();
  co_return true;
}

}  // namespace brelk::voice
