#pragma once

#include <gst/gst.h>

namespace brelk::mediaroom {

// Sets up the ICE agent inside a webrtcbin: never asks the user's router to open ports (UPnP), and,
// for loopback tests, gathers candidates on 127.0.0.1 only.
void configure_ice_agent(GstElement* webrtc, bool loopback_only);

}  // namespace brelk::mediaroom
