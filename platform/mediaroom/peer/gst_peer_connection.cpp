// PeerConnection over GStreamer webrtcbin.
#define GST_USE_UNSTABLE_API
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>
#include <gst/webrtc/webrtc.h>
#include <nice/agent.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>

#include "platform/mediaroom/codec/h264_nal.h"
#include "platform/mediaroom/gst/gst_ptr.h"
#include "platform/mediaroom/peer/frame_depacketizer.h"
#include "platform/mediaroom/peer/frame_packetizer.h"
#include "platform/mediaroom/peer/gst_engine.h"
#include "platform/mediaroom/peer/gst_promise.h"
#include "platform/mediaroom/peer/peer_connection.h"
#include "platform/mediaroom/peer/rtp_codecs.h"
#include "platform/mediaroom/peer/rtp_rewriter.h"
#include "platform/mediaroom/peer/sdp_ssrc.h"
#include "platform/mediaroom/peer/video_meter.h"

namespace brelk::mediaroom {
namespace {

// The caps of one codec's RTP stream; with `preferences`, what the SDP should also offer (key frame
// requests for video).
GstCapsPtr rtp_caps(const RtpCodec& codec, bool preferences = false) {
  GstCapsPtr caps(gst_caps_new_simple(
      "application/x-rtp", "media", G_TYPE_STRING, codec.video ? "video" : "audio", "encoding-name",
      G_TYPE_STRING, std::string(codec.encoding_name).c_str(), "payload", G_TYPE_INT, codec.payload_type,
      "clock-rate", G_TYPE_INT, codec.video ? 90000 : 48000, nullptr));
  if (codec.encoding_name == "H264") {
    gst_caps_set_simple(caps.get(), "packetization-mode", G_TYPE_STRING, "1", nullptr);
  }
  if (preferences && codec.video) {
    gst_caps_set_simple(caps.get(), "rtcp-fb-nack-pli", G_TYPE_BOOLEAN, TRUE, "rtcp-fb-ccm-fir",
                        G_TYPE_BOOLEAN, TRUE, nullptr);
  }
  return caps;
}

GstElement* make(std::string_view factory) {
  return gst_element_factory_make(std::string(factory).c_str(), nullptr);
}

GstElement* make_video_encoder(VideoCodec codec, int bitrate, int key_frame_interval) {
  switch (codec) {
    case VideoCodec::vp8:
    case VideoCodec::vp9: {
      GstElement* e = make(codec == VideoCodec::vp8 ? "vp8enc" : "vp9enc");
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
      GstElement* e = make("openh264enc");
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

void set_encoder_bitrate(GstElement* encoder, VideoCodec codec, int bitrate) {
  if (codec == VideoCodec::h264) {
    g_object_set(encoder, "bitrate", static_cast<guint>(bitrate), nullptr);
  } else {
    g_object_set(encoder, "target-bitrate", bitrate, nullptr);
  }
}

GstElement* make_payloader(const RtpCodec& codec, std::uint32_t ssrc) {
  GstElement* pay = make(codec.payloader);
  if (!pay)
    return nullptr;
  g_object_set(pay, "pt", codec.payload_type, "ssrc", ssrc, nullptr);
  if (codec.encoding_name == "H264") {
    // Parameter sets with every key frame, and no waiting to aggregate.
    g_object_set(pay, "config-interval", -1, nullptr);
    gst_util_set_object_arg(G_OBJECT(pay), "aggregate-mode", "zero-latency");
  }
  return pay;
}

GstElement* make_depayloader(const RtpCodec& codec) {
  GstElement* depay = make(codec.depayloader);
  if (depay && codec.video) {
    // Nothing half-decodable goes on: after a loss, the next key frame (and ask for one).
    g_object_set(depay, "wait-for-keyframe", TRUE, "request-keyframe", TRUE, nullptr);
  }
  return depay;
}

// Sends a key-frame request upstream from the first element of a receiving chain into the engine's RTP
// session, which sends the sender a picture loss indication.
void ask_for_key_frame(GstElement* receiving) {
  GstObjectPtr<GstPad> pad(gst_element_get_static_pad(receiving, "sink"));
  gst_pad_push_event(pad.get(), gst_event_new_custom(GST_EVENT_CUSTOM_UPSTREAM,
                                                     gst_structure_new("GstForceKeyUnit", "all-headers",
                                                                       G_TYPE_BOOLEAN, TRUE, nullptr)));
}

// Calls `on_sample` with `state` for every sample reaching the appsink `sink`.
void on_each_sample(GstElement* sink, GstFlowReturn (*on_sample)(GstAppSink*, gpointer), void* state) {
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = on_sample;
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, state, nullptr);
}

using SessionDescriptionPtr = glib::Owner<GstWebRTCSessionDescription, gst_webrtc_session_description_free>;
using SdpMessagePtr = glib::Owner<GstSDPMessage, gst_sdp_message_free>;

// A string property of an object; empty when unset.
std::string string_property(gpointer object, const char* name) {
  gchar* value = nullptr;
  g_object_get(object, name, &value, nullptr);
  const glib::CharPtr owned(value);
  return owned ? owned.get() : "";
}

std::uint32_t random_ssrc() {
  static std::mutex m;
  static std::mt19937 rng(std::random_device{}());
  std::lock_guard lock(m);
  return std::uniform_int_distribution<std::uint32_t>(1, 0xFFFFFFF0u)(rng);
}

class GstPeerConnection;

// A pad probe that rewrites (or drops) each buffer through a transform kept by the connection.
struct ProbeTransform {
  using Fn = std::function<std::optional<std::vector<std::uint8_t>>(std::span<const std::uint8_t>)>;
  Fn fn;
};

GstPadProbeReturn transform_probe(GstPad*, GstPadProbeInfo* info, gpointer user) {
  auto* transform = static_cast<ProbeTransform*>(user);
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  if (buffer == nullptr)
    return GST_PAD_PROBE_OK;
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
    return GST_PAD_PROBE_DROP;
  auto result = transform->fn(std::span<const std::uint8_t>(map.data, map.size));
  gst_buffer_unmap(buffer, &map);
  if (!result)
    return GST_PAD_PROBE_DROP;
  GstBufferPtr replaced(gst_buffer_new_memdup(result->data(), result->size()));
  gst_buffer_copy_into(replaced.get(), buffer, GST_BUFFER_COPY_METADATA, 0, static_cast<gsize>(-1));
  // The probe's reference to the buffer passes on to its replacement.
  const GstBufferPtr original(buffer);
  GST_PAD_PROBE_INFO_DATA(info) = replaced.release();
  return GST_PAD_PROBE_OK;
}

// The last local description, shared with the feeds so they can tell their media section: webrtcbin
// names a transceiver's mid only once the answer is in.
struct LocalDescription {
  std::mutex m;
  std::map<std::uint32_t, std::string> mids;
  std::string mid_of(std::uint32_t ssrc) {
    std::lock_guard lock(m);
    auto it = mids.find(ssrc);
    return it == mids.end() ? std::string() : it->second;
  }
};

class AudioFeed final : public LocalAudioFeed {
 public:
  AudioFeed(GstObjectPtr<GstElement> appsrc, std::uint32_t ssrc,
            GstObjectPtr<GstWebRTCRTPTransceiver> transceiver, std::shared_ptr<LocalDescription> local)
      : appsrc_(std::move(appsrc)),
        ssrc_(ssrc),
        transceiver_(std::move(transceiver)),
        local_(std::move(local)) {}

  void release() override { released_ = true; }
  void push(const AudioFrame& frame) override {
    if (!released_.load() || muted_.load() || frame.samples.empty()) {
      return;
    }
    const gsize size = frame.samples.size() * sizeof(std::int16_t);
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
    gst_buffer_fill(buffer, 0, frame.samples.data(), size);
    gst_app_src_push_buffer(GST_APP_SRC(appsrc_.get()), buffer);
  }
  void set_muted(bool muted) override { muted_ = muted; }
  std::uint32_t ssrc() const override { return ssrc_; }
  std::string mid() const override { return local_->mid_of(ssrc_); }

 private:
  GstObjectPtr<GstElement> appsrc_;
  std::uint32_t ssrc_;
  GstObjectPtr<GstWebRTCRTPTransceiver> transceiver_;
  std::shared_ptr<LocalDescription> local_;
  std::atomic<bool> muted_{false};
  std::atomic<bool> released_{false};
};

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
  void push(std::span<const std::uint8_t> packet) override {
    if (!released_.load())
      return;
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
  std::uint32_t ssrc() const override { return ssrc_; }
  std::string mid() const override { return local_->mid_of(ssrc_); }

 private:
  GstObjectPtr<GstElement> appsrc_;
  std::uint32_t ssrc_;
  std::mutex mutex_;
  RtpRewriter rewriter_;
  GstObjectPtr<GstWebRTCRTPTransceiver> transceiver_;
  std::shared_ptr<LocalDescription> local_;
  std::atomic<bool> released_{false};
};

class VideoFeed final : public LocalVideoFeed {
 public:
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

  void push(const VideoFrame& frame) override {
    if (!released_.load() || muted_.load() || frame.width < 2 || frame.height < 2 ||
        frame.i420.size() < VideoFrame::i420_size(frame.width, frame.height)) {
      return;
    }
    {
      std::lock_guard lock(mutex_);
      if (frame.width != width_ || frame.height != height_) {
        width_ = frame.width;
        height_ = frame.height;
        const GstCapsPtr caps(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "width",
                                                  G_TYPE_INT, width_, "height", G_TYPE_INT, height_,
                                                  "framerate", GST_TYPE_FRACTION, fps_, 1, nullptr));
        gst_app_src_set_caps(GST_APP_SRC(appsrc_.get()), caps.get());
      }
    }
    GstBuffer* buffer =
        gst_buffer_new_memdup(frame.i420.data(), VideoFrame::i420_size(frame.width, frame.height));
    gst_app_src_push_buffer(GST_APP_SRC(appsrc_.get()), buffer);
  }

  std::vector<VideoEncoding> encodings() const override {
    std::lock_guard lock(mutex_);
    std::vector<VideoEncoding> out;
    for (const auto& l : layers_)
      out.push_back(l.encoding);
    return out;
  }

  Result<void> set_encoding(const VideoEncoding& wanted) override {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(layers_.begin(), layers_.end(),
                           [&](const Layer& l) { return l.encoding.rid == wanted.rid; });
    if (it == layers_.end())
      return fail("media: no encoding \"" + wanted.rid + "\"");
    if (wanted.max_bitrate <= 0 || !(wanted.max_framerate > 0))
      return fail("media: an encoding needs a bitrate and a frame rate above 0");
    g_object_set(it->valve.get(), "drop", wanted.active ? FALSE : TRUE, nullptr);
    set_encoder_bitrate(it->encoder.get(), codec_, wanted.max_bitrate);
    g_object_set(it->rate.get(), "max-rate", std::max(1, static_cast<int>(std::ceil(wanted.max_framerate))),
                 nullptr);
    it->encoding.active = wanted.active;
    it->encoding.max_bitrate = wanted.max_bitrate;
    it->encoding.max_framerate = wanted.max_framerate;
    return {};
  }

  std::vector<std::string> mids() const override {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& l : layers_)
      out.push_back(local_->mid_of(l.encoding.ssrc));
    return out;
  }

 private:
  GstObjectPtr<GstElement> appsrc_;
  VideoCodec codec_;
  mutable std::mutex mutex_;
  int width_;
  int height_;
  int fps_;
  std::vector<Layer> layers_;
  std::shared_ptr<LocalDescription> local_;
  std::atomic<bool> muted_{false};
  std::atomic<bool> released_{false};
};

// Where decoded audio of one remote track is cut into exact 10 ms frames.
struct RemoteSink {
  GstPeerConnection* owner = nullptr;
  std::string mid;
  std::vector<std::int16_t> pending;
};

class GstPeerConnection final : public PeerConnection {
 public:
  GstPeerConnection(PeerSettings settings, PeerCallbacks callbacks)
      : settings_(std::move(settings)), callbacks_(std::move(callbacks)) {}

