#include <fmt/format.h>

#include "platform/mediaroom/data_channels.h"
#include "platform/mediaroom/room/room_state.h"

namespace brelk::mediaroom {

Result<void> Room::send_data(DataMessage message) {
  // How it travels is the channel it goes on; the packet's deprecated kind is left unset.
  wire::DataPacket packet;
  wire::UserPacket user;
  user.set_payload(message.payload);
  if (message.topic)
    user.set_topic(*message.topic);
  for (const auto& id : message.destination_identities) {
    user.add_destination_identities(id);
    packet.add_destination_identities(id);
  }
  // With frame encryption on, data is sealed with the same keys: nothing goes out in clear.
  if (options_.key_provider) {
    auto sealed = seal_data(user);
    if (!sealed)
      return std::unexpected(sealed.error());
    *packet.mutable_encrypted_packet() = std::move(*sealed);
  } else {
    *packet.mutable_user() = std::move(user);
  }
  const std::string bytes = packet.SerializeAsString();
  // The data channels carry at most this much in one packet; a bigger one is dropped on the way
  // without a word, so it is refused here.
  if (bytes.size() > kMaxDataPacketBytes) {
    return fail(fmt::format("mediaroom: a data packet of {} bytes is over the {} bytes one can carry",
                            bytes.size(), kMaxDataPacketBytes));
  }
  const auto peer = publisher();
  if (!peer ||
      !peer->send_data(std::string(message.reliable ? kReliableChannel : kLossyChannel),
                       std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))) {
    return fail("mediaroom: the data channel is not open");
  }
  return {};
}

void Room::data_received(std::string_view channel, std::string bytes) {
  wire::DataPacket packet;
  if (!packet.ParseFromString(bytes))
    return;
  const std::string& sender = packet.participant_identity();
  std::optional<wire::UserPacket> user;
  if (packet.has_user())
    user = packet.user();
  else if (packet.has_encrypted_packet())
    user = open_data(sender, packet.encrypted_packet());
  if (!user)
    return;
  DataMessage message;
  message.payload = user->payload();
  if (user->has_topic())
    message.topic = user->topic();
  message.reliable = !is_lossy_channel(channel);
  message.sender_identity = sender.empty() ? user->participant_identity() : sender;
  emit(event::DataReceived{std::move(message)});
}

}  // namespace brelk::mediaroom
