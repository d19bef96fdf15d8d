#include <gst/app/gstappsrc.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cstring>

#include "platform/mediaroom/gst/latency_update.h"
#include "platform/mediaroom/peer/gst_peer.h"
#include "platform/mediaroom/peer/received_audio_probes.h"

namespace brelk::mediaroom {

void GstPeerConnection::request_key_frame(const std::string& mid) {
  std::vector<GstObjectPtr<GstElement>> sinks;
  {
    std::lock_guard lock(mutex_);
    for (auto it = receivers_.lower_bound({mid, 0}); it != receivers_.end() && it->first.first == mid; ++it)
      sinks.push_back(ref_gst_object(it->second));
  }
  for (const auto& sink : sinks)
    ask_for_key_frame(sink.get());
}

void GstPeerConnection::request_key_frame(const std::string& mid, std::uint32_t ssrc) {
  GstObjectPtr<GstElement> sink;
  {
    std::lock_guard lock(mutex_);
    auto it = receivers_.find({mid, ssrc});
    if (it == receivers_.end())
      return;
    sink = ref_gst_object(it->second);
  }
  ask_for_key_frame(sink.get());
}

void GstPeerConnection::on_pad_added(GstElement*, GstPad* pad, gpointer user) {
  auto* self = static_cast<GstPeerConnection*>(user);
  if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
    return;
  self->receive_pad(pad);
}

void GstPeerConnection::on_new_jitter_buffer(GstElement*, GstElement* jitter_buffer, guint, guint ssrc,
                                             gpointer user) {
  auto* self = static_cast<GstPeerConnection*>(user);
  ReceivedAudio& received = self->received_audio(ssrc);
  count_jitter_buffer(jitter_buffer, received.tally);
  if (const auto floor = self->settings_.audio_jitter_floor_ms) {
    auto sizing = std::make_unique<JitterBufferSizing>(
        jitter_buffer, AdaptiveJitterLatency::Limits{.floor = std::chrono::milliseconds(*floor)});
    std::lock_guard lock(self->mutex_);
    received.sizings.push_back(std::move(sizing));
  }
}

// Every received RTP packet passes rtpbin's receiving pad of its session before the engine finds its
// stream a section: there the packets that name their section are read.
void GstPeerConnection::on_rtpbin_pad_added(GstElement*, GstPad* pad, gpointer user) {
  const glib::CharPtr name(gst_pad_get_name(pad));
  if (GST_PAD_DIRECTION(pad) != GST_PAD_SINK || !g_str_has_prefix(name.get(), "recv_rtp_sink_"))
    return;
  gst_pad_add_probe(pad,
                    static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                    &GstPeerConnection::observe_received_rtp, user, nullptr);
}

GstPadProbeReturn GstPeerConnection::observe_received_rtp(GstPad*, GstPadProbeInfo* info, gpointer user) {
  auto& mids = static_cast<GstPeerConnection*>(user)->received_mids_;
  auto observe = [&mids](GstBuffer* buffer) {
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
      return;
    mids.observe(std::span<const std::uint8_t>(map.data, map.size));
    gst_buffer_unmap(buffer, &map);
  };
  if (GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
      (info->type & GST_PAD_PROBE_TYPE_BUFFER) && buffer) {
    observe(buffer);
  } else if (GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
             (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) && list) {
    for (guint i = 0; i < gst_buffer_list_length(list); ++i)
      observe(gst_buffer_list_get(list, i));
  }
  return GST_PAD_PROBE_OK;
}

GstPeerConnection::ReceivedAudio& GstPeerConnection::received_audio(std::uint32_t ssrc) {
  std::lock_guard lock(mutex_);
  auto& entry = received_audio_[ssrc];
  if (!entry)
    entry = std::make_unique<ReceivedAudio>();
  return *entry;
}

void GstPeerConnection::receive_pad(GstPad* pad) {
  std::string mid;
  GstWebRTCRTPTransceiver* transceiver = nullptr;
  g_object_get(pad, "transceiver", &transceiver, nullptr);
  if (const GstObjectPtr<GstWebRTCRTPTransceiver> owned(transceiver); owned) {
    mid = string_property(owned.get(), "mid");
  }
  std::string stream_id;
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(pad), "msid")) {
    stream_id = string_property(pad, "msid");
  }
  std::uint32_t ssrc = 0;
  std::string encoding;
  gint clock_rate = 0;
  if (const GstCapsPtr caps(gst_pad_get_current_caps(pad)); caps) {
    const GstStructure* s = gst_caps_get_structure(caps.get(), 0);
    guint value = 0;
    if (gst_structure_get_uint(s, "ssrc", &value))
      ssrc = value;
    const gchar* name = gst_structure_get_string(s, "encoding-name");
    encoding = name ? name : "";
    gst_structure_get_int(s, "clock-rate", &clock_rate);
    std::lock_guard lock(mutex_);
    received_codecs_[ssrc] = codec_of_rtp_caps(caps.get());
  }
  // The section the stream's packets name: the engine places right only the streams the remote description
  // lists.
  if (auto named = received_mids_.mid_of(ssrc))
    mid = std::move(*named);
  const auto codec = rtp_codec_named(encoding);
  auto own_frames = callbacks_.transform_received ? make_frame_depacketizer(encoding) : std::nullopt;
  std::vector<GstElement*> chain;
  if (!codec) {
    chain.push_back(make_element("fakesink"));
  } else if (settings_.receive == PeerSettings::Receive::rtp) {
    chain.push_back(
        make_appsink(mid, nullptr, &GstPeerConnection::on_rtp_sample, nullptr, settings_.sink_sync));
  } else if (own_frames) {
    // Frames whose payload is encrypted: the engine's depayloaders would read into it.
    chain.push_back(depacketize_into_decoder(mid, ssrc, *codec, std::move(*own_frames)));
  } else {
    GstElement* depay = make_depayloader(*codec);
    if (callbacks_.transform_received) {
      add_transform(depay, "src", [this, mid, encoding](std::span<const std::uint8_t> frame) {
        return callbacks_.transform_received(mid, encoding, frame);
      });
    }
    chain.push_back(depay);
    if (codec->video) {
      add_video_decoding(mid, ssrc, *codec, chain);
    } else {
      ReceivedAudio& counted = received_audio(ssrc);
      GstElement* decoder = make_element(codec->decoder);
      if (decoder)
        count_decoder_gaps(decoder, counted.tally);
      chain.push_back(decoder);
      chain.push_back(make_element("audioconvert"));
      chain.push_back(make_element("audioresample"));
      const GstCapsPtr raw(
          gst_caps_from_string("audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved"));
      chain.push_back(make_appsink(mid, raw.get(), &GstPeerConnection::on_audio_sample, &counted.tally,
                                   settings_.audio_sink_sync));
      std::lock_guard lock(mutex_);
      counted.decoded = true;
      for (const auto& sizing : counted.sizings)
        sizing->audio_stream(static_cast<std::uint32_t>(std::max(clock_rate, 0)));
    }
  }
  start_chain(chain);
  const GstObjectPtr<GstPad> sink(gst_element_get_static_pad(chain.front(), "sink"));
  gst_pad_link(pad, sink.get());
  // The pipeline's latency was settled before this chain existed: without the jitter buffer's depth in
  // it, a synchronised sink would find every frame late and the buffer would absorb nothing.
  if (settings_.sink_sync || settings_.audio_sink_sync)
    recalculate_latency_soon(chain.front());
  if (codec) {
    std::lock_guard lock(mutex_);
    receivers_[{mid, ssrc}] = chain.front();
  }
  if (codec && callbacks_.on_remote_track) {
    callbacks_.on_remote_track(mid, stream_id, ssrc, std::string(codec->encoding_name));
  }
}

