/*
 * Checks that a list of watches, each tied to a call, an id and a window label, can stop a whole
 * window at once. The fake call logs the ids it is told to unwatch, so the tests compare the
 * returned count with what really reached the call.
 */
#include "app/screen/stream_watch_list.h"

#include <gtest/gtest.h>

namespace brelk::app {
namespace {

// A call that records the watches it was asked to stop.
struct FakeCall {
  struct Streams {
    std::vector<std::uint64_t> stopped;
    void unwatch(std::uint64_t id) { stopped.push_back(id); }
  };
  Streams& streams() { return streams_; }
  Streams streams_;
};

TEST(StreamWatchList, AClosedWindowStopsOnlyItsOwnWatches) {
  StreamWatchList<FakeCall> list;
  auto call = std::make_shared<FakeCall>();
  list.add(call, 1, "main");
  list.add(call, 2, "stream-0");
  list.add(call, 3, "stream-0");
  EXPECT_EQ(list.stop_window("stream-0"), 2u);
  EXPECT_EQ(call->streams_.stopped, (std::vector<std::uint64_t>{2, 3}));
  EXPECT_EQ(list.stop_window("stream-0"), 0u);  // drained
  EXPECT_EQ(list.stop_window("stream-1"), 0u);  // started nothing
  EXPECT_EQ(list.stop_window("main"), 1u);
}

TEST(StreamWatchList, AWatchIsItsCallAndIdTogether) {
  StreamWatchList<FakeCall> list;
  auto first = std::make_shared<FakeCall>();
  auto second = std::make_shared<FakeCall>();
  list.add(first, 7, "main");
  list.remove(second, 7);  // same id, other call: stays
  EXPECT_EQ(list.stop_window("main"), 1u);
  EXPECT_EQ(first->streams_.stopped, (std::vector<std::uint64_t>{7}));
  list.add(first, 8, "main");
  list.remove(first, 8);
  EXPECT_EQ(list.stop_window("main"), 0u);
}

TEST(StreamWatchList, WatchesOfEndedCallsStopNothing) {
  StreamWatchList<FakeCall> list;
  auto ended = std::make_shared<FakeCall>();
  list.add(ended, 1, "main");
  // This drops the last strong reference the test holds. A count of 0 afterwards shows that the
  // list does not keep a call alive, and that a watch whose call is gone is not counted as
  // stopped.
  ended.reset();
  EXPECT_EQ(list.stop_window("main"), 0u);
}

}  // namespace
}  // namespace brelk::app
