#include "platform/mediaroom/room/room_state.h"

namespace brelk::mediaroom {

Result<void> Room::send_data(DataMessage message) {
  wire::DataPacket packet;
  packet.set_kind(message.reliable ? wire::DataPacket::RELIABLE : wire::DataPacket::LOSSY);
  auto* user = packet.mutable_user();
  user->set_payload(message.payload);
  if (message.topic)
    user->set_topic(*message.topic);
  for (const auto& id : message.destination_identities) {
    user->add_destination_identities(id);
    packet.add_destination_identities(id);
  }
  const std::string bytes = packet.SerializeAsString();
  const auto peer = publisher();
  if (!peer ||
      !peer->send_data(message.reliable ? "_reliable" : "_lossy",
                       std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))) {
    return fail("mediaroom: the data channel is not open");
  }
  return {};
}

void Room::data_received(std::string bytes) {
  wire::DataPacket packet;
  if (!packet.ParseFromString(bytes) || !packet.has_user())
    return;
  DataMessage message;
  message.payload = packet.user().payload();
  if (packet.user().has_topic())
    message.topic = packet.user().topic();
  message.reliable = packet.kind() == wire::DataPacket::RELIABLE;
  message.sender_identity = packet.participant_identity().empty() ? packet.user().participant_identity()
                                                                  : packet.participant_identity();
  emit(event::DataReceived{std::move(message)});
}

}  // namespace brelk::mediaroom
