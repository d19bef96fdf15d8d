#include "core/voice/share_start.h"

#include "base/error/codes.h"
#include "core/screen/capture_end_watch.h"
#include "core/screen/encoder_watchdog.h"
#include "platform/mediaroom/media_room_tasks.h"

namespace brelk::voice {

rt::Task<Result<std::shared_ptr<screen::ShareEntry>>> start_call_share(
    std::shared_ptr<VoiceSession> session, screen::ShareServices services, screen::ShareOptions options,
    rt::Executor executor, std::function<void(std::string)> capture_ended) {
  const auto& shares = session->shares();
  if (!shares->reserve()) {
    if (shares->closed()) {
      co_return fail("not in voice");
    }
    co_return fail(codes::share_limit(static_cast<int>(screen::ShareList::kLimit)));
  }
  auto started = co_await screen::start_screen_share(session->room(), services, std::move(options));
  if (!started) {
    shares->release();
    co_return fail(std::move(started.error()));
  }
  auto share = std::move(*started);
  if (!shares->append(share)) {
    co_await screen::stop_screen_capture(std::move(share), session->room());
    co_return fail("not in voice");
  }
  session->update_share_flags();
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
  co_return share;
}

rt::Task<bool> stop_call_share(std::shared_ptr<VoiceSession> session, std::string sid) {
  auto share = session->shares()->take(sid);
  if (!share) {
    co_return false;
  }
  co_await screen::stop_screen_capture(std::move(share), session->room());
  session->update_share_flags();
  co_return true;
}

}  // namespace brelk::voice
