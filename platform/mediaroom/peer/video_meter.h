#pragma once

#include <gst/gst.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/mediaroom/gst/gst_ptr.h"
#include "platform/mediaroom/peer/peer_connection.h"

// Video figures measured on our own pipeline, around one encoder or decoder: the engine's statistics
// carry no frame size, frame rate, frame count or coder name.
namespace brelk::mediaroom {

class VideoMeter {
 public:
  enum class Side { encoder, decoder };

  // Watches `coder`: frames leaving it are counted, their size read from its raw-video pad, and for an
  // encoder the time each picture spent inside it. The meter must outlive the element's pads (the
  // owner keeps it as long as its pipeline).
  VideoMeter(GstElement* coder, Side side);
  ~VideoMeter();
  VideoMeter(const VideoMeter&) = delete;
  VideoMeter& operator=(const VideoMeter&) = delete;

  VideoFigures figures() const;

 private:
  static GstPadProbeReturn on_raw(GstPad*, GstPadProbeInfo* info, gpointer self);
  static GstPadProbeReturn on_coded(GstPad*, GstPadProbeInfo* info, gpointer self);
  void frame_out(GstClockTime pts);

  using Clock = std::chrono::steady_clock;
  GstObjectPtr<GstElement> coder_;
  GstObjectPtr<GstPad> raw_pad_;    // the encoder's input or the decoder's output: the picture size
  GstObjectPtr<GstPad> coded_pad_;  // the encoder's output or the decoder's output: one buffer per frame
  Side side_;
  std::string implementation_;
  bool power_efficient_ = false;
  gulong raw_probe_ = 0;
  gulong coded_probe_ = 0;

  mutable std::mutex mutex_;
  std::uint64_t frames_ = 0;
  // Timestamps of the frames out within the last second of the stream's own time: the rate of the
  // stream, whatever bursts the encoder or decoder worked in.
  std::deque<GstClockTime> recent_;
  Clock::time_point last_out_{};
  std::map<GstClockTime, Clock::time_point> entered_;  // pictures inside the encoder, by timestamp
  Clock::duration encode_time_{};
};

}  // namespace brelk::mediaroom
