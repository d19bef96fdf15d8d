/*
 * Builds and takes down the sending chains of a peer connection, from an appsrc to a request pad
 * of webrtcbin. Audio and forwarded RTP are single chains put together by link_sender; video goes
 * through a tee into a branch per encoding, with its own SSRC and webrtcbin pad. Both ways meet in
 * link_to_webrtc, then file their elements and pads in senders_ under the stream id, where
 * remove_track finds them. Elements are started last, once linked and filed. Pad probes and
 * appsink callbacks get raw pointers to state that the connection's lists own; mutex_ guards those
 * lists and senders_.
 */
#include <gst/app/gstappsrc.h>
#include <gst/audio/audio.h>
#include <gst/rtp/rtp.h>

#include <algorithm>
#include <cmath>

#include "platform/mediaroom/codec/h264_nal.h"
#include "platform/mediaroom/peer/gst_peer.h"

namespace brelk::mediaroom {

// Chain: appsrc, audioconvert, audioresample, encoder, rtpopuspay, capsfilter. The returned feed
// holds its own reference to the appsrc, and raw audio enters there.
Result<std::shared_ptr<LocalAudioFeed>> GstPeerConnection::add_audio_track(AudioTrackSettings track) {
  GstElement* src = gst_element_factory_make("appsrc", nullptr);
  GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
  GstElement* resample = gst_element_factory_make("audioresample", nullptr);
  GstElement* encoder = make_audio_encoder(track.bitrate, track.dtx);
  GstElement* payloader = gst_element_factory_make("rtpopuspay", nullptr);
  GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
  GstElement* level = gst_element_factory_make("rtphdrextclientaudiolevel", nullptr);
  if (!src || !convert || !resample || !encoder || !payloader || !filter || !level) {
    return fail("media: missing audio elements");
  }
  // Media servers tell who speaks from the level each packet carries, not from its payload.
  const GstObjectPtr<GstRTPHeaderExtension> level_extension(
      GST_RTP_HEADER_EXTENSION(gst_object_ref_sink(level)));
  // The id must be set before the extension is added, because the payloader writes the extension
  // under the id it carries.
  gst_rtp_header_extension_set_id(level_extension.get(), kAudioLevelExtensionId);
  g_signal_emit_by_name(payloader, "add-extension", level_extension.get());
  const GstCapsPtr raw(
      gst_caps_from_string("audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved"));
  // Live voice: when the engine falls behind, the oldest frames go rather than latency growing. The
  // feed stamps each frame itself.
  g_object_set(src, "caps", raw.get(), "format", GST_FORMAT_TIME, "is-live", TRUE, "do-timestamp", FALSE,
               "max-time", static_cast<guint64>(100 * GST_MSECOND), "leaky-type",
               2 /* downstream: drop the oldest */, nullptr);
  // One SSRC goes to the payloader, the transceiver and the feed. If they differed, the offer
  // would announce a stream other than the one in the packets.
  const std::uint32_t ssrc = random_ssrc();
  // The filter behind the payloader takes its caps from kOpusRtp, so the payload type set here has
  // to agree with them or the two cannot negotiate.
  g_object_set(payloader, "pt", 111, "ssrc", ssrc, nullptr);
  g_object_set(filter, "caps", rtp_caps(kOpusRtp).get(), nullptr);
  if (track.transform_sent) {
    add_transform(encoder, "src", std::move(track.transform_sent));
  }
  // The probes go in before link_sender starts the elements. The level is stamped at the
  // payloader's sink, downstream of the encoder's source pad where the transform sits, so it lands
  // on the buffer the payloader really reads.
  send_audio_level(src, payloader);
  auto transceiver =
      link_sender({src, convert, resample, encoder, payloader, filter}, track.stream_id, ssrc, kOpusRtp);
  if (!transceiver) {
    return std::unexpected(transceiver.error());
  }
  return std::make_shared<AudioFeed>(ref_gst_object(src), ssrc, std::move(*transceiver), local_);
}

// The payloader writes each packet's level from the audio level meta of the encoded frame; the encoder
// does not carry metas over, so the level of the raw audio that went in is stamped on what comes out.
void GstPeerConnection::send_audio_level(GstElement* raw_source, GstElement* payloader) {
  // The state is on the heap because both probes keep its bare address. Moving the unique_ptr into
  // the list, or growing the list, does not move the state itself. The probes have no destroy
  // notify, so the list must keep the state for as long as they can run.
  auto state = std::make_unique<SentAudioLevel>();
  const GstObjectPtr<GstPad> raw(gst_element_get_static_pad(raw_source, "src"));
  gst_pad_add_probe(raw.get(), GST_PAD_PROBE_TYPE_BUFFER, &measure_audio_level, state.get(), nullptr);
  const GstObjectPtr<GstPad> encoded(gst_element_get_static_pad(payloader, "sink"));
  gst_pad_add_probe(encoded.get(), GST_PAD_PROBE_TYPE_BUFFER, &stamp_audio_level, state.get(), nullptr);
  std::lock_guard lock(mutex_);
  sent_audio_levels_.push_back(std::move(state));
}

// Runs for each raw buffer that leaves the appsrc. A buffer that cannot be mapped still flows on,
// and the level of the one before stays in force.
GstPadProbeReturn GstPeerConnection::measure_audio_level(GstPad*, GstPadProbeInfo* info, gpointer user) {
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  GstMapInfo map;
  if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ))
    return GST_PAD_PROBE_OK;
  // The source's caps make these mono 16-bit samples.
  const std::span samples(reinterpret_cast<const std::int16_t*>(map.data), map.size / sizeof(std::int16_t));
  static_cast<SentAudioLevel*>(user)->level = audio_level_of(samples);
  gst_buffer_unmap(buffer, &map);
  return GST_PAD_PROBE_OK;
}