  ~GstPeerConnection() override {
    close();
    // Before the members its elements' callbacks and probes point into.
    pipeline_.reset();
  }

  Result<void> start() {
    pipeline_.reset(gst_pipeline_new(settings_.name.c_str()));
    webrtc_ = gst_element_factory_make("webrtcbin", "webrtc");
    if (!pipeline_ || !webrtc_) {
      return fail("media: cannot create webrtcbin");
    }
    gst_bin_add(GST_BIN(pipeline_.get()), webrtc_);
    g_object_set(webrtc_, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency",
                 settings_.jitter_latency_ms, nullptr);
    if (settings_.relay_only) {
      g_object_set(webrtc_, "ice-transport-policy", GST_WEBRTC_ICE_TRANSPORT_POLICY_RELAY, nullptr);
    }
    for (const auto& server : settings_.ice_servers) {
      for (const auto& url : server.urls) {
        if (url.starts_with("stun:")) {
          g_object_set(webrtc_, "stun-server", ("stun://" + url.substr(5)).c_str(), nullptr);
        } else if (url.starts_with("turn:") || url.starts_with("turns:")) {
          const auto colon = url.find(':');
          std::string host = url.substr(colon + 1);
          if (auto q = host.find('?'); q != std::string::npos)
            host.resize(q);
          const std::string turn = url.substr(0, colon) + "://" + uri_escape(server.username) + ":" +
                                   uri_escape(server.credential) + "@" + host;
          gboolean added = FALSE;
          g_signal_emit_by_name(webrtc_, "add-turn-server", turn.c_str(), &added);
        }
      }
    }
    if (settings_.loopback_only) {
      GstObject* ice_agent = nullptr;
      g_object_get(webrtc_, "ice-agent", &ice_agent, nullptr);
      const GstObjectPtr<GstObject> ice(ice_agent);
      if (ice && g_object_class_find_property(G_OBJECT_GET_CLASS(ice.get()), "agent")) {
        NiceAgent* nice_agent = nullptr;
        g_object_get(ice.get(), "agent", &nice_agent, nullptr);
        if (const glib::ObjectPtr<NiceAgent> agent(nice_agent); agent) {
          NiceAddress address;
          nice_address_init(&address);
          nice_address_set_from_string(&address, "127.0.0.1");
          nice_agent_add_local_address(agent.get(), &address);
        }
      }
    }
    g_signal_connect(webrtc_, "on-ice-candidate", G_CALLBACK(&GstPeerConnection::on_ice_candidate), this);
    g_signal_connect(webrtc_, "pad-added", G_CALLBACK(&GstPeerConnection::on_pad_added), this);
    g_signal_connect(webrtc_, "on-data-channel", G_CALLBACK(&GstPeerConnection::on_data_channel), this);
    g_signal_connect(webrtc_, "notify::connection-state", G_CALLBACK(&GstPeerConnection::on_connection_state),
                     this);
    if (gst_element_set_state(pipeline_.get(), GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
      return fail("media: cannot start webrtcbin");
    }
    return {};
  }

  Result<void> create_data_channel(const std::string& label, bool ordered,
                                   std::optional<int> max_retransmits) override {
    const GstStructurePtr options(gst_structure_new("options", "ordered", G_TYPE_BOOLEAN, ordered, nullptr));
    if (max_retransmits) {
      gst_structure_set(options.get(), "max-retransmits", G_TYPE_INT, *max_retransmits, nullptr);
    }
    GstWebRTCDataChannel* created = nullptr;
    g_signal_emit_by_name(webrtc_, "create-data-channel", label.c_str(), options.get(), &created);
    GstObjectPtr<GstWebRTCDataChannel> channel(created);
    if (!channel) {
      return fail("media: cannot create data channel " + label);
    }
    attach_channel(std::move(channel));
    ensure_playing();
    return {};
  }

  bool send_data(const std::string& label, std::span<const std::uint8_t> bytes) override {
    if (closed_)
      return false;
    GstObjectPtr<GstWebRTCDataChannel> channel;
    {
      std::lock_guard lock(mutex_);
      auto it = channels_.find(label);
      if (it == channels_.end() || !it->second.open) {
        return false;
      }
      channel = ref_gst_object(it->second.channel.get());
    }
    const glib::BytesPtr data(g_bytes_new(bytes.data(), bytes.size()));
    g_signal_emit_by_name(channel.get(), "send-data", data.get());
    return true;
  }

  Result<std::shared_ptr<LocalAudioFeed>> add_audio_track(AudioTrackSettings track) override {
    GstElement* src = gst_element_factory_make("appsrc", nullptr);
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* resample = gst_element_factory_make("audioresample", nullptr);
    GstElement* encoder = gst_element_factory_make("opusenc", nullptr);
    GstElement* payloader = gst_element_factory_make("rtpopuspay", nullptr);
    GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
    if (!src || !convert || !resample || !encoder || !payloader || !filter) {
      return fail("media: missing audio elements");
    }
    const GstCapsPtr raw(
        gst_caps_from_string("audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved"));
    // Live voice: when the engine falls behind, the oldest frames go rather than latency growing.
    g_object_set(src, "caps", raw.get(), "format", GST_FORMAT_TIME, "is-live", TRUE, "do-timestamp", TRUE,
                 "max-time", static_cast<guint64>(100 * GST_MSECOND), "leaky-type",
                 2 /* downstream: drop the oldest */, nullptr);
    g_object_set(encoder, "frame-size", 10, "bitrate", track.bitrate, "dtx", track.dtx ? TRUE : FALSE,
                 nullptr);
    const std::uint32_t ssrc = random_ssrc();
    g_object_set(payloader, "pt", 111, "ssrc", ssrc, nullptr);
    g_object_set(filter, "caps", rtp_caps(kOpusRtp).get(), nullptr);
    if (track.transform_sent) {
      add_transform(encoder, "src", std::move(track.transform_sent));
    }
    auto transceiver =
        link_sender({src, convert, resample, encoder, payloader, filter}, track.stream_id, ssrc, kOpusRtp);
    if (!transceiver) {
      return std::unexpected(transceiver.error());
    }
    return std::make_shared<AudioFeed>(ref_gst_object(src), ssrc, std::move(*transceiver), local_);
  }

  Result<std::shared_ptr<LocalVideoFeed>> add_video_track(VideoTrackSettings track) override {
    const auto codec = rtp_video_codec(track.codec);
    if (!codec) {
      return fail("media: " + std::string(codec_mime(track.codec)) + " cannot be sent by this media engine");
    }
    if (track.encodings.empty() || track.width < 2 || track.height < 2) {
      return fail("media: a video track needs a size and at least one encoding");
    }
    double top_rate = 1;
    for (const auto& e : track.encodings) {
      if (e.width < 2 || e.height < 2 || e.max_bitrate <= 0 || !(e.max_framerate > 0))
        return fail("media: every encoding needs a size, a bitrate and a frame rate");
      top_rate = std::max(top_rate, e.max_framerate);
    }
    const int fps = static_cast<int>(std::ceil(top_rate));
    GstElement* src = make("appsrc");
    GstElement* tee = make("tee");
    if (!src || !tee) {
      return fail("media: missing video elements");
    }
    const GstCapsPtr raw(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "width",
                                             G_TYPE_INT, track.width, "height", G_TYPE_INT, track.height,
                                             "framerate", GST_TYPE_FRACTION, fps, 1, nullptr));
    // Live pictures: when the encoders fall behind, the oldest go rather than latency growing.
    g_object_set(src, "caps", raw.get(), "format", GST_FORMAT_TIME, "is-live", TRUE, "do-timestamp", TRUE,
                 "max-buffers", static_cast<guint64>(2), "leaky-type", 2 /* downstream */, nullptr);
    g_object_set(tee, "allow-not-linked", TRUE, nullptr);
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
    for (auto encoding : track.encodings) {
      GstElement* queue = make("queue");
      GstElement* scale = make("videoscale");
      GstElement* rate = make("videorate");
      GstElement* size = make("capsfilter");
      GstElement* valve = make("valve");
      GstElement* encoder = make_video_encoder(track.codec, encoding.max_bitrate, fps * 3);
      encoding.ssrc = random_ssrc();
      GstElement* payloader = own_packets ? make("appsink") : make_payloader(*codec, encoding.ssrc);
      GstElement* packets = own_packets ? make("appsrc") : nullptr;
      GstElement* filter = make("capsfilter");
      if (!queue || !scale || !rate || !size || !valve || !encoder || !payloader || !filter ||
          (own_packets && !packets)) {
        return fail("media: missing elements for " + std::string(codec_mime(track.codec)));
      }
      g_object_set(queue, "max-size-buffers", 2u, "max-size-bytes", 0u, "max-size-time",
                   static_cast<guint64>(0), nullptr);
      gst_util_set_object_arg(G_OBJECT(queue), "leaky", "downstream");
      g_object_set(rate, "drop-only", TRUE, "max-rate",
                   std::max(1, static_cast<int>(std::ceil(encoding.max_framerate))), nullptr);
      const GstCapsPtr scaled(gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, encoding.width & ~1,
                                                  "height", G_TYPE_INT, encoding.height & ~1, nullptr));
      g_object_set(size, "caps", scaled.get(), nullptr);
      g_object_set(valve, "drop", encoding.active ? FALSE : TRUE, nullptr);
      g_object_set(filter, "caps", rtp_caps(*codec).get(), nullptr);
      if (own_packets) {
        auto packetizer =
            make_frame_packetizer(track.codec, encoding.ssrc, static_cast<std::uint8_t>(codec->payload_type));
        if (!packetizer) {
          return fail("media: " + std::string(codec_mime(track.codec)) +
                      " cannot be sent with its frames transformed");
        }
        auto transform = track.make_transform_sent();
        if (track.codec == VideoCodec::h264) {
          // Receivers rebuild access units with long start codes; what is authenticated must match.
          transform = [inner = std::move(transform)](std::span<const std::uint8_t> frame) {
            return inner(h264_with_long_start_codes(frame));
          };
        }
        add_transform(encoder, "src", std::move(transform));
        packetize_into(payloader, packets, *codec, std::move(packetizer));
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
        if (branch[i] != payloader || !own_packets)
          linked = gst_element_link(branch[i], branch[i + 1]);
      }
      if (!linked) {
        return fail("media: cannot link the video encoding " + encoding.rid);
      }
      auto link = link_to_webrtc(filter, track.stream_id, encoding.ssrc, *codec);
      if (!link) {
        return std::unexpected(link.error());
      }
      pads.push_back(std::move(link->pad));
      if (!first_transceiver)
        first_transceiver = std::move(link->transceiver);
      add_meter(encoding.ssrc, encoder, VideoMeter::Side::encoder);
      layers.push_back({encoding, ref_gst_object(rate), ref_gst_object(size), ref_gst_object(valve),
                        ref_gst_object(encoder)});
    }
    {
      std::lock_guard lock(mutex_);
      senders_[track.stream_id] = Sender{all, std::move(pads)};
    }
    ensure_playing();
    for (GstElement* e : all) {
      gst_element_sync_state_with_parent(e);
    }
    return std::make_shared<VideoFeed>(ref_gst_object(src), track.codec, track.width, track.height, fps,
                                       std::move(layers), local_);
  }

