#include "platform/mediaroom/gst/latency_update.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "platform/mediaroom/gst/gst_ptr.h"

namespace brelk::mediaroom {
namespace {

using namespace std::chrono_literals;

// Only a broken run waits it out.
constexpr auto kStuck = 30s;

gboolean note_thread(GstBin*, gpointer user) {
  static_cast<std::promise<std::thread::id>*>(user)->set_value(std::this_thread::get_id());
  return TRUE;
}

// The pipeline above a nested element settles its latency on another thread, even while the caller
// holds the pipeline's state lock, as a streaming thread does during a state change.
TEST(RecalculateLatencySoon, ThePipelineAboveTheElementRecalculatesOnAnotherThread) {
  gst_init(nullptr, nullptr);
  GstObjectPtr<GstElement> pipeline(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr))));
  GstElement* inner = gst_bin_new(nullptr);
  GstElement* element = gst_element_factory_make("identity", nullptr);
  ASSERT_NE(element, nullptr);
  gst_bin_add(GST_BIN(inner), element);
  gst_bin_add(GST_BIN(pipeline.get()), inner);
  std::promise<std::thread::id> recalculated;
  g_signal_connect(pipeline.get(), "do-latency", G_CALLBACK(&note_thread), &recalculated);

  GST_STATE_LOCK(pipeline.get());
  recalculate_latency_soon(element);
  GST_STATE_UNLOCK(pipeline.get());
  auto on = recalculated.get_future();
  ASSERT_EQ(on.wait_for(kStuck), std::future_status::ready);
  EXPECT_NE(on.get(), std::this_thread::get_id());
  g_signal_handlers_disconnect_by_data(pipeline.get(), &recalculated);
}

}  // namespace
}  // namespace brelk::mediaroom