// Runs for each encoded buffer that enters the payloader and uses the latest level measured.
// Encoder and source need not cut the audio into equal pieces, so this is the most recent level,
// not an exact match per frame.
GstPadProbeReturn GstPeerConnection::stamp_audio_level(GstPad*, GstPadProbeInfo* info, gpointer user) {
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  if (!buffer)
    return GST_PAD_PROBE_OK;
  // Adding a meta needs a writable buffer. The call may give up the old buffer and return a copy,
  // so the probe info must be pointed at the result; otherwise the pad would go on with a buffer
  // it no longer owns.
  buffer = gst_buffer_make_writable(buffer);
  GST_PAD_PROBE_INFO_DATA(info) = buffer;
  const std::uint8_t level = static_cast<SentAudioLevel*>(user)->level;
  // The meta counts in dB below full scale, so 0 is loudest and a smaller number is louder. The
  // last argument marks voice activity: true for anything louder than kSilentAudioLevel.
  gst_buffer_add_audio_level_meta(buffer, level, level < kSilentAudioLevel);
  return GST_PAD_PROBE_OK;
}

// One appsrc feeds a tee, and each encoding hangs its own branch on it: queue, scaler, rate
// limiter, size filter, valve, encoder, payloader, caps filter. The settings are checked before
// any element is made.
Result<std::shared_ptr<LocalVideoFeed>> GstPeerConnection::add_video_track(VideoTrackSettings track) {
  const auto codec = rtp_video_codec(track.codec);
  if (!codec) {
    return fail("media: " + std::string(codec_mime(track.codec)) + " cannot be sent by this media engine");
  }
  // Two is the least size that survives the rounding to even numbers below; a width of 1 would
  // become 0.
  if (track.encodings.empty() || track.width < 2 || track.height < 2) {
    return fail("media: a video track needs a size and at least one encoding");
  }
  double top_rate = 1;
  for (const auto& e : track.encodings) {
    // Written as !(x > 0) so that a NaN frame rate is refused too, which x <= 0 would let through.
    if (e.width < 2 || e.height < 2 || e.max_bitrate <= 0 || !(e.max_framerate > 0))
      return fail("media: every encoding needs a size, a bitrate and a frame rate");
    top_rate = std::max(top_rate, e.max_framerate);
  }
  // The source caps need a whole rate that covers the fastest encoding: 15 and 29.97 give 30. As
  // top_rate starts at 1, an encoding of 0.5 still gives 1.
  const int fps = static_cast<int>(std::ceil(top_rate));
  GstElement* src = make_element("appsrc");
  GstElement* tee = make_element("tee");
  if (!src || !tee) {
    return fail("media: missing video elements");
  }
  const GstCapsPtr raw(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "width",
                                           G_TYPE_INT, track.width, "height", G_TYPE_INT, track.height,
                                           "framerate", GST_TYPE_FRACTION, fps, 1, nullptr));
  // Live pictures: when the encoders fall behind, the oldest go rather than latency growing.
  g_object_set(src, "caps", raw.get(), "format", GST_FORMAT_TIME, "is-live", TRUE, "do-timestamp", TRUE,
               "max-buffers", static_cast<guint64>(2), "leaky-type", 2 /* downstream */, nullptr);
  // Without this the tee would return an error to the source whenever no branch is linked to it,
  // and the source would stop.
  g_object_set(tee, "allow-not-linked", TRUE, nullptr);
  // Collects the source, the tee and the elements of every branch, so that one entry in senders_
  // covers the whole track.
  std::vector<GstElement*> all{src, tee};
  for (GstElement* e : all)
    gst_bin_add(GST_BIN(pipeline_.get()), e);
  if (!gst_element_link(src, tee)) {
    return fail("media: cannot link the video source");
  }
  std::vector<VideoFeed::Layer> layers;
  // Encrypted frames cannot go through the engine's packetizers, which read the whole frame: they
  // leave the pipeline after the encoder and come back as our own RTP packets.
  const bool own_packets = static_cast<bool>(track.make_transform_sent);
  std::vector<GstObjectPtr<GstPad>> pads;
  GstObjectPtr<GstWebRTCRTPTransceiver> first_transceiver;
  // Taken by value: the SSRC is filled in on the copy, which then goes into the layer given to the
  // feed.
  for (auto encoding : track.encodings) {
    encoding.ssrc = random_ssrc();
    // The queue's streaming thread runs the encoder and is named after it ("EncoderQueue<ssrc>:src",
    // cut to 15 bytes), so the share can find its encoder threads; the ssrc keeps the name unique.
    const std::string queue_name = "EncoderQueue" + std::to_string(encoding.ssrc);
    GstElement* queue = gst_element_factory_make("queue", queue_name.c_str());
    GstElement* scale = make_element("videoscale");
    GstElement* rate = make_element("videorate");
    GstElement* size = make_element("capsfilter");
    GstElement* valve = make_element("valve");
    GstElement* encoder = make_video_encoder(track.codec, encoding.max_bitrate, fps * 3);
    // With own packets an appsink takes the payloader's place and a second appsrc brings the
    // finished packets back in.
    GstElement* payloader = own_packets ? make_element("appsink") : make_payloader(*codec, encoding.ssrc);
    GstElement* packets = own_packets ? make_element("appsrc") : nullptr;
    GstElement* filter = make_element("capsfilter");
    if (!queue || !scale || !rate || !size || !valve || !encoder || !payloader || !filter ||
        (own_packets && !packets)) {
      return fail("media: missing elements for " + std::string(codec_mime(track.codec)));
    }
    // Zero switches off the byte and time limits, so two buffers are the only bound. Being leaky,
    // a full queue drops its oldest picture instead of blocking the tee, and a slow encoder does
    // not hold up the other encodings.
    g_object_set(queue, "max-size-buffers", 2u, "max-size-bytes", 0u, "max-size-time",
                 static_cast<guint64>(0), nullptr);
    gst_util_set_object_arg(G_OBJECT(queue), "leaky", "downstream");
    // Only drops pictures and never repeats one to fill up a rate. The limit is a whole number,
    // rounded up: 29.97 becomes 30 and 0.5 becomes 1.
    g_object_set(rate, "drop-only", TRUE, "max-rate",
                 std::max(1, static_cast<int>(std::ceil(encoding.max_framerate))), nullptr);
    // Clearing the lowest bit makes both sides even, as I420 halves them for its colour planes:
    // 427 becomes 426.
    const GstCapsPtr scaled(gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, encoding.width & ~1,
                                                "height", G_TYPE_INT, encoding.height & ~1, nullptr));
    g_object_set(size, "caps", scaled.get(), nullptr);
    // An inactive encoding is built and linked like the others; its closed valve merely keeps
    // pictures from the encoder.
    g_object_set(valve, "drop", encoding.active ? FALSE : TRUE, nullptr);
    g_object_set(filter, "caps", rtp_caps(*codec).get(), nullptr);
    if (own_packets) {
      auto packetizer =
          make_frame_packetizer(track.codec, encoding.ssrc, static_cast<std::uint8_t>(codec->payload_type));
      if (!packetizer) {
        return fail("media: " + std::string(codec_mime(track.codec)) +
                    " cannot be sent with its frames transformed");
      }
      // Called once per encoding, so each gets a transform of its own.
      auto transform = track.make_transform_sent();
      if (track.codec == VideoCodec::h264) {
        // Receivers rebuild access units with long start codes; what is authenticated must match.
        transform = [inner = std::move(transform)](std::span<const std::uint8_t> frame) {
          return inner(h264_with_long_start_codes(frame));
        };
      }
      // The transform sits on the encoder's source pad, ahead of the appsink, so the packetizer
      // cuts up frames that are already transformed.
      add_transform(encoder, "src", std::move(transform));
      packetize_into(payloader, packets, *codec, encoding.ssrc, std::move(packetizer));
    }
    std::vector<GstElement*> branch{queue, scale, rate, size, valve, encoder, payloader};
    if (own_packets) {
      branch.push_back(packets);
    }
    branch.push_back(filter);
    for (GstElement* e : branch) {
      gst_bin_add(GST_BIN(pipeline_.get()), e);
      all.push_back(e);
    }
    bool linked = gst_element_link(tee, queue);
    for (std::size_t i = 0; linked && i + 1 < branch.size(); ++i) {
      // The one pair left unlinked is appsink to appsrc, since an appsink has no source pad;
      // on_encoded_sample carries the data across. With own packets the branch has nine elements,
      // and the link skipped is the one from index 6 to 7.
      if (branch[i] != payloader || !own_packets)
        linked = gst_element_link(branch[i], branch[i + 1]);
    }
    if (!linked) {
      return fail("media: cannot link the video encoding " + encoding.rid);
    }
    // Every encoding gets its own pad on webrtcbin, with the same stream id but a different SSRC.
    auto link = link_to_webrtc(filter, track.stream_id, encoding.ssrc, *codec);
    if (!link) {
      return std::unexpected(link.error());
    }
    pads.push_back(std::move(link->pad));
    if (!first_transceiver)
      first_transceiver = std::move(link->transceiver);
    add_meter(encoding.ssrc, encoder, VideoMeter::Side::encoder);
    // The feed gets its own references to the elements that govern this encoding's rate, size,
    // activity and coding.
    layers.push_back({encoding, ref_gst_object(rate), ref_gst_object(size), ref_gst_object(valve),
                      ref_gst_object(encoder)});
  }
  {
    std::lock_guard lock(mutex_);
    senders_[track.stream_id] = Sender{all, std::move(pads)};
  }
  ensure_playing();
  // Elements added to a running pipeline do not follow its state by themselves; without this they
  // would stay stopped.
  for (GstElement* e : all) {
    gst_element_sync_state_with_parent(e);
  }
  return std::make_shared<VideoFeed>(ref_gst_object(src), track.codec, track.width, track.height, fps,
                                     std::move(layers), local_);
}