  Result<std::shared_ptr<LocalRtpFeed>> add_rtp_track(std::string stream_id,
                                                      const std::string& encoding) override {
    const auto codec = rtp_codec_named(encoding);
    if (!codec) {
      return fail("media: cannot forward " + encoding);
    }
    // Packets go on as they came, headers rewritten (see RtpRewriter): their payload may be encrypted,
    // which a depacketizer and packetizer in between could not take.
    GstElement* src = make("appsrc");
    GstElement* filter = make("capsfilter");
    if (!src || !filter) {
      return fail("media: missing RTP elements");
    }
    const std::uint32_t ssrc = random_ssrc();
    const GstCapsPtr caps = rtp_caps(*codec);
    g_object_set(src, "caps", caps.get(), "format", GST_FORMAT_TIME, "is-live", TRUE, "do-timestamp", TRUE,
                 nullptr);
    g_object_set(filter, "caps", caps.get(), nullptr);
    auto transceiver = link_sender({src, filter}, stream_id, ssrc, *codec);
    if (!transceiver) {
      return std::unexpected(transceiver.error());
    }
    return std::make_shared<RtpFeed>(ref_gst_object(src), ssrc, *codec, std::move(*transceiver), local_);
  }

  void request_key_frame(const std::string& mid) override {
    GstObjectPtr<GstElement> sink;
    {
      std::lock_guard lock(mutex_);
      auto it = receivers_.find(mid);
      if (it == receivers_.end())
        return;
      sink = ref_gst_object(it->second);
    }
    ask_for_key_frame(sink.get());
  }

