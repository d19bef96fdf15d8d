/*
 * Reaches through webrtcbin's ICE object to the libnice agent and changes its settings, quietly
 * doing nothing if either is absent.
 */
#include "platform/mediaroom/peer/ice_agent.h"

#include <nice/agent.h>

#include "platform/mediaroom/peer/gst_peer.h"

namespace brelk::mediaroom {

void configure_ice_agent(GstElement* webrtc, bool loopback_only) {
  GstObject* ice_agent = nullptr;
  g_object_get(webrtc, "ice-agent", &ice_agent, nullptr);
  const GstObjectPtr<GstObject> ice(ice_agent);
  // Asking for a property the class lacks would log a GLib warning, so it is looked up first.
  if (!ice || !g_object_class_find_property(G_OBJECT_GET_CLASS(ice.get()), "agent")) {
    return;
  }
  NiceAgent* nice_agent = nullptr;
  g_object_get(ice.get(), "agent", &nice_agent, nullptr);
  const glib::ObjectPtr<NiceAgent> agent(nice_agent);
  if (!agent) {
    return;
  }
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(agent.get()), "upnp")) {
    g_object_set(agent.get(), "upnp", FALSE, nullptr);
  }
  // Once an address is added, libnice gathers on the added ones instead of discovering every
  // interface.
  if (loopback_only) {
    NiceAddress address;
    nice_address_init(&address);
    nice_address_set_from_string(&address, "127.0.0.1");
    nice_agent_add_local_address(agent.get(), &address);
  }
}

}  // namespace brelk::mediaroom
