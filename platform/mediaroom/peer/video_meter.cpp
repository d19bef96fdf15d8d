/*
 * Measures one encoder or decoder through buffer probes on its pads. For an encoder, a picture's
 * entry time is stored under its timestamp and matched when a buffer with that timestamp leaves;
 * every buffer leaving also feeds the frame count and rate. Probe callbacks and the reader of the
 * figures share the counters under one mutex, while the pads, coder name and side stay fixed after
 * construction.
 */
#include "platform/mediaroom/peer/video_meter.h"

#include <cstring>

namespace brelk::mediaroom {
namespace {

// The encoder's aim in bit/s, whichever of the usual properties it names it by; 0 when it has none.
std::uint64_t target_bitrate_of(GstElement* encoder) {
  // The first of these properties that exists decides, even when its value cannot be converted and
  // the result is 0.
  for (const char* name : {"target-bitrate", "bitrate"}) {
    GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(encoder), name);
    if (spec == nullptr)
      continue;
    GValue value = G_VALUE_INIT;
    // The property is read in its own type and then widened, because encoders declare it with
    // different integer types.
    g_value_init(&value, spec->value_type);
    g_object_get_property(G_OBJECT(encoder), name, &value);
    GValue wide = G_VALUE_INIT;
    g_value_init(&wide, G_TYPE_UINT64);
    std::uint64_t bits = 0;
    if (g_value_transform(&value, &wide))
      bits = g_value_get_uint64(&wide);
    g_value_unset(&wide);
    g_value_unset(&value);
    return bits;
  }
  return 0;
}

}  // namespace

// For a decoder both pads are "src", and only the coded one gets a probe, so each frame is counted
// once.
VideoMeter::VideoMeter(GstElement* coder, Side side)
    : coder_(ref_gst_object(coder)),
      raw_pad_(gst_element_get_static_pad(coder, side == Side::encoder ? "sink" : "src")),
      coded_pad_(gst_element_get_static_pad(coder, "src")),
      side_(side) {
  if (GstElementFactory* factory = gst_element_get_factory(coder)) {
    implementation_ = GST_OBJECT_NAME(factory);
    const gchar* klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
    // By GStreamer convention, elements backed by hardware say so in their class string, as in
    // "Codec/Encoder/Video/Hardware".
    power_efficient_ = klass != nullptr && std::strstr(klass, "Hardware") != nullptr;
  }
  if (side_ == Side::encoder && raw_pad_)
    raw_probe_ =
        gst_pad_add_probe(raw_pad_.get(), GST_PAD_PROBE_TYPE_BUFFER, &VideoMeter::on_raw, this, nullptr);
  if (coded_pad_)
    coded_probe_ =
        gst_pad_add_probe(coded_pad_.get(), GST_PAD_PROBE_TYPE_BUFFER, &VideoMeter::on_coded, this, nullptr);
}

// The probes carry this meter as a bare pointer, so they must go before its members do. An id of 0
// means none was added.
VideoMeter::~VideoMeter() {
  if (raw_pad_ && raw_probe_)
    gst_pad_remove_probe(raw_pad_.get(), raw_probe_);
  if (coded_pad_ && coded_probe_)
    gst_pad_remove_probe(coded_pad_.get(), coded_probe_);
}

GstPadProbeReturn VideoMeter::on_raw(GstPad*, GstPadProbeInfo* info, gpointer self) {
  auto* meter = static_cast<VideoMeter*>(self);
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  // Without a timestamp a picture could not be matched on its way out.
  if (buffer == nullptr || !GST_BUFFER_PTS_IS_VALID(buffer))
    return GST_PAD_PROBE_OK;
  std::lock_guard lock(meter->mutex_);
  // A picture the encoder drops never comes out: keep the waiting list short.
  while (meter->entered_.size() >= 64)
    meter->entered_.erase(meter->entered_.begin());
  meter->entered_.insert_or_assign(GST_BUFFER_PTS(buffer), Clock::now());
  return GST_PAD_PROBE_OK;
}

GstPadProbeReturn VideoMeter::on_coded(GstPad*, GstPadProbeInfo* info, gpointer self) {
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  if (buffer != nullptr)
    static_cast<VideoMeter*>(self)->frame_out(GST_BUFFER_PTS(buffer));
  return GST_PAD_PROBE_OK;
}

void VideoMeter::frame_out(GstClockTime pts) {
  const auto now = Clock::now();
  std::lock_guard lock(mutex_);
  ++frames_;
  last_out_ = now;
  const GstClockTime stamp =
      GST_CLOCK_TIME_IS_VALID(pts)
          ? pts
          : static_cast<GstClockTime>(std::chrono::nanoseconds(now.time_since_epoch()).count());
  // Clearing also protects the subtraction below, which is unsigned and would wrap if the front
  // were later than the new stamp.
  if (!recent_.empty() && stamp < recent_.back())
    recent_.clear();  // the timeline started again
  recent_.push_back(stamp);
  // The stamp just added is 0 away from itself, so the deque never runs empty. At 25 frames a
  // second, the frame at 1000 ms pushes out the one at 0 ms and 25 remain.
  while (stamp - recent_.front() >= GST_SECOND)
    recent_.pop_front();
  if (side_ == Side::encoder && GST_CLOCK_TIME_IS_VALID(pts)) {
    if (auto it = entered_.find(pts); it != entered_.end()) {
      encode_time_ += now - it->second;
      // Pictures that went in before this one and never came out were dropped.
      entered_.erase(entered_.begin(), std::next(it));
    }
  }
}

VideoFigures VideoMeter::figures() const {
  VideoFigures out;
  out.implementation = implementation_;
  out.power_efficient = power_efficient_;
  if (raw_pad_) {
    // There are no caps until the pad has negotiated a format; the size then keeps its default.
    if (const GstCapsPtr caps(gst_pad_get_current_caps(raw_pad_.get())); caps) {
      const GstStructure* s = gst_caps_get_structure(caps.get(), 0);
      gst_structure_get_int(s, "width", &out.width);
      gst_structure_get_int(s, "height", &out.height);
    }
  }
  if (side_ == Side::encoder)
    out.target_bitrate = target_bitrate_of(coder_.get());
  // Before the first frame the deque is empty, so the rate is 0 whatever last_out_ holds.
  const auto now = Clock::now();
  std::lock_guard lock(mutex_);
  out.frames = frames_;
  // A stream that stopped has no rate.
  out.frames_per_second =
      now - last_out_ > std::chrono::seconds(1) ? 0.0 : static_cast<double>(recent_.size());
  out.total_encode_seconds = std::chrono::duration<double>(encode_time_).count();
  return out;
}

}  // namespace brelk::mediaroom
