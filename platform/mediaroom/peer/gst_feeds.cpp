/*
 * Pushes our audio, video and ready-made RTP packets into the appsrc elements at the head of the
 * sending chains. Each push first checks that the feed is released, drops unusable input, and
 * copies what it is given into a buffer the appsrc then takes over. Video encodings can be changed
 * while frames flow, under the same mutex that guards the frame size. Media section ids come from
 * the shared local description, looked up by SSRC.
 */
#include "platform/mediaroom/peer/gst_feeds.h"

#include <gst/app/gstappsrc.h>

#include <algorithm>
#include <cmath>

#include "platform/mediaroom/peer/gst_elements.h"
#include "platform/mediaroom/peer/i420_buffer.h"

namespace brelk::mediaroom {

// Gives an empty string as long as the SSRC has no entry.
std::string LocalDescription::mid_of(std::uint32_t ssrc) {
  std::lock_guard lock(m);
  auto it = mids.find(ssrc);
  return it == mids.end() ? std::string() : it->second;
}

// False means nothing was queued, whether the feed is held back, muted, given no samples or
// refused by the appsrc.
bool AudioFeed::push(const AudioFrame& frame) {
  if (!released_.load() || muted_.load() || frame.samples.empty()) {
    return false;
  }
  const gsize size = frame.samples.size() * sizeof(std::int16_t);
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
  gst_buffer_fill(buffer, 0, frame.samples.data(), size);
  // Timestamps count samples (the RTP clock of the frames), not the moment of each push.
  if (const GstObjectPtr<GstClock> clock(gst_element_get_clock(appsrc_.get())); clock) {
    // Clock time less base time is the pipeline's running time, which buffer timestamps are
    // measured in.
    const GstClockTime now = gst_clock_get_time(clock.get()) - gst_element_get_base_time(appsrc_.get());
    // Counts samples per channel: 960 values in stereo make 480, which at 48000 a second last 10
    // ms. The max keeps a channel count of 0 from dividing by zero.
    const std::size_t samples = frame.samples.size() / static_cast<std::size_t>(std::max(1, frame.channels));
    std::lock_guard lock(timestamps_mutex_);
    const auto at = timestamps_.next(std::chrono::nanoseconds(now), samples);
    GST_BUFFER_PTS(buffer) = static_cast<GstClockTime>(at.count());
    GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(samples, GST_SECOND, 48000);
  }
  return gst_app_src_push_buffer(GST_APP_SRC(appsrc_.get()), buffer) == GST_FLOW_OK;
}

void RtpFeed::push(std::span<const std::uint8_t> packet) {
  if (!released_.load())
    return;
  // Rewriting happens in place, so it works on a copy and leaves the caller's packet as it was.
  GstBufferPtr buffer(gst_buffer_new_memdup(packet.data(), packet.size()));
  GstMapInfo map;
  bool ok = false;
  if (gst_buffer_map(buffer.get(), &map, GST_MAP_WRITE)) {
    std::lock_guard lock(mutex_);
    ok = rewriter_.rewrite(std::span<std::uint8_t>(map.data, map.size));
    gst_buffer_unmap(buffer.get(), &map);
  }
  if (!ok) {
    return;
  }
  gst_app_src_push_buffer(GST_APP_SRC(appsrc_.get()), buffer.release());  // takes the buffer
}

void VideoFeed::push(const VideoFrame& frame) {
  if (!released_.load() || muted_.load() || frame.width < 2 || frame.height < 2 ||
      frame.i420.size() < VideoFrame::i420_size(frame.width, frame.height)) {
    return;
  }
  {
    std::lock_guard lock(mutex_);
    // Caps are set only when the size changes, and before the first buffer of the new size, so
    // that buffer is read by the right layout.
    if (frame.width != width_ || frame.height != height_) {
      width_ = frame.width;
      height_ = frame.height;
      const GstCapsPtr caps(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "width",
                                                G_TYPE_INT, width_, "height", G_TYPE_INT, height_,
                                                "framerate", GST_TYPE_FRACTION, fps_, 1, nullptr));
      gst_app_src_set_caps(GST_APP_SRC(appsrc_.get()), caps.get());
    }
  }
  if (GstBufferPtr buffer = i420_buffer(frame)) {
    gst_app_src_push_buffer(GST_APP_SRC(appsrc_.get()), buffer.release());  // takes the buffer
  }
}

std::vector<VideoEncoding> VideoFeed::encodings() const {
  std::lock_guard lock(mutex_);
  std::vector<VideoEncoding> out;
  for (const auto& l : layers_)
    out.push_back(l.encoding);
  return out;
}

Result<void> VideoFeed::set_encoding(const VideoEncoding& wanted) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(layers_.begin(), layers_.end(),
                         [&](const Layer& l) { return l.encoding.rid == wanted.rid; });
  if (it == layers_.end())
    return fail("media: no encoding \"" + wanted.rid + "\"");
  // Checked before anything is changed, so a refused request leaves the layer as it was. The
  // negated comparison also turns away NaN.
  if (wanted.max_bitrate <= 0 || !(wanted.max_framerate > 0))
    return fail("media: an encoding needs a bitrate and a frame rate above 0");
  g_object_set(it->valve.get(), "drop", wanted.active ? FALSE : TRUE, nullptr);
  set_encoder_bitrate(it->encoder.get(), codec_, wanted.max_bitrate);
  // The property takes whole frames, so 7.5 becomes 8 here, while the stored encoding keeps 7.5.
  g_object_set(it->rate.get(), "max-rate", std::max(1, static_cast<int>(std::ceil(wanted.max_framerate))),
               nullptr);
  it->encoding.active = wanted.active;
  it->encoding.max_bitrate = wanted.max_bitrate;
  it->encoding.max_framerate = wanted.max_framerate;
  return {};
}

std::vector<std::string> VideoFeed::mids() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  // Takes the description's lock while holding mutex_; code that needs both must keep this order.
  for (const auto& l : layers_)
    out.push_back(local_->mid_of(l.encoding.ssrc));
  return out;
}

}  // namespace brelk::mediaroom
