#pragma once

#include <olm/inbound_group_session.h>
#include <olm/outbound_group_session.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/matrix/crypto/olm_object.h"
#include "platform/matrix/crypto/primitives.h"

namespace brelk::matrix::crypto {

// The sending side of one room key.
class MegolmOutbound {
 public:
  static Result<MegolmOutbound> create();
  static Result<MegolmOutbound> unpickle(std::span<const std::uint8_t> pickle_key, std::string pickle);
  Result<std::string> pickle(std::span<const std::uint8_t> pickle_key) const;

  std::string id() const;
  // The key to share with the room's devices; it ratchets forward with every message.
  std::string session_key() const;
  std::uint32_t message_index() const;
  Result<std::string> encrypt(std::string_view plaintext);

 private:
  Error last_error(std::string_view what) const;
  OlmObject<OlmOutboundGroupSession, olm_outbound_group_session_size, olm_outbound_group_session,
            olm_clear_outbound_group_session>
      object_;
};

struct MegolmPlaintext {
  std::string text;
  std::uint32_t message_index = 0;
};

// The receiving side of one room key.
class MegolmInbound {
 public:
  // From an m.room_key (signed session key) ...
  static Result<MegolmInbound> from_session_key(std::string_view session_key);
  // ... or from an exported key (forwarded keys, key backup).
  static Result<MegolmInbound> import(std::string_view exported_key);
  static Result<MegolmInbound> unpickle(std::span<const std::uint8_t> pickle_key, std::string pickle);
  Result<std::string> pickle(std::span<const std::uint8_t> pickle_key) const;

  std::string id() const;
  std::uint32_t first_known_index() const;
  Result<std::string> export_at(std::uint32_t message_index) const;
  // Errors carry libolm's reason ("OLM_UNKNOWN_MESSAGE_INDEX" and the like) in their message.
  Result<MegolmPlaintext> decrypt(std::string_view ciphertext) const;

 private:
  Error last_error(std::string_view what) const;
  OlmObject<OlmInboundGroupSession, olm_inbound_group_session_size, olm_inbound_group_session,
            olm_clear_inbound_group_session>
      object_;
};

}  // namespace brelk::matrix::crypto
