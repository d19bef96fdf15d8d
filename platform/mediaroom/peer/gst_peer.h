#pragma once

// The peer connection over GStreamer webrtcbin, shared by the files that implement it (gst_peer*.cpp in
// this folder) and nothing else.

#include <gst/app/gstappsink.h>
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
#include "platform/mediaroom/peer/audio_level.h"
#include "platform/mediaroom/peer/frame_depacketizer.h"
#include "platform/mediaroom/peer/frame_packetizer.h"
#include "platform/mediaroom/peer/gst_elements.h"
#include "platform/mediaroom/peer/gst_feeds.h"
#include "platform/mediaroom/peer/jitter_buffer_sizing.h"
#include "platform/mediaroom/peer/peer_connection.h"
#include "platform/mediaroom/peer/received_audio_tally.h"
#include "platform/mediaroom/peer/received_mids.h"
#include "platform/mediaroom/peer/rtp_codecs.h"
#include "platform/mediaroom/peer/video_meter.h"

namespace brelk::mediaroom {

class GstPeerConnection final : public PeerConnection {
 public:
  GstPeerConnection(PeerSettings settings, PeerCallbacks callbacks)
      : settings_(std::move(settings)), callbacks_(std::move(callbacks)) {}
  ~GstPeerConnection() override;

  // In gst_peer_connection.cpp: the pipeline's lifetime, the session descriptions and ICE.
  Result<void> start();
  Result<std::string> create_offer() override { return create_description("create-offer", "offer"); }
  Result<std::string> create_answer() override { return create_description("create-answer", "answer"); }
  Result<void> set_local_description(SdpType type, const std::string& sdp) override;
  Result<void> set_remote_description(SdpType type, const std::string& sdp) override;
  void add_ice_candidate(unsigned mline, const std::string& candidate) override;
  PeerState state() const override { return state_.load(); }
  void close() override;

  // In gst_peer_data.cpp: data channels.
  Result<void> create_data_channel(const std::string& label, bool ordered,
                                   std::optional<int> max_retransmits) override;
  bool send_data(const std::string& label, std::span<const std::uint8_t> bytes) override;

  // In gst_peer_send.cpp: our tracks.
  Result<std::shared_ptr<LocalAudioFeed>> add_audio_track(AudioTrackSettings track) override;
  Result<std::shared_ptr<LocalVideoFeed>> add_video_track(VideoTrackSettings track) override;
  Result<std::shared_ptr<LocalRtpFeed>> add_rtp_track(std::string stream_id,
                                                      const std::string& encoding) override;
  void remove_track(const std::string& stream_id) override;

  // In gst_peer_receive.cpp: the others' tracks.
  void request_key_frame(const std::string& mid) override;
  void request_key_frame(const std::string& mid, std::uint32_t ssrc) override;

  // In gst_peer_stats.cpp: statistics.
  Result<std::vector<RtpStreamStats>> stats() override;
  Result<TransportReport> transport_stats() override;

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
  // Where decoded audio of one remote track is cut into exact 10 ms frames.
  struct RemoteSink {
    GstPeerConnection* owner = nullptr;
    std::string mid;
    std::vector<std::int16_t> pending;
    ReceivedAudioTally* tally = nullptr;  // decoded audio: what is handed over is counted there
  };
  // One received RTP stream's tally; reported once a decoding audio chain counts into it.
  struct ReceivedAudio {
    ReceivedAudioTally tally;
    bool decoded = false;
    // With adaptive audio jitter buffers: one for each jitter buffer the stream was given.
    std::vector<std::unique_ptr<JitterBufferSizing>> sizings;
  };
  // The level of the latest raw audio a sending chain took, for the packets made from it.
  struct SentAudioLevel {
    std::atomic<std::uint8_t> level{kSilentAudioLevel};
  };
  struct OwnPackets {
    std::unique_ptr<FramePacketizer> packetizer;
    GstElement* source;  // owned by the pipeline
    std::uint32_t timestamp_base;
  };
  struct OwnFrames {
    GstPeerConnection* owner;
    std::string mid;
    std::string encoding;
    FrameDepacketizer depacketizer;
    GstElement* source;  // both owned by the pipeline
    GstElement* sink;
  };

  // In gst_peer_connection.cpp: the pipeline, shared by what is sent and received.
  static std::string uri_escape(const std::string& text);
  void ensure_playing();
  void set_state(PeerState s);
  void start_chain(const std::vector<GstElement*>& chain);
  void add_transform(GstElement* element, const char* pad_name, ProbeTransform::Fn fn);
  void send_audio_level(GstElement* raw_source, GstElement* payloader);
  static GstPadProbeReturn measure_audio_level(GstPad*, GstPadProbeInfo* info, gpointer user);
  static GstPadProbeReturn stamp_audio_level(GstPad*, GstPadProbeInfo* info, gpointer user);
  void add_meter(std::uint32_t ssrc, GstElement* coder, VideoMeter::Side side);
  Result<std::string> create_description(const char* signal, const char* field);
  Result<void> set_description(const char* signal, SdpType type, const std::string& sdp);
  static void on_ice_candidate(GstElement*, guint mline, gchar* candidate, gpointer user);
  static void on_connection_state(GstElement* webrtc, GParamSpec*, gpointer user);

