#include "platform/shell/main_thread.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/glib/glib_ptr.h"

namespace brelk::shell {
namespace {

void run_pending(GMainContext* context) {
  while (g_main_context_iteration(context, FALSE)) {
  }
}

TEST(UnrefOnMainThread, ReleasesAtOnceOnTheMainThreadAndAtItsNextTurnFromAnyOther) {
  GMainContext* main = g_main_context_default();
  ASSERT_TRUE(g_main_context_acquire(main));
  const glib::ObjectPtr<GObject> object(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
  auto shared = [&] { return MainThreadObjectPtr<GObject>(glib::ref_object(object.get()).release()); };

  shared().reset();
  EXPECT_EQ(object->ref_count, 1u);

  std::thread([held = shared()]() mutable { held.reset(); }).join();
  EXPECT_EQ(object->ref_count, 2u);
  run_pending(main);
  EXPECT_EQ(object->ref_count, 1u);
  g_main_context_release(main);
}

// GTK and GIO are called from the event pump's workers (desktop notifications among them): the call
// must wait for the main loop's thread, never run on the worker.
TEST(PostToMain, RunsOnTheMainContextsThreadNotOnThePoster) {
  GMainContext* main = g_main_context_default();
  ASSERT_TRUE(g_main_context_acquire(main));
  std::thread::id ran_on;
  std::thread([&] { post_to_main([&] { ran_on = std::this_thread::get_id(); }); }).join();
  EXPECT_EQ(ran_on, std::thread::id());
  run_pending(main);
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  g_main_context_release(main);
}

}  // namespace
}  // namespace brelk::shell
