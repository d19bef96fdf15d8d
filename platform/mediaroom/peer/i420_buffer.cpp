/*
 * Copies a tightly packed I420 picture into a new GStreamer buffer row by row, taking plane
 * offsets and strides from GstVideoInfo.
 */
#include "platform/mediaroom/peer/i420_buffer.h"

#include <gst/video/video.h>

#include <algorithm>

namespace brelk::mediaroom {

GstBufferPtr i420_buffer(const VideoFrame& frame) {
  GstVideoInfo info;
  gst_video_info_set_format(&info, GST_VIDEO_FORMAT_I420, static_cast<guint>(frame.width),
                            static_cast<guint>(frame.height));
  GstBufferPtr buffer(gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&info), nullptr));
  GstMapInfo map;
  if (!gst_buffer_map(buffer.get(), &map, GST_MAP_WRITE)) {
    return {};
  }
  // Runs through all three planes without a gap, so the picture must hold every row of the size it
  // states.
  const std::uint8_t* in = frame.i420.data();
  for (guint plane = 0; plane < GST_VIDEO_INFO_N_PLANES(&info); ++plane) {
    // The source moves on by the visible width and the target by the stride. At width 646 a luma
    // row is 646 bytes in 648, a chroma row 323 in 324.
    const auto row_bytes = static_cast<std::size_t>(GST_VIDEO_INFO_COMP_WIDTH(&info, plane));
    const auto rows = static_cast<std::size_t>(GST_VIDEO_INFO_COMP_HEIGHT(&info, plane));
    const auto stride = static_cast<std::size_t>(GST_VIDEO_INFO_PLANE_STRIDE(&info, plane));
    std::uint8_t* out = map.data + GST_VIDEO_INFO_PLANE_OFFSET(&info, plane);
    for (std::size_t row = 0; row < rows; ++row) {
      std::copy_n(in, row_bytes, out + row * stride);
      in += row_bytes;
    }
  }
  gst_buffer_unmap(buffer.get(), &map);
  return buffer;
}

}  // namespace brelk::mediaroom
