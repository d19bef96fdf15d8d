#pragma once

#include "platform/mediaroom/gst/gst_ptr.h"
#include "platform/mediaroom/video_frame.h"

namespace brelk::mediaroom {

// A picture as a buffer laid out the way raw I420 caps of its size describe it: GStreamer pads each
// plane's rows to four bytes, so a picture whose width is not a multiple of 8 does not fit our packed
// planes, and elements would read past them. Null only when the new buffer cannot be written.
GstBufferPtr i420_buffer(const VideoFrame& frame);

}  // namespace brelk::mediaroom
