#include "platform/mediaroom/gst/pipeline_stop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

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

// What reaches the SCTP encoder's output pad at the worst moment of its stop: after the encoder
// stopped its task, before its pads are deactivated.
struct LateEvent {
  const char* name;
  GstEvent* (*make)();
  guint association;  // each case its own: a used one would fail the start
};

class StopPipelineSctpEncoder : public testing::TestWithParam<LateEvent> {};

struct SendOnTaskEnd {
  GstPad* src = nullptr;
  const LateEvent* late = nullptr;
  std::atomic<bool> sent{false};
};

// The encoder's output task ending is posted on the bus from the thread that ends it, mid-stop.
GstBusSyncReply send_late_event(GstBus*, GstMessage* message, gpointer data) {
  auto* hook = static_cast<SendOnTaskEnd*>(data);
  if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_STREAM_STATUS)
    return GST_BUS_PASS;
  GstStreamStatusType type = GST_STREAM_STATUS_TYPE_CREATE;
  GstElement* owner = nullptr;
  gst_message_parse_stream_status(message, &type, &owner);
  const bool ending = type == GST_STREAM_STATUS_TYPE_LEAVE || type == GST_STREAM_STATUS_TYPE_DESTROY;
  if (ending && GST_MESSAGE_SRC(message) == GST_OBJECT(hook->src) && !hook->sent.exchange(true))
    gst_pad_send_event(hook->src, hook->late->make());
  return GST_BUS_PASS;
}

TEST_P(StopPipelineSctpEncoder, LeavesNoOutputTaskThatAnEventStartedAgainMidStop) {
  gst_init(nullptr, nullptr);
  GstObjectPtr<GstElement> pipeline(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr))));
  GstElement* encoder = gst_element_factory_make("sctpenc", nullptr);
  ASSERT_NE(encoder, nullptr);
  g_object_set(encoder, "sctp-association-id", GetParam().association, nullptr);
  gst_bin_add(GST_BIN(pipeline.get()), encoder);
  const GstObjectPtr<GstPad> src(gst_element_get_static_pad(encoder, "src"));
  SendOnTaskEnd hook{.src = src.get(), .late = &GetParam()};
  const GstObjectPtr<GstBus> bus(gst_element_get_bus(pipeline.get()));
  gst_bus_set_sync_handler(bus.get(), &send_late_event, &hook, nullptr);
  ASSERT_NE(gst_element_set_state(pipeline.get(), GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);

  std::promise<void> stopped;
  auto done = stopped.get_future();
  std::thread stopping([&] {
    stop_pipeline(pipeline.get());
    stopped.set_value();
  });
  // A task started again waits for packets while it holds the pad's stream lock, so the stop itself
  // would never end; the bound only turns that hang into a failure.
  if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    stopping.detach();
    FAIL() << "stopping the pipeline hung on the encoder's output task";
  }
  stopping.join();
  gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
  EXPECT_TRUE(hook.sent);
  EXPECT_EQ(gst_pad_get_task_state(src.get()), GST_TASK_STOPPED);
  EXPECT_EQ(state_of(encoder), GST_STATE_NULL);
}

INSTANTIATE_TEST_SUITE_P(
    RestartingEvents, StopPipelineSctpEncoder,
    testing::Values(LateEvent{"Reconfigure", [] { return gst_event_new_reconfigure(); }, 4001},
                    LateEvent{"FlushStop", [] { return gst_event_new_flush_stop(TRUE); }, 4002}),
    [](const testing::TestParamInfo<LateEvent>& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace brelk::mediaroom
