#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/matrix/crypto/megolm.h"

namespace brelk::matrix::crypto {

// Why an encrypted room event could not be read (what the UI tells the user).
enum class DecryptionFailure {
  missing_key,
  withheld,
  unknown_message_index,
  replayed,
  room_mismatch,
  sender_mismatch,
  malformed,
};

std::string_view failure_name(DecryptionFailure failure);

struct DecryptionError {
  DecryptionFailure reason;
  std::string detail;
};

// One received room key with what it is bound to: its room, the Curve25519 key of the device that
// shared it and the Ed25519 key that device claimed.
struct InboundRoomKey {
  MegolmInbound session;
  std::string room_id;
  std::string sender_key;
  std::string sender_ed25519;
  bool forwarded = false;
  // Message indexes already decrypted, with the event that used each: the same index in another event
  // is a replay.
  std::map<std::uint32_t, std::string> used_indexes;
};

struct EncryptedRoomEvent {
  std::string room_id;
  std::string event_id;
  nlohmann::json content;  // m.room.encrypted content
};

// Decrypts and checks one event; on success returns the inner {type, content, room_id} payload.
std::expected<nlohmann::json, DecryptionError> decrypt_room_event(InboundRoomKey& key,
                                                                  const EncryptedRoomEvent& event);

}  // namespace brelk::matrix::crypto