  void remove_track(const std::string& stream_id) override {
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
      gst_element_set_state(e, GST_STATE_NULL);
      gst_bin_remove(GST_BIN(pipeline_.get()), e);
    }
    for (const auto& pad : pads) {
      gst_element_release_request_pad(webrtc_, pad.get());
    }
  }

  Result<std::string> create_offer() override { return create_description("create-offer", "offer"); }
  Result<std::string> create_answer() override { return create_description("create-answer", "answer"); }

  Result<void> set_local_description(SdpType type, const std::string& sdp) override {
    auto done = set_description("set-local-description", type, sdp);
    if (done) {
      auto mids = mids_by_ssrc(sdp);
      std::lock_guard lock(local_->m);
      local_->mids = std::move(mids);
    }
    return done;
  }
  Result<void> set_remote_description(SdpType type, const std::string& sdp) override {
    ensure_playing();
    return set_description("set-remote-description", type, sdp);
  }

  void add_ice_candidate(unsigned mline, const std::string& candidate) override {
    if (closed_)
      return;
    g_signal_emit_by_name(webrtc_, "add-ice-candidate", mline, candidate.c_str());
  }

  Result<std::vector<RtpStreamStats>> stats() override {
    PromiseReply holder;
    g_signal_emit_by_name(webrtc_, "get-stats", nullptr, holder.promise());
    auto reply = holder.wait("statistics");
    if (!reply) {
      return std::unexpected(reply.error());
    }
    std::vector<RtpStreamStats> out;
    gst_structure_foreach(
        *reply,
        [](GQuark, const GValue* value, gpointer user) -> gboolean {
          if (!GST_VALUE_HOLDS_STRUCTURE(value)) {
            return TRUE;
          }
          const GstStructure* s = gst_value_get_structure(value);
          GstWebRTCStatsType type;
          if (!gst_structure_get(s, "type", GST_TYPE_WEBRTC_STATS_TYPE, &type, nullptr)) {
            return TRUE;
          }
          RtpStreamStats entry;
          switch (type) {
            case GST_WEBRTC_STATS_OUTBOUND_RTP:
              entry.kind = RtpStreamStats::Kind::outbound;
              break;
            case GST_WEBRTC_STATS_INBOUND_RTP:
              entry.kind = RtpStreamStats::Kind::inbound;
              break;
            case GST_WEBRTC_STATS_REMOTE_INBOUND_RTP:
              entry.kind = RtpStreamStats::Kind::remote_inbound;
              break;
            default:
              return TRUE;
          }
          guint ssrc = 0;
          gst_structure_get_uint(s, "ssrc", &ssrc);
          entry.ssrc = ssrc;
          guint64 u = 0;
          if (gst_structure_get_uint64(s, "packets-sent", &u) ||
              gst_structure_get_uint64(s, "packets-received", &u)) {
            entry.packets = u;
          }
          if (gst_structure_get_uint64(s, "bytes-sent", &u) ||
              gst_structure_get_uint64(s, "bytes-received", &u)) {
            entry.bytes = u;
          }
          gint64 lost = 0;
          if (gst_structure_get_int64(s, "packets-lost", &lost)) {
            entry.packets_lost = lost;
          }
          gst_structure_get_double(s, "jitter", &entry.jitter_seconds);
          gst_structure_get_double(s, "round-trip-time", &entry.round_trip_seconds);
          static_cast<std::vector<RtpStreamStats>*>(user)->push_back(entry);
          return TRUE;
        },
        &out);
    std::lock_guard lock(mutex_);
    for (auto& entry : out) {
      auto meter = meters_.find(entry.ssrc);
      if (meter != meters_.end() && entry.kind != RtpStreamStats::Kind::remote_inbound)
        entry.video = meter->second->figures();
    }
    return out;
  }