// Appends the decoder of encoded frames and the sink of the pictures to `chain`; the decoder is
// metered under the stream's SSRC.
void GstPeerConnection::add_video_decoding(const std::string& mid, std::uint32_t ssrc, const RtpCodec& codec,
                                           std::vector<GstElement*>& chain) {
  GstElement* decoder = make_element(codec.decoder);
  if (decoder)
    add_meter(ssrc, decoder, VideoMeter::Side::decoder);
  chain.push_back(decoder);
  chain.push_back(make_element("videoconvert"));
  const GstCapsPtr raw(gst_caps_from_string("video/x-raw,format=I420"));
  chain.push_back(
      make_appsink(mid, raw.get(), &GstPeerConnection::on_video_sample, nullptr, settings_.sink_sync));
}

// The sink of a received track's RTP packets, which are put together into frames here, transformed
// (decrypted) and handed to a decoding chain of their own; returns the sink.
GstElement* GstPeerConnection::depacketize_into_decoder(const std::string& mid, std::uint32_t ssrc,
                                                        const RtpCodec& codec,
                                                        FrameDepacketizer depacketizer) {
  GstElement* source = make_element("appsrc");
  const GstCapsPtr caps(gst_caps_from_string(std::string(codec.frame_caps).c_str()));
  g_object_set(source, "caps", caps.get(), "format", GST_FORMAT_TIME, "is-live", TRUE, "do-timestamp", TRUE,
               nullptr);
  std::vector<GstElement*> decoding{source};
  add_video_decoding(mid, ssrc, codec, decoding);
  start_chain(decoding);
  GstElement* sink = make_element("appsink");
  g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
  auto state = std::make_unique<OwnFrames>(
      OwnFrames{this, mid, std::string(codec.encoding_name), std::move(depacketizer), source, sink});
  on_each_sample(sink, &GstPeerConnection::on_own_rtp, state.get());
  std::lock_guard lock(mutex_);
  own_frames_.push_back(std::move(state));
  return sink;
}

