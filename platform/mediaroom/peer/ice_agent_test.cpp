/*
 * Builds a real webrtcbin for each loopback setting and reads the libnice agent's upnp property
 * before and after configure_ice_agent.
 */
#include "platform/mediaroom/peer/ice_agent.h"

#include <gtest/gtest.h>
#include <nice/agent.h>

#include "platform/glib/glib_ptr.h"
#include "platform/mediaroom/gst/gst_ptr.h"
#include "platform/mediaroom/peer/gst_engine.h"

namespace brelk::mediaroom {
namespace {

// Gives null when webrtcbin has no ICE object or that object yields no agent, which the test
// asserts against.
glib::ObjectPtr<NiceAgent> nice_agent_of(GstElement* webrtc) {
  GstObject* ice_agent = nullptr;
  g_object_get(webrtc, "ice-agent", &ice_agent, nullptr);
  const GstObjectPtr<GstObject> ice(ice_agent);
  NiceAgent* agent = nullptr;
  if (ice) {
    g_object_get(ice.get(), "agent", &agent, nullptr);
  }
  return glib::ObjectPtr<NiceAgent>(agent);
}

TEST(IceAgent, NeverAsksTheRouterToOpenPorts) {
  ASSERT_TRUE(ensure_media_engine());
  for (const bool loopback_only : {false, true}) {
    const GstObjectPtr<GstElement> webrtc(
        GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("webrtcbin", nullptr))));
    ASSERT_NE(webrtc, nullptr);
    const auto agent = nice_agent_of(webrtc.get());
    ASSERT_NE(agent, nullptr);
    // Starting from TRUE makes a missing property fail the test: the read would leave the value
    // alone, and the last check expects FALSE.
    gboolean upnp = TRUE;
    g_object_get(agent.get(), "upnp", &upnp, nullptr);
    ASSERT_TRUE(upnp) << "the agent's default, which the set-up must turn off";
    configure_ice_agent(webrtc.get(), loopback_only);
    g_object_get(agent.get(), "upnp", &upnp, nullptr);
    EXPECT_FALSE(upnp) << "loopback only: " << loopback_only;
  }
}

}  // namespace
}  // namespace brelk::mediaroom
