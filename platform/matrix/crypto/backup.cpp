/*
 * Turns a room key's JSON into the three-field object of a key backup and back, needing just the
 * public key to write and the private key to read.
 */
#include "platform/matrix/crypto/backup.h"

namespace brelk::matrix::crypto {

using nlohmann::json;

Result<json> encrypt_backup_session(std::string_view backup_public_key, const json& session) {
  auto message = pk_encrypt(backup_public_key, session.dump());
  if (!message) {
    return fail(message.error().context("key backup"));
  }
  return json{{"ciphertext", message->ciphertext}, {"mac", message->mac}, {"ephemeral", message->ephemeral}};
}

Result<json> decrypt_backup_session(PkDecryption& backup_key, const json& session_data) {
  if (!session_data.is_object()) {
    return fail("key backup: session data is not an object");
  }
  // These are checked first because get<std::string>() throws on a non-string; without "mac" the
  // caller gets "key backup: missing mac" instead.
  for (const char* key : {"ciphertext", "mac", "ephemeral"}) {
    if (!session_data.contains(key) || !session_data[key].is_string()) {
      return fail(std::string("key backup: missing ") + key);
    }
  }
  auto plaintext =
      backup_key.decrypt(session_data["ephemeral"].get<std::string>(), session_data["mac"].get<std::string>(),
                         session_data["ciphertext"].get<std::string>());
  if (!plaintext) {
    return fail(plaintext.error().context("key backup"));
  }
  // With exceptions off, malformed text parses to a discarded value, which the object test below
  // refuses along with arrays and numbers.
  json session = json::parse(*plaintext, nullptr, false);
  if (!session.is_object()) {
    return fail("key backup: decrypted session is not a JSON object");
  }
  return session;
}

}  // namespace brelk::matrix::crypto
