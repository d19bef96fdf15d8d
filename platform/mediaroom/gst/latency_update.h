#pragma once

#include <gst/gst.h>

namespace brelk::mediaroom {

// Has the pipeline that holds `element` settle its latency again, on a thread of GStreamer's own.
//
// A streaming thread must not do it itself: the recalculation takes the pipeline's state lock while the
// thread holds its pad's stream lock, and a state change (stopping the pipeline) holds the state lock
// while it waits for that stream lock to deactivate the pad. Neither would ever go on.
//
// Only the element is held meanwhile: a pipeline released in between is not kept alive, and nothing is
// recalculated.
void recalculate_latency_soon(GstElement* element);

}  // namespace brelk::mediaroom
