#include "app/program/voice_mover.h"

#include <gtest/gtest.h>

#include "base/runtime/test_support.h"
#include "core/state/test_session_host.h"

namespace brelk::app {
namespace {

struct NoWatch final : CallWatch {
  void start(WatchedCall) override {}
};

// The target room reaches the program's own join intact, whether its id fits the string's inline buffer
// or not, and the join's failure is the move's.
TEST(VoiceMover, TheMoveHandsItsRoomToTheJoinAndReportsItsFailure) {
  for (const std::string room : {"!r41:localhost", "!a-room-id-longer-than-any-inline-buffer:localhost"}) {
    SCOPED_TRACE(room);
    boost::asio::io_context io;
    rt::VirtualClock clock;
    state::Brelk brelk = state::make_brelk();
    state::testing::CountingNeighbours neighbours;
    NoWatch watch;
    const VoiceDeps deps{.brelk = brelk,
                         .publisher = neighbours,
                         .shell = neighbours,
                         .services = {},
                         .env = {},
                         .tone = {},
                         .diagnostic_line = {},
                         .clock = clock,
                         .watch = watch};
    VoiceMover mover(deps);

    // Nobody is signed in: the join refuses before it touches any call.
    auto moved = rt::testing::run_to_end(io, mover.move_to(room));
    ASSERT_TRUE(moved) << "the move did not finish";
    ASSERT_FALSE(*moved);
    EXPECT_EQ(moved->error().message(), "not logged in");
  }
}

}  // namespace
}  // namespace brelk::app
