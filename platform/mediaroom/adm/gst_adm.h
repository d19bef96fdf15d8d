#pragma once

#include <memory>

#include "platform/mediaroom/adm/adm_proxy.h"

namespace brelk::mediaroom {

// The media engine's own sound devices: the sound server's sources and sinks as GStreamer lists them,
// captured and played by GStreamer pipelines of their own.
std::shared_ptr<AdmProxy> make_gst_adm();

}  // namespace brelk::mediaroom
