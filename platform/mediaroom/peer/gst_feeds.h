/*
 * Declares the three feeds through which a connection's owner sends audio, video or finished RTP
 * packets, and the table they share to find their media section. A feed starts held back: pushes
 * are dropped until release() is called, and nothing here holds it back again. Muting is separate
 * and can be switched either way. The flags are atomic so that pushing threads read them without a
 * lock, while other changing state sits behind a mutex.
 */
#pragma once

// The feeds of our tracks into a GStreamer peer connection, shared by the files that implement it
// (gst_peer*.cpp) and nothing else.

#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/mediaroom/gst/gst_ptr.h"
#include "platform/mediaroom/peer/peer_connection.h"
#include "platform/mediaroom/peer/rtp_codecs.h"
#include "platform/mediaroom/peer/rtp_rewriter.h"
#include "platform/mediaroom/peer/sample_timestamps.h"

namespace brelk::mediaroom {

// The last local description, shared with the feeds so they can tell their media section: webrtcbin
// names a transceiver's mid only once the answer is in.
struct LocalDescription {
  // Guards mids; hold it for every read or write of the map.
  std::mutex m;
  // Media section id by SSRC.
  std::map<std::uint32_t, std::string> mids;
  std::string mid_of(std::uint32_t ssrc);
};

// Sends raw audio samples. References to the appsrc and transceiver are held, so both objects
// outlive the feed's use of them.
class AudioFeed final : public LocalAudioFeed {
 public:
  AudioFeed(GstObjectPtr<GstElement> appsrc, std::uint32_t ssrc,
            GstObjectPtr<GstWebRTCRTPTransceiver> transceiver, std::shared_ptr<LocalDescription> local)
      : appsrc_(std::move(appsrc)),
        ssrc_(ssrc),
        transceiver_(std::move(transceiver)),
        local_(std::move(local)) {}

  void release() override { released_ = true; }
  bool push(const AudioFrame& frame) override;
  void set_muted(bool muted) override { muted_ = muted; }
  std::uint32_t ssrc() const override { return ssrc_; }
  // Looked up on each call, not stored, because the id can become known after the feed is made.
  std::string mid() const override { return local_->mid_of(ssrc_); }

 private:
  GstObjectPtr<GstElement> appsrc_;
  std::uint32_t ssrc_;
  GstObjectPtr<GstWebRTCRTPTransceiver> transceiver_;
  std::shared_ptr<LocalDescription> local_;
  // Guards timestamps_, whose next value depends on the ones before.
  std::mutex timestamps_mutex_;
  SampleTimestamps timestamps_{48000, std::chrono::milliseconds(60)};
  std::atomic<bool> muted_{false};
  std::atomic<bool> released_{false};
};

// Sends packets that are already RTP, rewritten for this feed's SSRC and payload type. There is no
// muting: once released, each packet that can be rewritten is pushed.
class RtpFeed final : public LocalRtpFeed {
 public:
  RtpFeed(GstObjectPtr<GstElement> appsrc, std::uint32_t ssrc, const RtpCodec& codec,
          GstObjectPtr<GstWebRTCRTPTransceiver> transceiver, std::shared_ptr<LocalDescription> local)
      : appsrc_(std::move(appsrc)),
        ssrc_(ssrc),
        rewriter_(ssrc, static_cast<std::uint8_t>(codec.payload_type), codec.video ? 90000 : 48000),
        transceiver_(std::move(transceiver)),
        local_(std::move(local)) {}
  void release() override { released_ = true; }
  void push(std::span<const std::uint8_t> packet) override;
  std::uint32_t ssrc() const override { return ssrc_; }
  std::string mid() const override { return local_->mid_of(ssrc_); }

 private:
  GstObjectPtr<GstElement> appsrc_;
  std::uint32_t ssrc_;
  // Guards rewriter_, which is used by every push.
  std::mutex mutex_;
  RtpRewriter rewriter_;
  GstObjectPtr<GstWebRTCRTPTransceiver> transceiver_;
  std::shared_ptr<LocalDescription> local_;
  std::atomic<bool> released_{false};
};

// Sends raw pictures through one appsrc to one or more encoded layers. The layers differ in SSRC,
// so they are asked for their media sections one by one.
class VideoFeed final : public LocalVideoFeed {
 public:
  // One encoding and the elements that carry it out. The encoding's settings must change together
  // with the elements, as set_encoding does, or encodings() would report what is not in effect.
  struct Layer {
    VideoEncoding encoding;
    GstObjectPtr<GstElement> rate;
    GstObjectPtr<GstElement> size;
    GstObjectPtr<GstElement> valve;
    GstObjectPtr<GstElement> encoder;
  };

  VideoFeed(GstObjectPtr<GstElement> appsrc, VideoCodec codec, int width, int height, int fps,
            std::vector<Layer> layers, std::shared_ptr<LocalDescription> local)
      : appsrc_(std::move(appsrc)),
        codec_(codec),
        width_(width),
        height_(height),
        fps_(fps),
        layers_(std::move(layers)),
        local_(std::move(local)) {}

  void release() override { released_ = true; }
  void set_muted(bool muted) override { muted_ = muted; }
  void push(const VideoFrame& frame) override;
  std::vector<VideoEncoding> encodings() const override;
  Result<void> set_encoding(const VideoEncoding& wanted) override;
  std::vector<std::string> mids() const override;

 private:
  GstObjectPtr<GstElement> appsrc_;
  VideoCodec codec_;
  // Guards the frame size and the layers; mutable so that the const getters can lock it.
  mutable std::mutex mutex_;
  // The size last announced to the appsrc. The constructor's values count as announced already, so
  // a first frame of that size sets no caps.
  int width_;
  int height_;
  // Fixed for the feed's life; it goes into the caps at each change of size, whatever rates the
  // layers are limited to.
  int fps_;
  std::vector<Layer> layers_;
  std::shared_ptr<LocalDescription> local_;
  std::atomic<bool> muted_{false};
  std::atomic<bool> released_{false};
};

}  // namespace brelk::mediaroom