// The chain is just an appsrc and a capsfilter with the same caps, since what enters is already
// RTP. The codec is looked up by its encoding name, and an unknown name is an error.
Result<std::shared_ptr<LocalRtpFeed>> GstPeerConnection::add_rtp_track(std::string stream_id,
                                                                       const std::string& encoding) {
  const auto codec = rtp_codec_named(encoding);
  if (!codec) {
    return fail("media: cannot forward " + encoding);
  }
  // Packets go on as they came, headers rewritten (see RtpRewriter): their payload may be encrypted,
  // which a depacketizer and packetizer in between could not take.
  GstElement* src = make_element("appsrc");
  GstElement* filter = make_element("capsfilter");
  if (!src || !filter) {
    return fail("media: missing RTP elements");
  }
  const std::uint32_t ssrc = random_ssrc();
  const GstCapsPtr caps = rtp_caps(*codec);
  // The appsrc stamps each packet with the time it arrives here.
  g_object_set(src, "caps", caps.get(), "format", GST_FORMAT_TIME, "is-live", TRUE, "do-timestamp", TRUE,
               nullptr);
  g_object_set(filter, "caps", caps.get(), nullptr);
  auto transceiver = link_sender({src, filter}, stream_id, ssrc, *codec);
  if (!transceiver) {
    return std::unexpected(transceiver.error());
  }
  return std::make_shared<RtpFeed>(ref_gst_object(src), ssrc, *codec, std::move(*transceiver), local_);
}

