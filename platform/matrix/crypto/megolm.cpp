/*
 * Wraps libolm's group sessions: the outbound one encrypts for a room, the inbound one decrypts. A
 * sender creates an outbound session and hands out its session_key(), from which receivers build
 * an inbound session with from_session_key(). Both kinds can be saved and restored as pickles, and
 * an inbound session can also move between clients through export_at() and import(). The ratchet
 * runs forward only, so the moment a key is taken fixes the earliest message it can open.
 */
#include "platform/matrix/crypto/megolm.h"

#include <olm/olm.h>

namespace brelk::matrix::crypto {
namespace {

// libolm reports lengths and errors through the same return value, so this test must come before a
// result is used as a length.
bool failed(std::size_t result) {
  return result == olm_error();
}

std::string as_string(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

}  // namespace

// libolm keeps the error in the session object, so it has to be read before another call on that
// session replaces it.
Error MegolmOutbound::last_error(std::string_view what) const {
  return Error(std::string(what) + ": " + olm_outbound_group_session_last_error(object_.get()));
}

Result<MegolmOutbound> MegolmOutbound::create() {
  MegolmOutbound session;
  // The library says how many random bytes it needs, and the session's secrets are made from them.
  auto random = random_bytes(olm_init_outbound_group_session_random_length(session.object_.get()));
  if (!random) {
    return fail(random.error());
  }
  if (failed(olm_init_outbound_group_session(session.object_.get(), random->data(), random->size()))) {
    return fail(session.last_error("megolm outbound session"));
  }
  return session;
}

// The pickle is taken by value because libolm decodes it in place and destroys the input. The key
// must be the one given to pickle(), or the call fails.
Result<MegolmOutbound> MegolmOutbound::unpickle(std::span<const std::uint8_t> pickle_key,
                                                std::string pickle) {
  MegolmOutbound session;
  if (failed(olm_unpickle_outbound_group_session(session.object_.get(), pickle_key.data(), pickle_key.size(),
                                                 pickle.data(), pickle.size()))) {
    return fail(session.last_error("megolm outbound session"));
  }
  return session;
}

Result<std::string> MegolmOutbound::pickle(std::span<const std::uint8_t> pickle_key) const {
  std::string out(olm_pickle_outbound_group_session_length(object_.get()), '\0');
  if (failed(olm_pickle_outbound_group_session(object_.get(), pickle_key.data(), pickle_key.size(),
                                               out.data(), out.size()))) {
    return fail(last_error("megolm outbound session"));
  }
  return out;
}

std::string MegolmOutbound::id() const {
  std::vector<std::uint8_t> id(olm_outbound_group_session_id_length(object_.get()));
  olm_outbound_group_session_id(object_.get(), id.data(), id.size());
  return as_string(id);
}

// Gives the ratchet at its current position. After three encrypt() calls the index is 3, and a key
// taken then opens message 3 and later ones but not 0 to 2, so take it before encrypting a message
// that its receivers must read.
std::string MegolmOutbound::session_key() const {
  std::vector<std::uint8_t> key(olm_outbound_group_session_key_length(object_.get()));
  olm_outbound_group_session_key(object_.get(), key.data(), key.size());
  return as_string(key);
}

std::uint32_t MegolmOutbound::message_index() const {
  return olm_outbound_group_session_message_index(object_.get());
}

// Each success moves the ratchet on by one message. A pickle saved earlier would reuse an index if
// restored, so the session should be saved again after encrypting.
Result<std::string> MegolmOutbound::encrypt(std::string_view plaintext) {
  std::vector<std::uint8_t> message(olm_group_encrypt_message_length(object_.get(), plaintext.size()));
  std::size_t length =
      olm_group_encrypt(object_.get(), reinterpret_cast<const std::uint8_t*>(plaintext.data()),
                        plaintext.size(), message.data(), message.size());
  if (failed(length)) {
    return fail(last_error("megolm encrypt"));
  }
  message.resize(length);
  return as_string(message);
}

Error MegolmInbound::last_error(std::string_view what) const {
  return Error(std::string(what) + ": " + olm_inbound_group_session_last_error(object_.get()));
}

Result<MegolmInbound> MegolmInbound::from_session_key(std::string_view session_key) {
  MegolmInbound session;
  if (failed(olm_init_inbound_group_session(session.object_.get(),
                                            reinterpret_cast<const std::uint8_t*>(session_key.data()),
                                            session_key.size()))) {
    return fail(session.last_error("megolm inbound session"));
  }
  return session;
}

// Takes the format that export_at() writes, which is not the one from_session_key() reads: an
// exported key lacks the signature that a shared session key carries.
Result<MegolmInbound> MegolmInbound::import(std::string_view exported_key) {
  MegolmInbound session;
  std::string scratch(exported_key);
  if (failed(olm_import_inbound_group_session(
          session.object_.get(), reinterpret_cast<const std::uint8_t*>(scratch.data()), scratch.size()))) {
    return fail(session.last_error("megolm inbound session"));
  }
  return session;
}

Result<MegolmInbound> MegolmInbound::unpickle(std::span<const std::uint8_t> pickle_key, std::string pickle) {
  MegolmInbound session;
  if (failed(olm_unpickle_inbound_group_session(session.object_.get(), pickle_key.data(), pickle_key.size(),
                                                pickle.data(), pickle.size()))) {
    return fail(session.last_error("megolm inbound session"));
  }
  return session;
}

Result<std::string> MegolmInbound::pickle(std::span<const std::uint8_t> pickle_key) const {
  std::string out(olm_pickle_inbound_group_session_length(object_.get()), '\0');
  if (failed(olm_pickle_inbound_group_session(object_.get(), pickle_key.data(), pickle_key.size(), out.data(),
                                              out.size()))) {
    return fail(last_error("megolm inbound session"));
  }
  return out;
}

std::string MegolmInbound::id() const {
  std::vector<std::uint8_t> id(olm_inbound_group_session_id_length(object_.get()));
  olm_inbound_group_session_id(object_.get(), id.data(), id.size());
  return as_string(id);
}

std::uint32_t MegolmInbound::first_known_index() const {
  return olm_inbound_group_session_first_known_index(object_.get());
}

// Works from first_known_index() upwards. If that is 5, exporting at 7 gives a key for messages
// from 7 on, while exporting at 3 fails because the ratchet cannot be turned back.
Result<std::string> MegolmInbound::export_at(std::uint32_t message_index) const {
  std::vector<std::uint8_t> key(olm_export_inbound_group_session_length(object_.get()));
  if (failed(olm_export_inbound_group_session(object_.get(), key.data(), key.size(), message_index))) {
    return fail(last_error("megolm export"));
  }
  return as_string(key);
}

// Messages may come in any order from the first known index on. A repeated ciphertext decrypts
// again with the same message_index, so callers who must notice repeats have to compare indices
// themselves.
Result<MegolmPlaintext> MegolmInbound::decrypt(std::string_view ciphertext) const {
  std::string scratch(ciphertext);  // consumed in place
  std::size_t max = olm_group_decrypt_max_plaintext_length(
      object_.get(), reinterpret_cast<std::uint8_t*>(scratch.data()), scratch.size());
  if (failed(max)) {
    return fail(last_error("megolm decrypt"));
  }
  // The length call has decoded the base64 in place and so spoiled the buffer; decryption needs
  // the original text again.
  scratch = ciphertext;
  std::vector<std::uint8_t> plaintext(max);
  MegolmPlaintext out;
  std::size_t length =
      olm_group_decrypt(object_.get(), reinterpret_cast<std::uint8_t*>(scratch.data()), scratch.size(),
                        plaintext.data(), plaintext.size(), &out.message_index);
  if (failed(length)) {
    return fail(last_error("megolm decrypt"));
  }
  // The earlier figure was only an upper bound, so the unused tail is cut off before the text is
  // made.
  plaintext.resize(length);
  out.text = as_string(plaintext);
  return out;
}

}  // namespace brelk::matrix::crypto
