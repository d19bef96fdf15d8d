#include "platform/mediaroom/peer/gst_peer.h"

namespace brelk::mediaroom {

Result<void> GstPeerConnection::create_data_channel(const std::string& label, bool ordered,
                                                    std::optional<int> max_retransmits) {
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

bool GstPeerConnection::send_data(const std::string& label, std::span<const std::uint8_t> bytes) {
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

void GstPeerConnection::attach_channel(GstObjectPtr<GstWebRTCDataChannel> channel) {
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

void GstPeerConnection::on_channel_open(GstWebRTCDataChannel* channel, gpointer user) {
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

void GstPeerConnection::on_channel_data(GstWebRTCDataChannel* channel, GBytes* data, gpointer user) {
  auto* self = static_cast<GstPeerConnection*>(user);
  if (!data || !self->callbacks_.on_data)
    return;
  gsize size = 0;
  const auto* bytes = static_cast<const char*>(g_bytes_get_data(data, &size));
  self->callbacks_.on_data(self->label_of(channel), std::string(bytes ? bytes : "", size));
}

void GstPeerConnection::on_channel_string(GstWebRTCDataChannel* channel, gchar* text, gpointer user) {
  auto* self = static_cast<GstPeerConnection*>(user);
  if (!text || !self->callbacks_.on_data)
    return;
  self->callbacks_.on_data(self->label_of(channel), std::string(text));
}

void GstPeerConnection::on_data_channel(GstElement*, GstWebRTCDataChannel* channel, gpointer user) {
  auto* self = static_cast<GstPeerConnection*>(user);
  self->attach_channel(ref_gst_object(channel));
}

}  // namespace brelk::mediaroom
