/*
 * Ties the room's key provider to its media frames and data packets. Outgoing frames and data are
 * sealed with the local participant's current key; incoming ones are opened with the sender's key,
 * at the index carried by the frame or packet. A missing key or failed decryption yields no
 * output, so the item is dropped or the send fails. Results go through encryption_state(), which
 * turns them into room events when a participant's state changes.
 */
#include <openssl/rand.h>

#include "platform/mediaroom/e2ee/frame_cryptor.h"
#include "platform/mediaroom/e2ee/packet_cryptor.h"
#include "platform/mediaroom/peer/rtp_codecs.h"
#include "platform/mediaroom/room/room_state.h"

namespace brelk::mediaroom {

// Encrypts our frames with our identity's current key; frames go unsent while we have no key.
FrameTransform Room::sender_encryption(std::string encoding) {
  // An empty transform stands for a room without encryption.
  if (!options_.key_provider)
    return {};
  std::array<std::uint8_t, 4> salt{};
  RAND_bytes(salt.data(), salt.size());
  // The salt and counter live in the closure, so they last as long as the transform. Copies of it
  // would count on separately from the same value and repeat IVs, and it uses `this`, so the room
  // must outlive it.
  return [this, salt, encoding, counter = std::uint64_t{0}](
             std::span<const std::uint8_t> frame) mutable -> std::optional<std::vector<std::uint8_t>> {
    const std::string identity = local_participant().identity;
    // Looked up anew for each frame, so a changed key or index takes effect with the next frame.
    const auto index = options_.key_provider->current_index(identity);
    const auto key = index ? options_.key_provider->key(identity, *index) : std::nullopt;
    if (!key) {
      encryption_state(identity, EncryptionState::missing_key);
      return std::nullopt;
    }
    // A per-track random prefix and a frame counter: never the same IV twice under one key.
    std::array<std::uint8_t, 12> iv{};
    std::copy(salt.begin(), salt.end(), iv.begin());
    ++counter;
    // Writes the counter big-endian into bytes 4 to 11: counter 258 gives six zero bytes, then 1
    // and 2.
    for (int i = 0; i < 8; ++i)
      iv[4 + i] = static_cast<std::uint8_t>(counter >> (56 - 8 * i));
    encryption_state(identity, EncryptionState::ok);
    return encrypt_frame(frame, *key, *index, iv, frame_layout(encoding, frame));
  };
}

// Goes from mid to track sid to participant identity, since keys are stored by identity. It uses
// the key provider without a null check, so it may be called only when one is set; open_peers()
// installs it under that condition.
std::optional<std::vector<std::uint8_t>> Room::decrypt_received(const std::string& mid,
                                                                const std::string& encoding,
                                                                std::span<const std::uint8_t> frame) {
  // What we cannot tell the readable part of in an encrypted room is dropped.
  if (!rtp_codec_named(encoding))
    return std::nullopt;
  std::string track_sid;
  {
    // This lock is released before state_mutex_ is taken, so the two are not nested here and set
    // no lock order.
    std::lock_guard lock(media_mutex_);
    auto it = mid_to_track_.find(mid);
    if (it == mid_to_track_.end())
      return std::nullopt;
    track_sid = it->second;
  }
  std::string identity;
  {
    std::lock_guard lock(state_mutex_);
    for (const auto& [sid, p] : remotes_) {
      for (const auto& t : p.tracks) {
        if (t.sid == track_sid)
          identity = p.identity;
      }
    }
  }
  // The track is mapped but no known participant lists it, so there is no one to look up a key
  // for.
  if (identity.empty())
    return std::nullopt;
  // The index comes from the frame itself, so frames sealed before a key change still open while
  // the provider keeps the old key.
  const auto index = frame_key_index(frame);
  const auto key = index ? options_.key_provider->key(identity, *index) : std::nullopt;
  if (!key) {
    encryption_state(identity, EncryptionState::missing_key);
    return std::nullopt;
  }
  auto plain = decrypt_frame(frame, *key, frame_layout(encoding, frame));
  if (!plain) {
    encryption_state(identity, EncryptionState::decryption_failed);
    return std::nullopt;
  }
  encryption_state(identity, EncryptionState::ok);
  return std::move(*plain);
}

// Needs a key provider; send_data() checks for one before calling.
Result<wire::EncryptedPacket> Room::seal_data(const wire::UserPacket& user) {
  const std::string identity = local_participant().identity;
  const auto index = options_.key_provider->current_index(identity);
  const auto key = index ? options_.key_provider->key(identity, *index) : std::nullopt;
  if (!key) {
    encryption_state(identity, EncryptionState::missing_key);
    return fail("mediaroom: no key to encrypt data with");
  }
  wire::EncryptedPacketPayload payload;
  *payload.mutable_user() = user;
  const std::string plain = payload.SerializeAsString();
  // Each packet gets 12 fresh random bytes, unlike media frames, which use a salt and counter. The
  // IV travels in the packet along with the key index, as the receiver needs both to open it.
  std::array<std::uint8_t, 12> iv{};
  RAND_bytes(iv.data(), iv.size());
  const auto sealed =
      seal_packet(std::span(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()), *key, iv);
  wire::EncryptedPacket packet;
  packet.set_encryption_type(wire::Encryption::GCM);
  packet.set_iv(sealed.iv.data(), sealed.iv.size());
  packet.set_key_index(static_cast<std::uint32_t>(*index));
  packet.set_encrypted_value(sealed.value.data(), sealed.value.size());
  return packet;
}

std::optional<wire::UserPacket> Room::open_data(const std::string& sender_identity,
                                                const wire::EncryptedPacket& packet) {
  if (!options_.key_provider || packet.encryption_type() != wire::Encryption::GCM)
    return std::nullopt;
  const auto key = options_.key_provider->key(sender_identity, static_cast<int>(packet.key_index()));
  if (!key) {
    encryption_state(sender_identity, EncryptionState::missing_key);
    return std::nullopt;
  }
  const auto bytes = [](const std::string& s) {
    return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  const auto plain = open_packet(bytes(packet.encrypted_value()), bytes(packet.iv()), *key);
  wire::EncryptedPacketPayload payload;
  // The order matters: `plain` is tested before it is dereferenced. Bytes that decrypt but do not
  // parse, or hold no user packet, also count as a failed decryption.
  if (!plain || !payload.ParseFromArray(plain->data(), static_cast<int>(plain->size())) ||
      !payload.has_user()) {
    encryption_state(sender_identity, EncryptionState::decryption_failed);
    return std::nullopt;
  }
  return payload.user();
}

// Reports a participant's encryption state when it changes.
void Room::encryption_state(const std::string& identity, EncryptionState state) {
  {
    std::lock_guard lock(encryption_mutex_);
    // A participant's first state is always reported. After that, missing_key, missing_key, ok
    // gives two events, not three, so per-frame calls do not flood the queue.
    auto [it, added] = encryption_states_.try_emplace(identity, state);
    if (!added && it->second == state)
      return;
    it->second = state;
  }
  // Emitted after the lock is released, so encryption_mutex_ is not held while the event queue
  // takes its own.
  emit(event::EncryptionStateChanged{identity, state});
}

}  // namespace brelk::mediaroom