  // In gst_peer_data.cpp: data channels.
  void attach_channel(GstObjectPtr<GstWebRTCDataChannel> channel);
  static std::string label_of(GstWebRTCDataChannel* channel) { return string_property(channel, "label"); }
  static void on_channel_open(GstWebRTCDataChannel* channel, gpointer user);
  static void on_channel_data(GstWebRTCDataChannel* channel, GBytes* data, gpointer user);
  static void on_channel_string(GstWebRTCDataChannel* channel, gchar* text, gpointer user);
  static void on_data_channel(GstElement*, GstWebRTCDataChannel* channel, gpointer user);

  // In gst_peer_send.cpp: our tracks.
  Result<GstObjectPtr<GstWebRTCRTPTransceiver>> link_sender(std::vector<GstElement*> chain,
                                                            const std::string& stream_id, std::uint32_t ssrc,
                                                            const RtpCodec& codec);
  Result<WebrtcLink> link_to_webrtc(GstElement* last, const std::string& stream_id, std::uint32_t ssrc,
                                    const RtpCodec& codec);
  void packetize_into(GstElement* sink, GstElement* source, const RtpCodec& codec, std::uint32_t ssrc,
                      std::unique_ptr<FramePacketizer> packetizer);
  static GstFlowReturn on_encoded_sample(GstAppSink* sink, gpointer user);

  // In gst_peer_receive.cpp: the others' tracks.
  static void on_pad_added(GstElement*, GstPad* pad, gpointer user);
  static void on_rtpbin_pad_added(GstElement*, GstPad* pad, gpointer user);
  static GstPadProbeReturn observe_received_rtp(GstPad*, GstPadProbeInfo* info, gpointer user);
  static void on_new_jitter_buffer(GstElement*, GstElement* jitter_buffer, guint session, guint ssrc,
                                   gpointer user);
  ReceivedAudio& received_audio(std::uint32_t ssrc);
  void receive_pad(GstPad* pad);
  void add_video_decoding(const std::string& mid, std::uint32_t ssrc, const RtpCodec& codec,
                          std::vector<GstElement*>& chain);
  GstElement* depacketize_into_decoder(const std::string& mid, std::uint32_t ssrc, const RtpCodec& codec,
                                       FrameDepacketizer depacketizer);
  static GstFlowReturn on_own_rtp(GstAppSink* sink, gpointer user);
  // `sync`: the sink paces what it receives on the pipeline clock.
  GstElement* make_appsink(const std::string& mid, GstCaps* caps,
                           GstFlowReturn (*on_sample)(GstAppSink*, gpointer), ReceivedAudioTally* tally,
                           bool sync);
  static GstFlowReturn on_video_sample(GstAppSink* sink, gpointer user);
  static GstFlowReturn on_audio_sample(GstAppSink* sink, gpointer user);
  static GstFlowReturn on_rtp_sample(GstAppSink* sink, gpointer user);

  PeerSettings settings_;
  PeerCallbacks callbacks_;
  std::shared_ptr<LocalDescription> local_ = std::make_shared<LocalDescription>();
  GstObjectPtr<GstElement> pipeline_;
  GstElement* webrtc_ = nullptr;
  GstElement* rtpbin_ = nullptr;  // inside webrtcbin: it makes a jitter buffer for each received stream
  std::atomic<bool> playing_{false};
  std::atomic<bool> closed_{false};
  std::atomic<PeerState> state_{PeerState::created};
  std::mutex mutex_;
  std::map<std::string, Channel> channels_;
  std::map<std::string, Sender> senders_;
  std::vector<std::unique_ptr<RemoteSink>> remote_sinks_;
  // First element of each receiving chain, by mid and SSRC: a section received in simulcast layers has
  // one per layer.
  std::map<std::pair<std::string, std::uint32_t>, GstElement*> receivers_;
  std::vector<std::unique_ptr<OwnPackets>> own_packets_;
  std::vector<std::unique_ptr<OwnFrames>> own_frames_;
  std::vector<std::unique_ptr<ProbeTransform>> transforms_;
  std::vector<std::unique_ptr<SentAudioLevel>> sent_audio_levels_;
  std::map<std::uint32_t, std::unique_ptr<ReceivedAudio>> received_audio_;  // by SSRC
  // The codec of each received stream, by SSRC, from the caps it arrived with: the engine's statistics
  // leave received codecs undescribed.
  std::map<std::uint32_t, CodecStats> received_codecs_;
  ReceivedMids received_mids_;
  // By SSRC; last, so the meters go after the pipeline they watch.
  std::map<std::uint32_t, std::unique_ptr<VideoMeter>> meters_;
};

}  // namespace brelk::mediaroom