// An unknown stream id does nothing, so removing a track twice is harmless. The entry is taken out
// under the lock and torn down after it is released: stopping an element waits for its streaming
// threads, which must not find mutex_ held by the waiter.
void GstPeerConnection::remove_track(const std::string& stream_id) {
  std::vector<GstElement*> chain;
  std::vector<GstObjectPtr<GstPad>> pads;
  {
    std::lock_guard lock(mutex_);
    auto it = senders_.find(stream_id);
    if (it == senders_.end()) {
      return;
    }
    chain = std::move(it->second.elements);
    pads = std::move(it->second.pads);
    senders_.erase(it);
  }
  for (GstElement* e : chain) {
    // Stop first, then remove: the bin may hold the last reference, and an element must be in the
    // NULL state when it is disposed of.
    gst_element_set_state(e, GST_STATE_NULL);
    gst_bin_remove(GST_BIN(pipeline_.get()), e);
  }
  for (const auto& pad : pads) {
    // Request pads belong to whoever asked for them and have to be handed back explicitly;
    // removing the chain does not do that.
    gst_element_release_request_pad(webrtc_, pad.get());
  }
}

// Takes the elements in flow order, source first; the last one needs a static "src" pad for
// link_to_webrtc.
Result<GstObjectPtr<GstWebRTCRTPTransceiver>> GstPeerConnection::link_sender(std::vector<GstElement*> chain,
                                                                             const std::string& stream_id,
                                                                             std::uint32_t ssrc,
                                                                             const RtpCodec& codec) {
  // The bin takes ownership of the new elements, and all must be in it before they can be linked.
  // From here on the chain is a list of borrowed pointers.
  for (GstElement* e : chain) {
    gst_bin_add(GST_BIN(pipeline_.get()), e);
  }
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
    if (!gst_element_link(chain[i], chain[i + 1])) {
      return fail("media: cannot link the sending chain");
    }
  }
  auto link = link_to_webrtc(chain.back(), stream_id, ssrc, codec);
  if (!link) {
    return std::unexpected(link.error());
  }
  Sender sender{chain, {}};
  sender.pads.push_back(std::move(link->pad));
  {
    std::lock_guard lock(mutex_);
    senders_[stream_id] = std::move(sender);
  }
  ensure_playing();
  for (GstElement* e : chain) {
    gst_element_sync_state_with_parent(e);
  }
  return std::move(link->transceiver);
}