  PeerState state() const override { return state_.load(); }

  void close() override {
    if (closed_.exchange(true)) {
      return;
    }
    if (pipeline_) {
      gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
      g_signal_handlers_disconnect_by_data(webrtc_, this);
      std::map<std::string, Channel> channels;
      {
        std::lock_guard lock(mutex_);
        channels.swap(channels_);
        senders_.clear();
      }
      for (auto& [label, ch] : channels) {
        g_signal_handlers_disconnect_by_data(ch.channel.get(), this);
      }
      // The elements themselves live until the destructor: another thread may still be emitting a
      // signal on them, which a stopped pipeline ignores.
    }
    set_state(PeerState::closed);
  }

 private:
  struct Channel {
    GstObjectPtr<GstWebRTCDataChannel> channel;
    bool open = false;
  };
  struct Sender {
    std::vector<GstElement*> elements;  // owned by the pipeline
    std::vector<GstObjectPtr<GstPad>> pads;
  };
  // A sending chain's end linked to webrtcbin: the pad requested of it and the pad's transceiver.
  struct WebrtcLink {
    GstObjectPtr<GstPad> pad;
    GstObjectPtr<GstWebRTCRTPTransceiver> transceiver;
  };

  static std::string uri_escape(const std::string& text) {
    const glib::CharPtr escaped(g_uri_escape_string(text.c_str(), nullptr, FALSE));
    return escaped.get();
  }

