/*
 * Turns the room's ordinary calls into awaitable tasks. Each task moves the shared room and its
 * arguments into a callable, and off_runtime() runs that on a new thread and resumes the coroutine
 * with the returned value. The callable's shared_ptr keeps the room alive until the call returns,
 * even if every other owner has let go. Nothing here orders the threads, so tasks started together
 * on one room run at the same time and rely on the room's own locks.
 */
#include <boost/asio/async_result.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/runtime/detail/completion.h"
#include "base/runtime/thread_name.h"
#include "platform/mediaroom/media_room_tasks.h"

namespace brelk::mediaroom {
namespace {

namespace asio = boost::asio;

// Runs `work` on a thread of its own and resumes the awaiting task with its result. The thread is
// detached: it owns what it works on (the room is shared), and when the awaiting task is gone by then
// its result is dropped on that thread.
template <class T, class Work>
rt::Task<T> off_runtime(Work work) {
  // Mutable because it moves the work onward, so it can be started only once.
  auto start = [work = std::move(work)](auto handler) mutable {
    rt::detail::Completion<T> done(std::move(handler));
    // Work and completion are both moved in and nothing refers to the coroutine's frame, which may
    // be destroyed while the thread runs. The work must not throw: an exception leaving a thread's
    // function terminates the process.
    std::thread([work = std::move(work), done = std::move(done)]() mutable {
      rt::set_current_thread_name("brelk-mediaroom-op");
      done.complete(work());
    }).detach();
  };
  // The signature void(T) carries no error code, so failures travel inside T, as a Result.
  co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(T)>(std::move(start),
                                                                                   asio::use_awaitable);
}

}  // namespace

rt::Task<Result<std::shared_ptr<MediaRoom>>> connect_room_task(std::string server_url, std::string token,
                                                               RoomOptions options) {
  // Named, not a temporary in the co_await: see executor.h on g++ 12.
  auto work = [url = std::move(server_url), token = std::move(token),
               options = std::move(options)]() mutable -> Result<std::shared_ptr<MediaRoom>> {
    // The new room changes from its single owner to a shared one, the form in which the other
    // tasks take it.
    auto room = connect_room(std::move(url), std::move(token), std::move(options));
    if (!room)
      return std::unexpected(room.error());
    return std::shared_ptr<MediaRoom>(std::move(*room));
  };
  co_return co_await off_runtime<Result<std::shared_ptr<MediaRoom>>>(std::move(work));
}

rt::Task<Result<std::shared_ptr<LocalAudioTrack>>> publish_audio_task(std::shared_ptr<MediaRoom> room,
                                                                      PublishAudioOptions options) {
  auto work = [room = std::move(room), options = std::move(options)] { return room->publish_audio(options); };
  co_return co_await off_runtime<Result<std::shared_ptr<LocalAudioTrack>>>(std::move(work));
}

rt::Task<Result<std::shared_ptr<LocalVideoTrack>>> publish_video_task(std::shared_ptr<MediaRoom> room,
                                                                      PublishVideoOptions options) {
  auto work = [room = std::move(room), options = std::move(options)] { return room->publish_video(options); };
  co_return co_await off_runtime<Result<std::shared_ptr<LocalVideoTrack>>>(std::move(work));
}

rt::Task<Result<std::vector<TrackStats>>> stats_task(std::shared_ptr<MediaRoom> room) {
  auto work = [room = std::move(room)] { return room->stats(); };
  co_return co_await off_runtime<Result<std::vector<TrackStats>>>(std::move(work));
}

rt::Task<Result<std::vector<TransportReport>>> transport_stats_task(std::shared_ptr<MediaRoom> room) {
  auto work = [room = std::move(room)] { return room->transport_stats(); };
  co_return co_await off_runtime<Result<std::vector<TransportReport>>>(std::move(work));
}

rt::Task<std::optional<RoomEvent>> next_event_task(std::shared_ptr<MediaRoom> room,
                                                   std::chrono::milliseconds timeout) {
  // The timeout bounds the wait on the worker thread. Dropping the awaiting task does not shorten
  // it, and an event taken after that is lost with the result.
  auto work = [room = std::move(room), timeout] { return room->next_event(timeout); };
  co_return co_await off_runtime<std::optional<RoomEvent>>(std::move(work));
}

rt::Task<void> close_task(std::shared_ptr<MediaRoom> room) {
  // off_runtime() passes the work's value to complete(), and a void call cannot be an argument, so
  // this returns a bool that is then ignored.
  auto work = [room = std::move(room)] {
    room->close();
    return true;
  };
  co_await off_runtime<bool>(std::move(work));
}

}  // namespace brelk::mediaroom
