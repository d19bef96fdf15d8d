/*
 * Makes and configures the elements, caps and pad probes from which sending and receiving chains
 * are put together. The makers go through make_element, set properties only on an element that
 * exists and hand a null on to their caller. Key-frame requests travel upstream as GstForceKeyUnit
 * events: one helper starts them at a receiving chain, another carries them across the gap between
 * an appsrc and an appsink. The buffer probe replaces a buffer's bytes while it passes a pad.
 */
#include "platform/mediaroom/peer/gst_elements.h"

#include <gst/app/gstappsink.h>
#include <gst/sdp/sdp.h>

#include <cstdlib>
#include <mutex>
#include <random>
#include <string>

#include "platform/mediaroom/peer/audio_level.h"

namespace brelk::mediaroom {

GstCapsPtr rtp_caps(const RtpCodec& codec, bool preferences) {
  // The argument list is variadic, so each value must have exactly the C type its GType names, and
  // the list must end in a null. The temporary strings may die after the call, since the caps keep
  // copies.
  GstCapsPtr caps(gst_caps_new_simple(
      "application/x-rtp", "media", G_TYPE_STRING, codec.video ? "video" : "audio", "encoding-name",
      G_TYPE_STRING, std::string(codec.encoding_name).c_str(), "payload", G_TYPE_INT, codec.payload_type,
      "clock-rate", G_TYPE_INT, codec.video ? 90000 : 48000, nullptr));
  if (codec.encoding_name == "H264") {
    gst_caps_set_simple(caps.get(), "packetization-mode", G_TYPE_STRING, "1", nullptr);
  }
  // Opus is always described as two channels (RFC 7587); without them libwebrtc sees another codec.
  if (codec.encoding_name == kOpusRtp.encoding_name) {
    gst_caps_set_simple(caps.get(), "encoding-params", G_TYPE_STRING, "2", nullptr);
  }
  // Offers name the audio level extension the payloader writes, so the other side reads it by the same id.
  if (preferences && !codec.video) {
    // An array, not a plain string, because the extension has attributes besides its URI; the
    // order is direction, URI, attributes. Both "take" calls below move ownership, so neither
    // GValue is unset here.
    GValue extmap = G_VALUE_INIT;
    g_value_init(&extmap, GST_TYPE_ARRAY);
    const std::string uri(kAudioLevelUri);
    for (const char* part : {"", uri.c_str(), "vad=on"}) {
      GValue text = G_VALUE_INIT;
      g_value_init(&text, G_TYPE_STRING);
      g_value_set_string(&text, part);
      gst_value_array_append_and_take_value(&extmap, &text);
    }
    gst_structure_take_value(gst_caps_get_structure(caps.get(), 0),
                             ("extmap-" + std::to_string(kAudioLevelExtensionId)).c_str(), &extmap);
  }
  // Feedback messages are added only on request, so caps made without preferences describe the
  // bare stream.
  if (preferences && codec.video) {
    gst_caps_set_simple(caps.get(), "rtcp-fb-nack-pli", G_TYPE_BOOLEAN, TRUE, "rtcp-fb-ccm-fir",
                        G_TYPE_BOOLEAN, TRUE, nullptr);
  }
  return caps;
}

// For "111 minptime=10" the first non-digit is the space at 3, so the text from 4 on is returned.
// A line that starts with a non-digit, such as "minptime=10", or is digits only comes back whole.
std::string fmtp_parameters(std::string_view line) {
  const auto digits = line.find_first_not_of("0123456789");
  if (digits != 0 && digits != std::string_view::npos && line[digits] == ' ') {
    return std::string(line.substr(digits + 1));
  }
  return std::string(line);
}

// Reads only the first structure of the caps. Fields that are absent keep the defaults of
// CodecStats, so null or empty caps give a default result.
CodecStats codec_of_rtp_caps(const GstCaps* caps) {
  CodecStats codec;
  if (caps == nullptr || gst_caps_is_empty(caps)) {
    return codec;
  }
  const GstStructure* s = gst_caps_get_structure(caps, 0);
  const gchar* media = gst_structure_get_string(s, "media");
  const gchar* name = gst_structure_get_string(s, "encoding-name");
  // One name is enough: without the media field the result would be "/OPUS".
  if (media || name) {
    codec.mime_type = std::string(media ? media : "") + "/" + (name ? name : "");
  }
  gint clock_rate = 0;
  // The check for a positive rate comes before the cast, which would turn a negative one into a
  // huge unsigned number.
  if (gst_structure_get_int(s, "clock-rate", &clock_rate) && clock_rate > 0) {
    codec.clock_rate = static_cast<std::uint32_t>(clock_rate);
  }
  if (const gchar* params = gst_structure_get_string(s, "encoding-params")) {
    codec.channels = static_cast<std::uint32_t>(std::strtoul(params, nullptr, 10));
  }
  // A scratch media section lets GStreamer itself turn the caps' format fields into an fmtp line.
  // The text found belongs to that section, so it is copied into the result before the section is
  // freed.
  GstSDPMedia* sdp = nullptr;
  if (gst_sdp_media_new(&sdp) == GST_SDP_OK) {
    if (gst_sdp_media_set_media_from_caps(caps, sdp) == GST_SDP_OK) {
      if (const gchar* fmtp = gst_sdp_media_get_attribute_val(sdp, "fmtp")) {
        codec.fmtp = fmtp_parameters(fmtp);
      }
    }
    gst_sdp_media_free(sdp);
  }
  return codec;
}

GstElement* make_element(std::string_view factory) {
  // The copy supplies the terminating zero that a string_view need not have.
  return gst_element_factory_make(std::string(factory).c_str(), nullptr);
}

// The bitrate is in bits per second and the key frame interval in frames for each of the encoders
// made here.
GstElement* make_video_encoder(VideoCodec codec, int bitrate, int key_frame_interval) {
  switch (codec) {
    case VideoCodec::vp8:
    case VideoCodec::vp9: {
      GstElement* e = make_element(codec == VideoCodec::vp8 ? "vp8enc" : "vp9enc");
      if (e) {
        // Real time: no look-ahead, constant bitrate, fast.
        g_object_set(e, "deadline", static_cast<gint64>(1), "lag-in-frames", 0, "target-bitrate", bitrate,
                     "keyframe-max-dist", key_frame_interval, "cpu-used", codec == VideoCodec::vp8 ? 8 : 7,
                     nullptr);
        gst_util_set_object_arg(G_OBJECT(e), "end-usage", "cbr");
      }
      return e;
    }
    case VideoCodec::h264: {
      GstElement* e = make_element("openh264enc");
      if (e) {
        g_object_set(e, "bitrate", static_cast<guint>(bitrate), "gop-size",
                     static_cast<guint>(key_frame_interval), nullptr);
        gst_util_set_object_arg(G_OBJECT(e), "complexity", "low");
      }
      return e;
    }
    case VideoCodec::av1:
      return nullptr;
  }
  return nullptr;
}

// The codec must be the one the encoder was made for, as the property names differ. It can be
// called while the encoder runs.
void set_encoder_bitrate(GstElement* encoder, VideoCodec codec, int bitrate) {
  if (codec == VideoCodec::h264) {
    g_object_set(encoder, "bitrate", static_cast<guint>(bitrate), nullptr);
  } else {
    g_object_set(encoder, "target-bitrate", bitrate, nullptr);
  }
}

GstElement* make_payloader(const RtpCodec& codec, std::uint32_t ssrc) {
  GstElement* pay = make_element(codec.payloader);
  if (!pay)
    return nullptr;
  // The same payload type goes into the caps from rtp_caps, so packets and caps agree.
  g_object_set(pay, "pt", codec.payload_type, "ssrc", ssrc, nullptr);
  if (codec.encoding_name == "H264") {
    // Parameter sets with every key frame, and no waiting to aggregate.
    g_object_set(pay, "config-interval", -1, nullptr);
    gst_util_set_object_arg(G_OBJECT(pay), "aggregate-mode", "zero-latency");
  }
  return pay;
}

GstElement* make_audio_encoder(int bitrate, bool dtx) {
  GstElement* encoder = make_element("opusenc");
  if (encoder) {
    g_object_set(encoder, "frame-size", 10, "bitrate", bitrate, "dtx", dtx ? TRUE : FALSE, nullptr);
    gst_util_set_object_arg(G_OBJECT(encoder), "audio-type", "restricted-lowdelay");
  }
  return encoder;
}

GstElement* make_depayloader(const RtpCodec& codec) {
  GstElement* depay = make_element(codec.depayloader);
  // Only for video: the Opus depayloader has neither of these properties.
  if (depay && codec.video) {
    // Nothing half-decodable goes on: after a loss, the next key frame (and ask for one).
    g_object_set(depay, "wait-for-keyframe", TRUE, "request-keyframe", TRUE, nullptr);
  }
  return depay;
}

// An event pushed on a sink pad goes to the pad linked to it, hence upstream. The push takes the
// event over, so nothing is freed here.
void ask_for_key_frame(GstElement* receiving) {
  GstObjectPtr<GstPad> pad(gst_element_get_static_pad(receiving, "sink"));
  gst_pad_push_event(pad.get(), gst_event_new_custom(GST_EVENT_CUSTOM_UPSTREAM,
                                                     gst_structure_new("GstForceKeyUnit", "all-headers",
                                                                       G_TYPE_BOOLEAN, TRUE, nullptr)));
}

namespace {

// Pushing consumes an event, but this one still belongs to the probe, so a copy is sent. Returning
// OK lets the original go on to the source, and other events pass untouched.
GstPadProbeReturn on_key_frame_request(GstPad*, GstPadProbeInfo* info, gpointer sink) {
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (event && gst_event_has_name(event, "GstForceKeyUnit")) {
    GstObjectPtr<GstPad> pad(gst_element_get_static_pad(static_cast<GstElement*>(sink), "sink"));
    gst_pad_push_event(pad.get(), gst_event_copy(event));
  }
  return GST_PAD_PROBE_OK;
}

}  // namespace

void pass_key_frame_requests(GstElement* source, GstElement* sink) {
  GstObjectPtr<GstPad> pad(gst_element_get_static_pad(source, "src"));
  // The probe holds its own reference to the sink and drops it when the probe is removed, so the
  // pointer in the callback stays valid.
  gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, &on_key_frame_request, gst_object_ref(sink),
                    gst_object_unref);
}