  void ensure_playing() {
    if (!playing_.exchange(true)) {
      gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING);
    }
  }

  Result<GstObjectPtr<GstWebRTCRTPTransceiver>> link_sender(std::vector<GstElement*> chain,
                                                            const std::string& stream_id, std::uint32_t ssrc,
                                                            const RtpCodec& codec) {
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
  Result<WebrtcLink> link_to_webrtc(GstElement* last, const std::string& stream_id, std::uint32_t ssrc,
                                    const RtpCodec& codec) {
    GstObjectPtr<GstPad> sink(gst_element_request_pad_simple(webrtc_, "sink_%u"));
    if (!sink) {
      return fail("media: webrtcbin refused a sending pad");
    }
    if (!stream_id.empty()) {
      g_object_set(sink.get(), "msid", stream_id.c_str(), nullptr);
    }
    const GstObjectPtr<GstPad> src(gst_element_get_static_pad(last, "src"));
    if (gst_pad_link(src.get(), sink.get()) != GST_PAD_LINK_OK) {
      gst_element_release_request_pad(webrtc_, sink.get());
      return fail("media: cannot link to webrtcbin");
    }
    GstWebRTCRTPTransceiver* transceiver = nullptr;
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

  Result<std::string> create_description(const char* signal, const char* field) {
    ensure_playing();
    PromiseReply holder;
    g_signal_emit_by_name(webrtc_, signal, nullptr, holder.promise());
    auto reply = holder.wait(signal);
    if (!reply) {
      return std::unexpected(reply.error());
    }
    GstWebRTCSessionDescription* given = nullptr;
    gst_structure_get(*reply, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &given, nullptr);
    const SessionDescriptionPtr description(given);
    if (!description) {
      return fail(std::string("media: ") + signal + " gave no description");
    }
    const glib::CharPtr text(gst_sdp_message_as_text(description->sdp));
    return std::string(text.get());
  }

  Result<void> set_description(const char* signal, SdpType type, const std::string& sdp) {
    GstSDPMessage* parsed = nullptr;
    const GstSDPResult read = gst_sdp_message_new_from_text(sdp.c_str(), &parsed);
    SdpMessagePtr message(parsed);
    if (read != GST_SDP_OK) {
      return fail("media: unreadable session description");
    }
    const SessionDescriptionPtr description(gst_webrtc_session_description_new(
        type == SdpType::offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER,
        message.release()));  // takes the message
    PromiseReply holder;
    g_signal_emit_by_name(webrtc_, signal, description.get(), holder.promise());
    auto reply = holder.wait(signal);
    if (!reply) {
      return std::unexpected(reply.error());
    }
    return {};
  }

  void set_state(PeerState s) {
    if (state_.exchange(s) != s && callbacks_.on_state) {
      callbacks_.on_state(s);
    }
  }

  void attach_channel(GstObjectPtr<GstWebRTCDataChannel> channel) {
    const std::string name = label_of(channel.get());
    g_signal_connect(channel.get(), "on-open", G_CALLBACK(&GstPeerConnection::on_channel_open), this);
    g_signal_connect(channel.get(), "on-message-data", G_CALLBACK(&GstPeerConnection::on_channel_data), this);
    g_signal_connect(channel.get(), "on-message-string", G_CALLBACK(&GstPeerConnection::on_channel_string),
                     this);
    GstWebRTCDataChannelState ready = GST_WEBRTC_DATA_CHANNEL_STATE_CONNECTING;
    g_object_get(channel.get(), "ready-state", &ready, nullptr);
    {
      std::lock_guard lock(mutex_);
      auto& slot = channels_[name];
      slot.channel = std::move(channel);
      slot.open = ready == GST_WEBRTC_DATA_CHANNEL_STATE_OPEN;
    }
    if (ready == GST_WEBRTC_DATA_CHANNEL_STATE_OPEN && callbacks_.on_data_open) {
      callbacks_.on_data_open(name);
    }
  }

  static std::string label_of(GstWebRTCDataChannel* channel) { return string_property(channel, "label"); }

  static void on_channel_open(GstWebRTCDataChannel* channel, gpointer user) {
    auto* self = static_cast<GstPeerConnection*>(user);
    const std::string label = self->label_of(channel);
    {
      std::lock_guard lock(self->mutex_);
      auto it = self->channels_.find(label);
      if (it != self->channels_.end())
        it->second.open = true;
    }
    if (self->callbacks_.on_data_open)
      self->callbacks_.on_data_open(label);
  }

  static void on_channel_data(GstWebRTCDataChannel* channel, GBytes* data, gpointer user) {
    auto* self = static_cast<GstPeerConnection*>(user);
    if (!data || !self->callbacks_.on_data)
      return;
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(data, &size));
    self->callbacks_.on_data(self->label_of(channel), std::string(bytes ? bytes : "", size));
  }

  static void on_channel_string(GstWebRTCDataChannel* channel, gchar* text, gpointer user) {
    auto* self = static_cast<GstPeerConnection*>(user);
    if (!text || !self->callbacks_.on_data)
      return;
    self->callbacks_.on_data(self->label_of(channel), std::string(text));
  }

  static void on_data_channel(GstElement*, GstWebRTCDataChannel* channel, gpointer user) {
    auto* self = static_cast<GstPeerConnection*>(user);
    self->attach_channel(ref_gst_object(channel));
  }

  static void on_ice_candidate(GstElement*, guint mline, gchar* candidate, gpointer user) {
    auto* self = static_cast<GstPeerConnection*>(user);
    if (candidate && self->callbacks_.on_ice_candidate)
      self->callbacks_.on_ice_candidate(mline, candidate);
  }

  static void on_connection_state(GstElement* webrtc, GParamSpec*, gpointer user) {
    auto* self = static_cast<GstPeerConnection*>(user);
    GstWebRTCPeerConnectionState state;
    g_object_get(webrtc, "connection-state", &state, nullptr);
    switch (state) {
      case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING:
        self->set_state(PeerState::connecting);
        break;
      case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED:
        self->set_state(PeerState::connected);
        break;
      case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED:
        self->set_state(PeerState::disconnected);
        break;
      case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED:
        self->set_state(PeerState::failed);
        break;
      default:
        break;
    }
  }

  static void on_pad_added(GstElement*, GstPad* pad, gpointer user) {
    auto* self = static_cast<GstPeerConnection*>(user);
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
      return;
    self->receive_pad(pad);
  }

  void receive_pad(GstPad* pad) {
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
    if (const GstCapsPtr caps(gst_pad_get_current_caps(pad)); caps) {
      const GstStructure* s = gst_caps_get_structure(caps.get(), 0);
      guint value = 0;
      if (gst_structure_get_uint(s, "ssrc", &value))
        ssrc = value;
      const gchar* name = gst_structure_get_string(s, "encoding-name");
      encoding = name ? name : "";
    }
    const auto codec = rtp_codec_named(encoding);
    auto own_frames = callbacks_.transform_received ? make_frame_depacketizer(encoding) : std::nullopt;
    std::vector<GstElement*> chain;
    if (!codec) {
      chain.push_back(make("fakesink"));
    } else if (settings_.receive == PeerSettings::Receive::rtp) {
      chain.push_back(make_appsink(mid, nullptr, &GstPeerConnection::on_rtp_sample));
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
        chain.push_back(make(codec->decoder));
        chain.push_back(make("audioconvert"));
        chain.push_back(make("audioresample"));
        const GstCapsPtr raw(
            gst_caps_from_string("audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved"));
        chain.push_back(make_appsink(mid, raw.get(), &GstPeerConnection::on_audio_sample));
      }
    }
    start_chain(chain);
    const GstObjectPtr<GstPad> sink(gst_element_get_static_pad(chain.front(), "sink"));
    gst_pad_link(pad, sink.get());
    if (codec) {
      std::lock_guard lock(mutex_);
      receivers_[mid] = chain.front();
    }
    if (codec && callbacks_.on_remote_track) {
      callbacks_.on_remote_track(mid, stream_id, ssrc, std::string(codec->encoding_name));
    }
  }

  void add_transform(GstElement* element, const char* pad_name, ProbeTransform::Fn fn);

  void add_meter(std::uint32_t ssrc, GstElement* coder, VideoMeter::Side side) {
    auto meter = std::make_unique<VideoMeter>(coder, side);
    std::lock_guard lock(mutex_);
    meters_.insert_or_assign(ssrc, std::move(meter));
  }

  // Adds elements to the pipeline, links them one after another and starts them.
  void start_chain(const std::vector<GstElement*>& chain) {
    for (GstElement* e : chain) {
      gst_bin_add(GST_BIN(pipeline_.get()), e);
    }
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
      gst_element_link(chain[i], chain[i + 1]);
    }
    for (GstElement* e : chain) {
      gst_element_sync_state_with_parent(e);
    }
  }

  // Appends the decoder of encoded frames and the sink of the pictures to `chain`; the decoder is
  // metered under the stream's SSRC.
  void add_video_decoding(const std::string& mid, std::uint32_t ssrc, const RtpCodec& codec,
                          std::vector<GstElement*>& chain) {
    GstElement* decoder = make(codec.decoder);
    if (decoder)
      add_meter(ssrc, decoder, VideoMeter::Side::decoder);
    chain.push_back(decoder);
    chain.push_back(make("videoconvert"));
    const GstCapsPtr raw(gst_caps_from_string("video/x-raw,format=I420"));
    chain.push_back(make_appsink(mid, raw.get(), &GstPeerConnection::on_video_sample));
  }

  // The sink of a received track's RTP packets, which are put together into frames here, transformed
  // (decrypted) and handed to a decoding chain of their own; returns the sink.
  GstElement* depacketize_into_decoder(const std::string& mid, std::uint32_t ssrc, const RtpCodec& codec,
                                       FrameDepacketizer depacketizer) {
    GstElement* source = make("appsrc");
    const GstCapsPtr caps(gst_caps_from_string(std::string(codec.frame_caps).c_str()));
    g_object_set(source, "caps", caps.get(), "format", GST_FORMAT_TIME, "is-live", TRUE, "do-timestamp", TRUE,
                 nullptr);
    std::vector<GstElement*> decoding{source};
    add_video_decoding(mid, ssrc, codec, decoding);
    start_chain(decoding);
    GstElement* sink = make("appsink");
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    auto state = std::make_unique<OwnFrames>(
        OwnFrames{this, mid, std::string(codec.encoding_name), std::move(depacketizer), source, sink});
    on_each_sample(sink, &GstPeerConnection::on_own_rtp, state.get());
    std::lock_guard lock(mutex_);
    own_frames_.push_back(std::move(state));
    return sink;
  }

  static GstFlowReturn on_own_rtp(GstAppSink* sink, gpointer user) {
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

  // Encoded frames reaching `sink` are cut into RTP packets and pushed into `source`.
  void packetize_into(GstElement* sink, GstElement* source, const RtpCodec& codec,
                      std::unique_ptr<FramePacketizer> packetizer) {
    g_object_set(source, "caps", rtp_caps(codec).get(), "format", GST_FORMAT_TIME, "is-live", TRUE, nullptr);
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    auto state = std::make_unique<OwnPackets>(OwnPackets{std::move(packetizer), source, random_ssrc()});
    on_each_sample(sink, &GstPeerConnection::on_encoded_sample, state.get());
    std::lock_guard lock(mutex_);
    own_packets_.push_back(std::move(state));
  }

  // Pulls the sink's next sample and hands its buffer and bytes (and the sample, when `use` takes it).
  template <class Use>
  static GstFlowReturn with_sample(GstAppSink* sink, Use use) {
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

  static GstFlowReturn on_encoded_sample(GstAppSink* sink, gpointer user) {
    auto* own = static_cast<OwnPackets*>(user);
    return with_sample(sink, [own](GstSample* sample, GstBuffer* buffer, std::span<const std::uint8_t> data) {
      const GstClockTime pts = GST_BUFFER_PTS(buffer);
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
        GstBuffer* out = gst_buffer_new_memdup(packet.data(), packet.size());
        GST_BUFFER_PTS(out) = pts;
        gst_app_src_push_buffer(GST_APP_SRC(own->source), out);
      }
    });
  }

  GstElement* make_appsink(const std::string& mid, GstCaps* caps,
                           GstFlowReturn (*on_sample)(GstAppSink*, gpointer)) {
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    g_object_set(sink, "sync", settings_.sink_sync ? TRUE : FALSE, "async", FALSE, nullptr);
    if (caps)
      g_object_set(sink, "caps", caps, nullptr);
    auto remote = std::make_unique<RemoteSink>(RemoteSink{this, mid, {}});
    on_each_sample(sink, on_sample, remote.get());
    std::lock_guard lock(mutex_);
    remote_sinks_.push_back(std::move(remote));
    return sink;
  }

  // Decoded pictures, copied into tight I420 whatever strides the decoder used.
  static GstFlowReturn on_video_sample(GstAppSink* sink, gpointer user) {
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
      frame.timestamp_us = GST_BUFFER_PTS_IS_VALID(buffer)
                               ? static_cast<std::int64_t>(GST_BUFFER_PTS(buffer) / GST_USECOND)
                               : 0;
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

  static GstFlowReturn on_audio_sample(GstAppSink* sink, gpointer user) {
    auto* remote = static_cast<RemoteSink*>(user);
    with_sample(sink, [remote](GstBuffer*, std::span<const std::uint8_t> bytes) {
      const auto* samples = reinterpret_cast<const std::int16_t*>(bytes.data());
      remote->pending.insert(remote->pending.end(), samples, samples + bytes.size() / sizeof(std::int16_t));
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
    remote->pending.erase(remote->pending.begin(),
                          remote->pending.begin() + static_cast<std::ptrdiff_t>(used));
    return GST_FLOW_OK;
  }

  static GstFlowReturn on_rtp_sample(GstAppSink* sink, gpointer user) {
    auto* remote = static_cast<RemoteSink*>(user);
    return with_sample(sink, [remote](GstBuffer*, std::span<const std::uint8_t> packet) {
      if (remote->owner->callbacks_.on_rtp_packet)
        remote->owner->callbacks_.on_rtp_packet(remote->mid, packet);
    });
  }

  PeerSettings settings_;
  PeerCallbacks callbacks_;
  std::shared_ptr<LocalDescription> local_ = std::make_shared<LocalDescription>();
  GstObjectPtr<GstElement> pipeline_;
  GstElement* webrtc_ = nullptr;
  std::atomic<bool> playing_{false};
  std::atomic<bool> closed_{false};
  std::atomic<PeerState> state_{PeerState::created};
  std::mutex mutex_;
  std::map<std::string, Channel> channels_;
  std::map<std::string, Sender> senders_;
  std::vector<std::unique_ptr<RemoteSink>> remote_sinks_;
  std::map<std::string, GstElement*> receivers_;  // first element of each receiving chain, by mid
  struct OwnPackets {
    std::unique_ptr<FramePacketizer> packetizer;
    GstElement* source;  // owned by the pipeline
    std::uint32_t timestamp_base;
  };
  std::vector<std::unique_ptr<OwnPackets>> own_packets_;
  struct OwnFrames {
    GstPeerConnection* owner;
    std::string mid;
    std::string encoding;
    FrameDepacketizer depacketizer;
    GstElement* source;  // both owned by the pipeline
    GstElement* sink;
  };
  std::vector<std::unique_ptr<OwnFrames>> own_frames_;
  std::vector<std::unique_ptr<ProbeTransform>> transforms_;
  // By SSRC; last, so the meters go after the pipeline they watch.
  std::map<std::uint32_t, std::unique_ptr<VideoMeter>> meters_;
};

void GstPeerConnection::add_transform(GstElement* element, const char* pad_name, ProbeTransform::Fn fn) {
  auto transform = std::make_unique<ProbeTransform>(ProbeTransform{std::move(fn)});
  const GstObjectPtr<GstPad> pad(gst_element_get_static_pad(element, pad_name));
  gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, &transform_probe, transform.get(), nullptr);
  std::lock_guard lock(mutex_);
  transforms_.push_back(std::move(transform));
}

}  // namespace

Result<std::unique_ptr<PeerConnection>> PeerConnection::create(PeerSettings settings,
                                                               PeerCallbacks callbacks) {
  if (auto engine = ensure_media_engine(); !engine) {
    return std::unexpected(engine.error());
  }
  auto peer = std::make_unique<GstPeerConnection>(std::move(settings), std::move(callbacks));
  if (auto started = peer->start(); !started) {
    return std::unexpected(started.error());
  }
  return peer;
}

}  // namespace brelk::mediaroom
