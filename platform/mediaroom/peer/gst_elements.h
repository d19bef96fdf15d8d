#pragma once

// The engine elements and caps a GStreamer peer connection is made of, shared by the files that
// implement it (gst_peer*.cpp, gst_feeds.cpp) and nothing else.

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/mediaroom/gst/gst_ptr.h"
#include "platform/mediaroom/peer/peer_connection.h"
#include "platform/mediaroom/peer/rtp_codecs.h"

namespace brelk::mediaroom {

// The caps of one codec's RTP stream; with `preferences`, what the SDP should also offer (key frame
// requests for video).
GstCapsPtr rtp_caps(const RtpCodec& codec, bool preferences = false);
// The codec that RTP caps describe, as the engine's statistics would: "audio/OPUS", the clock rate, the
// channels of "encoding-params" and the SDP format parameters the caps carry.
CodecStats codec_of_rtp_caps(const GstCaps* caps);
// An SDP format line without its leading payload type ("111 minptime=10" gives "minptime=10"), as the
// statistics name it.
std::string fmtp_parameters(std::string_view line);

// A new element of the factory, floating; null when the engine lacks it.
GstElement* make_element(std::string_view factory);
// The Opus encoder of a sent audio track (a voice or a share's sound): 10 ms frames and the codec's
// low-delay mode, which leaves out the speech modes' 4 ms of extra look-ahead; the tracks' bitrates (48
// kbit/s and up) are well within what its music mode carries.
GstElement* make_audio_encoder(int bitrate, bool dtx);
GstElement* make_video_encoder(VideoCodec codec, int bitrate, int key_frame_interval);
void set_encoder_bitrate(GstElement* encoder, VideoCodec codec, int bitrate);
GstElement* make_payloader(const RtpCodec& codec, std::uint32_t ssrc);
GstElement* make_depayloader(const RtpCodec& codec);

// Sends a key-frame request upstream from the first element of a receiving chain into the engine's RTP
// session, which sends the sender a picture loss indication.
void ask_for_key_frame(GstElement* receiving);

// Where encoded frames leave the pipeline at the appsink `sink` and come back as packets from the appsrc
// `source`, the receivers' key-frame requests reaching `source` go on from `sink` to the encoder: an
// appsrc ends every event that comes up to it.
void pass_key_frame_requests(GstElement* source, GstElement* sink);

// Calls `on_sample` with `state` for every sample reaching the appsink `sink`.
void on_each_sample(GstElement* sink, GstFlowReturn (*on_sample)(GstAppSink*, gpointer), void* state);

// Pulls the sink's next sample and hands its buffer and bytes (and the sample, when `use` takes it).
template <class Use>
GstFlowReturn with_sample(GstAppSink* sink, Use use) {
  const GstSamplePtr sample(gst_app_sink_pull_sample(sink));
  if (!sample)
    return GST_FLOW_OK;
  GstBuffer* buffer = gst_sample_get_buffer(sample.get());
  GstMapInfo map;
  if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    const std::span<const std::uint8_t> bytes(map.data, map.size);
    if constexpr (std::is_invocable_v<Use, GstSample*, GstBuffer*, std::span<const std::uint8_t>>)
      use(sample.get(), buffer, bytes);
    else
      use(buffer, bytes);
    gst_buffer_unmap(buffer, &map);
  }
  return GST_FLOW_OK;
}

// A string property of an object; empty when unset.
std::string string_property(gpointer object, const char* name);

std::uint32_t random_ssrc();

// A pad probe that rewrites (or drops) each buffer through a transform kept by the connection.
struct ProbeTransform {
  using Fn = FrameTransform;
  Fn fn;
};
GstPadProbeReturn transform_probe(GstPad*, GstPadProbeInfo* info, gpointer user);

}  // namespace brelk::mediaroom
