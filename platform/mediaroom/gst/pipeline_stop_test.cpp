#include "platform/mediaroom/gst/pipeline_stop.h"

#include <gtest/gtest.h>

#include "platform/mediaroom/gst/gst_ptr.h"

namespace brelk::mediaroom {
namespace {

GstState state_of(GstElement* element) {
  GstState current = GST_STATE_VOID_PENDING;
  gst_element_get_state(element, &current, nullptr, 0);
  return current;
}

TEST(StopPipeline, AlsoStopsANestedElementThatStartedWhileItsStateWasLocked) {
  gst_init(nullptr, nullptr);
  GstObjectPtr<GstElement> pipeline(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr))));
  GstElement* inner = gst_bin_new(nullptr);
  GstElement* locked = gst_element_factory_make("queue", nullptr);
  GstElement* other = gst_element_factory_make("queue", nullptr);
  ASSERT_NE(locked, nullptr);
  ASSERT_NE(other, nullptr);
  gst_bin_add_many(GST_BIN(inner), locked, other, nullptr);
  gst_bin_add(GST_BIN(pipeline.get()), inner);
  gst_element_set_locked_state(locked, TRUE);
  ASSERT_NE(gst_element_set_state(pipeline.get(), GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
  // Started on its own, as webrtcbin starts its SCTP elements once the DTLS connection is up: the
  // pipeline's state change passes over it, and its source pad's task waits for data meanwhile.
  ASSERT_NE(gst_element_set_state(locked, GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);

  stop_pipeline(pipeline.get());
  EXPECT_EQ(state_of(pipeline.get()), GST_STATE_NULL);
  EXPECT_EQ(state_of(other), GST_STATE_NULL);
  EXPECT_EQ(state_of(locked), GST_STATE_NULL);

  // Otherwise releasing the pipeline would wait for the queue's task for good.
  gst_element_set_state(locked, GST_STATE_NULL);
  pipeline.reset();
}

}  // namespace
}  // namespace brelk::mediaroom