GstFlowReturn GstPeerConnection::on_own_rtp(GstAppSink* sink, gpointer user) {
  auto* own = static_cast<OwnFrames*>(user);
  return with_sample(sink, [own](GstBuffer*, std::span<const std::uint8_t> packet) {
    auto out = own->depacketizer.push(packet);
    if (out.request_key_frame)
      ask_for_key_frame(own->sink);
    if (!out.frame)
      return;
    auto plain = own->owner->callbacks_.transform_received(own->mid, own->encoding, out.frame->data);
    if (!plain)
      return;
    GstBuffer* buffer = gst_buffer_new_memdup(plain->data(), plain->size());
    if (!out.frame->key_frame)
      GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
    gst_app_src_push_buffer(GST_APP_SRC(own->source), buffer);
  });
}

GstElement* GstPeerConnection::make_appsink(const std::string& mid, GstCaps* caps,
                                            GstFlowReturn (*on_sample)(GstAppSink*, gpointer),
                                            ReceivedAudioTally* tally, bool sync) {
  GstElement* sink = gst_element_factory_make("appsink", nullptr);
  // Frames are handed over, not rendered: no time is set aside for processing before their play-out.
  g_object_set(sink, "sync", sync ? TRUE : FALSE, "async", FALSE, "processing-deadline",
               static_cast<guint64>(0), nullptr);
  if (caps)
    g_object_set(sink, "caps", caps, nullptr);
  auto remote = std::make_unique<RemoteSink>(RemoteSink{this, mid, {}, tally});
  on_each_sample(sink, on_sample, remote.get());
  std::lock_guard lock(mutex_);
  remote_sinks_.push_back(std::move(remote));
  return sink;
}

// Decoded pictures, copied into tight I420 whatever strides the decoder used.
GstFlowReturn GstPeerConnection::on_video_sample(GstAppSink* sink, gpointer user) {
  auto* remote = static_cast<RemoteSink*>(user);
  const GstSamplePtr sample(gst_app_sink_pull_sample(sink));
  if (!sample)
    return GST_FLOW_OK;
  GstVideoInfo info;
  GstCaps* caps = gst_sample_get_caps(sample.get());
  GstBuffer* buffer = gst_sample_get_buffer(sample.get());
  GstVideoFrame mapped;
  if (caps && buffer && gst_video_info_from_caps(&info, caps) &&
      gst_video_frame_map(&mapped, &info, buffer, GST_MAP_READ)) {
    VideoFrame frame;
    frame.width = GST_VIDEO_INFO_WIDTH(&info) & ~1;
    frame.height = GST_VIDEO_INFO_HEIGHT(&info) & ~1;
    frame.timestamp_us =
        GST_BUFFER_PTS_IS_VALID(buffer) ? static_cast<std::int64_t>(GST_BUFFER_PTS(buffer) / GST_USECOND) : 0;
    frame.i420.resize(VideoFrame::i420_size(frame.width, frame.height));
    std::uint8_t* out = frame.i420.data();
    for (int plane = 0; plane < 3; ++plane) {
      const int w = plane == 0 ? frame.width : frame.width / 2;
      const int h = plane == 0 ? frame.height : frame.height / 2;
      const auto* in = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, plane));
      const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, plane);
      for (int row = 0; row < h; ++row) {
        std::memcpy(out, in + static_cast<std::ptrdiff_t>(row) * stride, static_cast<std::size_t>(w));
        out += w;
      }
    }
    gst_video_frame_unmap(&mapped);
    if (frame.width >= 2 && frame.height >= 2 && remote->owner->callbacks_.on_video_frame)
      remote->owner->callbacks_.on_video_frame(remote->mid, std::move(frame));
  }
  return GST_FLOW_OK;
}

GstFlowReturn GstPeerConnection::on_audio_sample(GstAppSink* sink, gpointer user) {
  auto* remote = static_cast<RemoteSink*>(user);
  with_sample(sink, [remote](GstBuffer*, std::span<const std::uint8_t> bytes) {
    const auto* samples = reinterpret_cast<const std::int16_t*>(bytes.data());
    const std::size_t count = bytes.size() / sizeof(std::int16_t);
    remote->pending.insert(remote->pending.end(), samples, samples + count);
    remote->tally->audio_delivered({samples, count});
  });
  auto& cb = remote->owner->callbacks_.on_audio_frame;
  std::size_t used = 0;
  while (remote->pending.size() - used >= static_cast<std::size_t>(kSamplesPer10ms)) {
    AudioFrame frame;
    frame.samples.assign(remote->pending.begin() + static_cast<std::ptrdiff_t>(used),
                         remote->pending.begin() + static_cast<std::ptrdiff_t>(used + kSamplesPer10ms));
    used += kSamplesPer10ms;
    if (cb)
      cb(remote->mid, std::move(frame));
  }
  remote->pending.erase(remote->pending.begin(), remote->pending.begin() + static_cast<std::ptrdiff_t>(used));
  return GST_FLOW_OK;
}

GstFlowReturn GstPeerConnection::on_rtp_sample(GstAppSink* sink, gpointer user) {
  auto* remote = static_cast<RemoteSink*>(user);
  return with_sample(sink, [remote](GstBuffer*, std::span<const std::uint8_t> packet) {
    if (remote->owner->callbacks_.on_rtp_packet)
      remote->owner->callbacks_.on_rtp_packet(remote->mid, packet);
  });
}

}  // namespace brelk::mediaroom
