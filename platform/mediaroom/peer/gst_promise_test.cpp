/*
 * Checks PromiseReply against a reply from another thread, a reply carrying an error, and no reply
 * within the limit, with a plain GStreamer promise in place of the engine.
 */
#include "platform/mediaroom/peer/gst_promise.h"

#include <gtest/gtest.h>

#include <thread>

namespace brelk::mediaroom {
namespace {

using namespace std::chrono_literals;

TEST(PromiseReply, GivesTheAnswerTheEngineRepliesAndAnErrorForAnErrorOrNoAnswer) {
  gst_init(nullptr, nullptr);
  {
    PromiseReply replied;
    // Declared after the promise, so the thread is joined before the promise is destroyed.
    std::jthread engine([&] {
      gst_promise_reply(replied.promise(), gst_structure_new("answer", "n", G_TYPE_INT, 7, nullptr));
    });
    auto reply = replied.wait("answer", 5s);
    ASSERT_TRUE(reply.has_value()) << reply.error().message();
    int n = 0;
    EXPECT_TRUE(gst_structure_get_int(*reply, "n", &n));
    EXPECT_EQ(n, 7);
  }
  {
    PromiseReply failed;
    const glib::ErrorPtr error(g_error_new_literal(GST_CORE_ERROR, GST_CORE_ERROR_FAILED, "no codec"));
    // Replied before the wait starts: the answer is already noted, so wait() returns without
    // blocking.
    gst_promise_reply(failed.promise(),
                      gst_structure_new("answer", "error", G_TYPE_ERROR, error.get(), nullptr));
    auto reply = failed.wait("offer", 5s);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().message(), "media: offer: no codec");
  }
  {
    // The engine holds the promise and never answers; a reply after the wait gave up is ignored.
    PromiseReply stuck;
    // This extra reference stands for the engine's hold on the promise.
    const GstPromisePtr held(gst_promise_ref(stuck.promise()));
    auto reply = stuck.wait("statistics", 50ms);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().message(), "media: statistics: no answer in time");
    // The timed-out wait has interrupted the promise, so this must pass without a crash.
    gst_promise_reply(held.get(), gst_structure_new_empty("late"));
  }
}

}  // namespace
}  // namespace brelk::mediaroom