// Links the end of a sending chain to a new send-only transceiver.
Result<GstPeerConnection::WebrtcLink> GstPeerConnection::link_to_webrtc(GstElement* last,
                                                                        const std::string& stream_id,
                                                                        std::uint32_t ssrc,
                                                                        const RtpCodec& codec) {
  GstObjectPtr<GstPad> sink(gst_element_request_pad_simple(webrtc_, "sink_%u"));
  if (!sink) {
    return fail("media: webrtcbin refused a sending pad");
  }
  // An empty stream id leaves the pad's msid unset.
  if (!stream_id.empty()) {
    g_object_set(sink.get(), "msid", stream_id.c_str(), nullptr);
  }
  const GstObjectPtr<GstPad> src(gst_element_get_static_pad(last, "src"));
  if (gst_pad_link(src.get(), sink.get()) != GST_PAD_LINK_OK) {
    // The pad was requested above, so a failed link has to give it back or webrtcbin would keep it
    // without a source.
    gst_element_release_request_pad(webrtc_, sink.get());
    return fail("media: cannot link to webrtcbin");
  }
  GstWebRTCRTPTransceiver* transceiver = nullptr;
  // g_object_get returns a new reference, which the link then owns.
  g_object_get(sink.get(), "transceiver", &transceiver, nullptr);
  WebrtcLink link{std::move(sink), GstObjectPtr<GstWebRTCRTPTransceiver>(transceiver)};
  if (link.transceiver) {
    // With the codec given up front, an offer can be made before any media reached the pad; its
    // SSRC lets the receiver map the bundled stream to this track.
    const GstCapsPtr preferences = rtp_caps(codec, true);
    gst_caps_set_simple(preferences.get(), "ssrc", G_TYPE_UINT, ssrc, nullptr);
    g_object_set(link.transceiver.get(), "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY,
                 "codec-preferences", preferences.get(), nullptr);
  }
  return link;
}

