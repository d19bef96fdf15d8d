/*
 * Decrypts one encrypted room event with a given room key and refuses it unless key, event and
 * payload all belong together. The outer fields are compared first, then the message is decrypted,
 * its index is checked for reuse, and the inner payload is compared with the room. The indexes
 * seen are kept in the room key, so the caller must pass the same object for later events.
 */
#include "platform/matrix/crypto/room_decryption.h"

#include "base/text/json_read.h"
#include "platform/matrix/crypto/device_keys.h"

namespace brelk::matrix::crypto {
namespace {

using nlohmann::json;

// Returning std::unexpected lets each refusal convert directly to the function's std::expected
// result.
std::unexpected<DecryptionError> failure(DecryptionFailure reason, std::string detail) {
  return std::unexpected(DecryptionError{reason, std::move(detail)});
}

}  // namespace

std::string_view failure_name(DecryptionFailure failure) {
  switch (failure) {
    case DecryptionFailure::missing_key:
      return "missing_key";
    case DecryptionFailure::withheld:
      return "withheld";
    case DecryptionFailure::unknown_message_index:
      return "unknown_message_index";
    case DecryptionFailure::replayed:
      return "replayed";
    case DecryptionFailure::room_mismatch:
      return "room_mismatch";
    case DecryptionFailure::sender_mismatch:
      return "sender_mismatch";
    case DecryptionFailure::malformed:
      return "malformed";
  }
  return "malformed";
}

std::expected<json, DecryptionError> decrypt_room_event(InboundRoomKey& key,
                                                        const EncryptedRoomEvent& event) {
  const json& content = event.content;
  // The contains test must precede the indexing: operator[] on a const json object has no defined
  // result for an absent key.
  if (!content.is_object() || json_read::text_at(content, "algorithm") != kMegolmAlgorithm ||
      !content.contains("ciphertext") || !content["ciphertext"].is_string()) {
    return failure(DecryptionFailure::malformed, "not a megolm event");
  }
  // Reported as a missing key, since the key passed in is simply not the one this event needs.
  if (json_read::text_at(content, "session_id") != key.session.id()) {
    return failure(DecryptionFailure::missing_key, "no key for this session");
  }
  if (key.room_id != event.room_id) {
    return failure(DecryptionFailure::room_mismatch, "room key belongs to another room");
  }
  // sender_key is deprecated on the wire; when present it must match the key's origin.
  if (content.contains("sender_key") && json_read::text_at(content, "sender_key") != key.sender_key) {
    return failure(DecryptionFailure::sender_mismatch, "sender key does not match the room key");
  }
  auto plaintext = key.session.decrypt(content["ciphertext"].get<std::string>());
  if (!plaintext) {
    // The reason is recognised by its text, so the error message must keep this libolm code word
    // for the case to be told apart from a malformed message.
    if (plaintext.error().message().find("UNKNOWN_MESSAGE_INDEX") != std::string::npos) {
      return failure(DecryptionFailure::unknown_message_index, plaintext.error().message());
    }
    return failure(DecryptionFailure::malformed, plaintext.error().message());
  }
  // If event $a used index 5, decrypting $a again finds its own id and passes, while $b at index 5
  // is refused as a replay. The entry stays even if a payload test below fails.
  auto [used, inserted] = key.used_indexes.try_emplace(plaintext->message_index, event.event_id);
  if (!inserted && used->second != event.event_id) {
    return failure(DecryptionFailure::replayed, "message index reused by another event");
  }
  // With exceptions off, bad JSON yields a discarded value, which is_object rejects.
  json payload = json::parse(plaintext->text, nullptr, false);
  if (!payload.is_object() || !payload.contains("type") || !payload.contains("content")) {
    return failure(DecryptionFailure::malformed, "decrypted payload is not an event");
  }
  // The earlier room test covers the key; this one covers the room named inside the encrypted
  // text.
  if (json_read::text_at(payload, "room_id") != event.room_id) {
    return failure(DecryptionFailure::room_mismatch, "decrypted payload names another room");
  }
  return payload;
}

}  // namespace brelk::matrix::crypto
