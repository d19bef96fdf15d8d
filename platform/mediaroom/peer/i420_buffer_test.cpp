/*
 * Fills pictures of several sizes with a known pattern, converts them with i420_buffer and reads
 * them back through a video frame mapped from caps, as an element downstream would. Each row must
 * equal the next stretch of the packed source.
 */
#include "platform/mediaroom/peer/i420_buffer.h"

#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <span>

namespace brelk::mediaroom {
namespace {

// Every row of each plane holds its own bytes, so a row read from the wrong place shows.
VideoFrame numbered_picture(int width, int height) {
  VideoFrame frame{.width = width, .height = height};
  frame.i420.resize(VideoFrame::i420_size(width, height));
  for (std::size_t i = 0; i < frame.i420.size(); ++i) {
    // A row read one to three bytes off, the size of the padding, differs by at least 7 in each
    // byte, so a wrong stride cannot pass as a match.
    frame.i420[i] = static_cast<std::uint8_t>((i * 7 + i / static_cast<std::size_t>(width)) % 251);
  }
  return frame;
}

TEST(I420Buffer, MapsAsTheCapsOfItsSizeDescribeItWithEveryRowInPlace) {
  gst_init(nullptr, nullptr);
  // Width 644 pads only the chroma rows, from 322 to 324 bytes; 646 and 1366 pad every plane; 2
  // pads luma from 2 to 4 and chroma from 1 to 4.
  struct Case {
    int width;
    int height;
  };
  // Widths a multiple of 8 need no padding; the others have padded rows in one or all planes.
  for (const Case c : {Case{640, 360}, Case{646, 362}, Case{644, 240}, Case{1366, 768}, Case{2, 2}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const VideoFrame frame = numbered_picture(c.width, c.height);
    const GstBufferPtr buffer = i420_buffer(frame);
    ASSERT_TRUE(buffer);
    const GstCapsPtr caps(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "width",
                                              G_TYPE_INT, c.width, "height", G_TYPE_INT, c.height, nullptr));
    // The layout comes from the caps alone, independently of the one i420_buffer computed for
    // itself.
    GstVideoInfo info;
    ASSERT_TRUE(gst_video_info_from_caps(&info, caps.get()));
    GstVideoFrame mapped;
    ASSERT_TRUE(gst_video_frame_map(&mapped, &info, buffer.get(), GST_MAP_READ));
    std::span<const std::uint8_t> packed(frame.i420);
    for (guint plane = 0; plane < GST_VIDEO_FRAME_N_PLANES(&mapped); ++plane) {
      const auto row_bytes = static_cast<std::size_t>(GST_VIDEO_FRAME_COMP_WIDTH(&mapped, plane));
      const auto* data = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, plane));
      for (int row = 0; row < GST_VIDEO_FRAME_COMP_HEIGHT(&mapped, plane); ++row) {
        const std::span<const std::uint8_t> got(data + row * GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, plane),
                                                row_bytes);
        ASSERT_TRUE(std::ranges::equal(got, packed.first(row_bytes))) << "plane " << plane << " row " << row;
        packed = packed.subspan(row_bytes);
      }
    }
    // Bytes left over would mean that the planes cover less than the packed picture.
    EXPECT_TRUE(packed.empty());
    gst_video_frame_unmap(&mapped);
  }
}

}  // namespace
}  // namespace brelk::mediaroom
