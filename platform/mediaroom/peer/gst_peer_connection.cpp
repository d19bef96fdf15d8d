#include <gst/sdp/sdp.h>

#include "platform/mediaroom/gst/pipeline_stop.h"
#include "platform/mediaroom/peer/gst_engine.h"
#include "platform/mediaroom/peer/gst_peer.h"
#include "platform/mediaroom/peer/gst_promise.h"
#include "platform/mediaroom/peer/ice_agent.h"
#include "platform/mediaroom/peer/sdp_ssrc.h"

namespace brelk::mediaroom {

namespace {

using SessionDescriptionPtr = glib::Owner<GstWebRTCSessionDescription, gst_webrtc_session_description_free>;
using SdpMessagePtr = glib::Owner<GstSDPMessage, gst_sdp_message_free>;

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

GstPeerConnection::~GstPeerConnection() {
  close();
  // Before the members its elements' callbacks and probes point into.
  pipeline_.reset();
}

Result<void> GstPeerConnection::start() {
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
  configure_ice_agent(webrtc_, settings_.loopback_only);
  // webrtcbin names no jitter buffer of its own; its rtpbin announces each one it makes.
  if (const GstObjectPtr<GstElement> rtpbin(gst_bin_get_by_name(GST_BIN(webrtc_), "rtpbin"));
      rtpbin && g_signal_lookup("new-jitterbuffer", G_OBJECT_TYPE(rtpbin.get())) != 0) {
    rtpbin_ = rtpbin.get();
    g_signal_connect(rtpbin_, "new-jitterbuffer", G_CALLBACK(&GstPeerConnection::on_new_jitter_buffer), this);
  }
  if (rtpbin_)
    g_signal_connect(rtpbin_, "pad-added", G_CALLBACK(&GstPeerConnection::on_rtpbin_pad_added), this);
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

Result<void> GstPeerConnection::set_local_description(SdpType type, const std::string& sdp) {
  auto done = set_description("set-local-description", type, sdp);
  if (done) {
    auto mids = mids_by_ssrc(sdp);
    std::lock_guard lock(local_->m);
    local_->mids = std::move(mids);
  }
  return done;
}

Result<void> GstPeerConnection::set_remote_description(SdpType type, const std::string& sdp) {
  ensure_playing();
  // Before the description: the streams it starts may come at once.
  received_mids_.set_extension_id(mid_extension_id(sdp).value_or(0));
  return set_description("set-remote-description", type, sdp);
}

void GstPeerConnection::add_ice_candidate(unsigned mline, const std::string& candidate) {
  if (closed_)
    return;
  g_signal_emit_by_name(webrtc_, "add-ice-candidate", mline, candidate.c_str());
}

void GstPeerConnection::close() {
  if (closed_.exchange(true)) {
    return;
  }
  if (pipeline_) {
    stop_pipeline(pipeline_.get());
    g_signal_handlers_disconnect_by_data(webrtc_, this);
    if (rtpbin_)
      g_signal_handlers_disconnect_by_data(rtpbin_, this);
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

std::string GstPeerConnection::uri_escape(const std::string& text) {
  const glib::CharPtr escaped(g_uri_escape_string(text.c_str(), nullptr, FALSE));
  return escaped.get();
}

void GstPeerConnection::ensure_playing() {
  if (!playing_.exchange(true)) {
    gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING);
  }
}

void GstPeerConnection::set_state(PeerState s) {
  if (state_.exchange(s) != s && callbacks_.on_state) {
    callbacks_.on_state(s);
  }
}

// Adds elements to the pipeline, links them one after another and starts them.
void GstPeerConnection::start_chain(const std::vector<GstElement*>& chain) {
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

void GstPeerConnection::add_transform(GstElement* element, const char* pad_name, ProbeTransform::Fn fn) {
  auto transform = std::make_unique<ProbeTransform>(ProbeTransform{std::move(fn)});
  const GstObjectPtr<GstPad> pad(gst_element_get_static_pad(element, pad_name));
  gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, &transform_probe, transform.get(), nullptr);
  std::lock_guard lock(mutex_);
  transforms_.push_back(std::move(transform));
}

void GstPeerConnection::add_meter(std::uint32_t ssrc, GstElement* coder, VideoMeter::Side side) {
  auto meter = std::make_unique<VideoMeter>(coder, side);
  std::lock_guard lock(mutex_);
  meters_.insert_or_assign(ssrc, std::move(meter));
}

Result<std::string> GstPeerConnection::create_description(const char* signal, const char* field) {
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

Result<void> GstPeerConnection::set_description(const char* signal, SdpType type, const std::string& sdp) {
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

void GstPeerConnection::on_ice_candidate(GstElement*, guint mline, gchar* candidate, gpointer user) {
  auto* self = static_cast<GstPeerConnection*>(user);
  if (candidate && self->callbacks_.on_ice_candidate)
    self->callbacks_.on_ice_candidate(mline, candidate);
}

void GstPeerConnection::on_connection_state(GstElement* webrtc, GParamSpec*, gpointer user) {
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

}  // namespace brelk::mediaroom
