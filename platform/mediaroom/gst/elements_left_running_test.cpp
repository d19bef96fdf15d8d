#include "platform/mediaroom/gst/elements_left_running.h"

#include <gtest/gtest.h>

#include "platform/mediaroom/gst/gst_ptr.h"

namespace brelk::mediaroom {
namespace {

GstState state_of(GstElement* element) {
  GstState current = GST_STATE_VOID_PENDING;
  gst_element_get_state(element, &current, nullptr, 0);
  return current;
}

TEST(StopElementsLeftRunning, ALockedElementStartedWhileItsPipelineStoppedIsStoppedToo) {
  gst_init(nullptr, nullptr);
  GstObjectPtr<GstElement> pipeline(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr))));
  GstElement* inner = gst_bin_new(nullptr);
  GstElement* queue = gst_element_factory_make("queue", nullptr);
  GstElement* kept = gst_element_factory_make("queue", nullptr);
  ASSERT_NE(queue, nullptr);
  ASSERT_NE(kept, nullptr);
  gst_bin_add_many(GST_BIN(inner), queue, kept, nullptr);
  gst_bin_add(GST_BIN(pipeline.get()), inner);
  gst_element_set_locked_state(queue, TRUE);
  ASSERT_NE(gst_element_set_state(pipeline.get(), GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
  ASSERT_EQ(gst_element_set_state(pipeline.get(), GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
  // Unlocked and started as the pipeline went down: it runs on, its source pad's task waiting for data.
  gst_element_set_locked_state(queue, FALSE);
  ASSERT_NE(gst_element_set_state(queue, GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
  ASSERT_EQ(state_of(queue), GST_STATE_PAUSED);

  stop_elements_left_running(GST_BIN(pipeline.get()));
  EXPECT_EQ(state_of(queue), GST_STATE_NULL);
  EXPECT_EQ(state_of(kept), GST_STATE_NULL);

  // Otherwise releasing the pipeline would wait for the queue's task for good.
  gst_element_set_state(queue, GST_STATE_NULL);
  pipeline.reset();
}

}  // namespace
}  // namespace brelk::mediaroom
