// The Task-based entry points, awaited from tasks on the runtime.
#include <gtest/gtest.h>

#include "base/runtime/block_on.h"
#include "base/runtime/runtime.h"
#include "platform/mediaroom/media_room_tasks.h"
#include "testing/mediaserver/media_server.h"
#include "testing/mediaserver/token/access_token.h"

namespace brelk::mediaserver {
namespace {

using namespace std::chrono_literals;
using namespace mediaroom;

// Runs two clients through joining, publishing, leaving and closing, with each step awaited in one
// coroutine that block_on drives on a single worker. Events are read in bounded loops, since the
// one wanted may come behind others. Alice stays until Bob's leave has reached her, then closes
// and reads her queue to its end.
TEST(RoomTasks, JoinPublishAndLeaveFromTasks) {
  auto server = MediaServer::start({.api_secret = "task-secret"});
  ASSERT_TRUE(server.has_value()) << server.error().chain_text();
  auto token = [&](const std::string& identity) {
    return mint_access_token("brelk-dev", "task-secret", {.identity = identity, .room = "!t:x"},
                             std::chrono::system_clock::now(), std::chrono::seconds(600));
  };
  // One worker: a task that held it while waiting would stall the other.
  rt::Runtime runtime(1);
  const RoomOptions options{.loopback_only = true};
  auto run = [&](rt::Task<void> task) { rt::block_on(runtime.executor(), std::move(task), "room-test"); };

  // The closure is a temporary, but run blocks until the task has finished, so its captures stay
  // valid throughout.
  run([&]() -> rt::Task<void> {
    auto a = co_await connect_room_task((*server)->url(), token("@alice:x"), options);
    EXPECT_TRUE(a.has_value()) << a.error().chain_text();
    auto b = co_await connect_room_task((*server)->url(), token("@bob:x"), options);
    EXPECT_TRUE(b.has_value());
    // The ASSERT macros use a plain return, which a coroutine may not contain, so failures are
    // recorded with EXPECT and the exit is written out.
    if (!a || !b)
      co_return;
    bool seen = false;
    // At most 100 waits of 200 ms, about 20 s, before the event counts as missing.
    for (int i = 0; i < 100 && !seen; ++i) {
      auto e = co_await next_event_task(*a, 200ms);
      auto* joined = e ? std::get_if<event::ParticipantConnected>(&*e) : nullptr;
      seen = joined && joined->participant.identity == "@bob:x";
    }
    EXPECT_TRUE(seen);
    // Arguments are named, not temporaries in the co_await: see executor.h on g++ 12.
    PublishAudioOptions voice;
    auto track = co_await publish_audio_task(*a, std::move(voice));
    EXPECT_TRUE(track.has_value());
    PublishVideoOptions av1{.codec = VideoCodec::av1, .width = 16, .height = 16};
    auto refused = co_await publish_video_task(*a, std::move(av1));
    EXPECT_FALSE(refused.has_value());
    auto stats = co_await stats_task(*a);
    EXPECT_TRUE(stats.has_value());
    co_await close_task(*b);
    bool gone = false;
    for (int i = 0; i < 100 && !gone; ++i) {
      auto e = co_await next_event_task(*a, 200ms);
      gone = e && std::holds_alternative<event::ParticipantDisconnected>(*e);
    }
    EXPECT_TRUE(gone);
    co_await close_task(*a);
    // What was queued, ending with our own leave; then nothing.
    std::optional<RoomEvent> last;
    // An empty result after 10 ms means the queue has run dry; the bound of 1000 keeps an endless
    // stream of events from hanging the test.
    for (int i = 0; i < 1000; ++i) {
      auto e = co_await next_event_task(*a, 10ms);
      if (!e)
        break;
      last = std::move(e);
    }
    auto* ended = last ? std::get_if<event::Disconnected>(&*last) : nullptr;
    EXPECT_NE(ended, nullptr);
    EXPECT_EQ(ended ? ended->reason : DisconnectReason::unknown, DisconnectReason::client_initiated);
  }());
}

}  // namespace
}  // namespace brelk::mediaserver