// The appsink copies the callback table, so a local one will do. With no destroy function, `state`
// stays the caller's and must outlive the callbacks.
void on_each_sample(GstElement* sink, GstFlowReturn (*on_sample)(GstAppSink*, gpointer), void* state) {
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = on_sample;
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, state, nullptr);
}

std::string string_property(gpointer object, const char* name) {
  gchar* value = nullptr;
  g_object_get(object, name, &value, nullptr);
  // g_object_get hands over a newly allocated string, which this owner frees after the result is
  // built.
  const glib::CharPtr owned(value);
  return owned ? owned.get() : "";
}

// The generator is shared by all threads and not thread-safe itself, hence the lock. Zero and the
// top 15 values are never returned.
std::uint32_t random_ssrc() {
  static std::mutex m;
  static std::mt19937 rng(std::random_device{}());
  std::lock_guard lock(m);
  return std::uniform_int_distribution<std::uint32_t>(1, 0xFFFFFFF0u)(rng);
}

GstPadProbeReturn transform_probe(GstPad*, GstPadProbeInfo* info, gpointer user) {
  auto* transform = static_cast<ProbeTransform*>(user);
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  if (buffer == nullptr)
    return GST_PAD_PROBE_OK;
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
    return GST_PAD_PROBE_DROP;
  // The input span is valid only until the unmap below, while the result is read after it, so a
  // transform must return bytes of its own.
  auto result = transform->fn(std::span<const std::uint8_t>(map.data, map.size));
  gst_buffer_unmap(buffer, &map);
  if (!result)
    return GST_PAD_PROBE_DROP;
  GstBufferPtr replaced(gst_buffer_new_memdup(result->data(), result->size()));
  // Copies timestamps, flags and metas but not the memory; without it the new buffer would lose
  // its place in the stream.
  gst_buffer_copy_into(replaced.get(), buffer, GST_BUFFER_COPY_METADATA, 0, static_cast<gsize>(-1));
  // The probe's reference to the buffer passes on to its replacement.
  const GstBufferPtr original(buffer);
  GST_PAD_PROBE_INFO_DATA(info) = replaced.release();
  return GST_PAD_PROBE_OK;
}

}  // namespace brelk::mediaroom