// Encoded frames reaching `sink` are cut into RTP packets and pushed into `source`.
void GstPeerConnection::packetize_into(GstElement* sink, GstElement* source, const RtpCodec& codec,
                                       std::uint32_t ssrc, std::unique_ptr<FramePacketizer> packetizer) {
  // The session's funnel routes a receiver's key-frame request by the SSRC the caps name.
  const GstCapsPtr caps = rtp_caps(codec);
  // The caps are changed in place, which GStreamer allows only while nobody else holds a reference
  // to them, so this comes before they are given to the source.
  gst_caps_set_simple(caps.get(), "ssrc", G_TYPE_UINT, ssrc, nullptr);
  g_object_set(source, "caps", caps.get(), "format", GST_FORMAT_TIME, "is-live", TRUE, nullptr);
  // With sync off, frames are handed over at once instead of waiting for their clock time. With
  // async off, the sink does not hold up the pipeline's state change until a first frame arrives.
  g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
  // random_ssrc() serves here as a random start for the RTP timestamps; the stream's own SSRC is
  // the parameter. The source pointer is borrowed from the pipeline.
  auto state = std::make_unique<OwnPackets>(OwnPackets{std::move(packetizer), source, random_ssrc()});
  on_each_sample(sink, &GstPeerConnection::on_encoded_sample, state.get());
  // Appsink and appsrc are not linked, so an upstream key-frame request would end at the appsrc;
  // this passes it on towards the encoder.
  pass_key_frame_requests(source, sink);
  std::lock_guard lock(mutex_);
  own_packets_.push_back(std::move(state));
}

// Called for each encoded frame, with the OwnPackets that packetize_into filed in own_packets_.
GstFlowReturn GstPeerConnection::on_encoded_sample(GstAppSink* sink, gpointer user) {
  auto* own = static_cast<OwnPackets*>(user);
  return with_sample(sink, [own](GstSample* sample, GstBuffer* buffer, std::span<const std::uint8_t> data) {
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    // RTP video time runs at 90 kHz: a PTS of 40 ms adds 3600 to the base. The cast wraps at 32
    // bits, as RTP timestamps do. A frame without a PTS gets the bare base. A frame counts as a
    // key frame when it is not flagged as a delta unit.
    EncodedFrame frame{
        .data = data,
        .timestamp = static_cast<std::uint32_t>(
            own->timestamp_base +
            (GST_CLOCK_TIME_IS_VALID(pts) ? gst_util_uint64_scale(pts, 90000, GST_SECOND) : 0)),
        .key_frame = !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT)};
    if (GstCaps* caps = gst_sample_get_caps(sample); caps && gst_caps_get_size(caps) > 0) {
      const GstStructure* s = gst_caps_get_structure(caps, 0);
      gst_structure_get_int(s, "width", &frame.width);
      gst_structure_get_int(s, "height", &frame.height);
    }
    for (auto& packet : own->packetizer->packetize(frame)) {
      // The bytes are copied, as the buffer outlives the packet. All packets of a frame carry the
      // frame's PTS, and the push takes over the buffer.
      GstBuffer* out = gst_buffer_new_memdup(packet.data(), packet.size());
      GST_BUFFER_PTS(out) = pts;
      gst_app_src_push_buffer(GST_APP_SRC(own->source), out);
    }
  });
}

}  // namespace brelk::mediaroom
