/*
 * Runs the life of a pairwise libolm session, from creation through encryption and decryption to
 * storage as a pickle. The three factories work alike: they fill an empty session object, then
 * cache its id, and hand the session out only if both steps succeed. libolm overwrites several of
 * its input buffers, so received messages are copied before those calls. Encrypting and decrypting
 * advance the ratchet held in object_, so a pickle taken earlier does not contain the later state.
 */
#include "platform/matrix/crypto/olm_session.h"

namespace brelk::matrix::crypto {
namespace {

// libolm returns lengths and counts as size_t and reserves one value, olm_error(), for failure, so
// this check must come before a result is used as a length.
bool failed(std::size_t result) {
  return result == olm_error();
}

}  // namespace

// The error text is kept inside the session object, so it has to be read while that object is
// still alive.
Error OlmSessionChannel::last_error(std::string_view what) const {
  return Error(std::string(what) + ": " + olm_session_last_error(object_.get()));
}

Result<void> OlmSessionChannel::read_id() {
  std::string id(olm_session_id_length(object_.get()), '\0');
  if (failed(olm_session_id(object_.get(), id.data(), id.size()))) {
    return fail(last_error("olm session id"));
  }
  // Assigned only after success, so a failure leaves the previous id_ in place.
  id_ = std::move(id);
  return {};
}

Result<OlmSessionChannel> OlmSessionChannel::outbound(const OlmAccountKeys& account,
                                                      std::string_view their_identity_key,
                                                      std::string_view their_one_time_key) {
  OlmSessionChannel session;
  // libolm draws no randomness itself; the caller must supply as many bytes as it asks for.
  auto random = random_bytes(olm_create_outbound_session_random_length(session.object_.get()));
  if (!random) {
    return fail(random.error());
  }
  if (failed(olm_create_outbound_session(session.object_.get(), account.get(), their_identity_key.data(),
                                         their_identity_key.size(), their_one_time_key.data(),
                                         their_one_time_key.size(), random->data(), random->size()))) {
    return fail(session.last_error("olm outbound session"));
  }
  // The id is derived from the keys of the session, so it can be read only once the session has
  // been established.
  if (auto ok = session.read_id(); !ok) {
    return fail(ok.error());
  }
  return session;
}

// Changes the account as well as creating the session: the one-time key named by the message is
// removed here, so a second call with the same message fails. An account pickle taken before this
// call still contains that key.
Result<OlmSessionChannel> OlmSessionChannel::inbound(OlmAccountKeys& account,
                                                     std::string_view their_identity_key,
                                                     std::string_view pre_key_message) {
  OlmSessionChannel session;
  std::string message(pre_key_message);  // consumed in place
  if (failed(olm_create_inbound_session_from(session.object_.get(), account.get(), their_identity_key.data(),
                                             their_identity_key.size(), message.data(), message.size()))) {
    return fail(session.last_error("olm inbound session"));
  }
  // Needs the finished session, since libolm uses it to find which one-time key was spent.
  if (failed(olm_remove_one_time_keys(account.get(), session.object_.get()))) {
    return fail(Error("olm inbound session: one-time key already used"));
  }
  if (auto ok = session.read_id(); !ok) {
    return fail(ok.error());
  }
  return session;
}

// The pickle is taken by value because libolm decodes and decrypts it in place; the caller's
// string stays usable.
Result<OlmSessionChannel> OlmSessionChannel::unpickle(std::span<const std::uint8_t> pickle_key,
                                                      std::string pickle) {
  OlmSessionChannel session;
  if (failed(olm_unpickle_session(session.object_.get(), pickle_key.data(), pickle_key.size(), pickle.data(),
                                  pickle.size()))) {
    return fail(session.last_error("olm session"));
  }
  if (auto ok = session.read_id(); !ok) {
    return fail(ok.error());
  }
  return session;
}

Result<std::string> OlmSessionChannel::pickle(std::span<const std::uint8_t> pickle_key) const {
  std::string out(olm_pickle_session_length(object_.get()), '\0');
  if (failed(
          olm_pickle_session(object_.get(), pickle_key.data(), pickle_key.size(), out.data(), out.size()))) {
    return fail(last_error("olm session"));
  }
  return out;
}

// Compares with 1, so both "no match" (0) and a libolm error give false.
bool OlmSessionChannel::matches_inbound(std::string_view their_identity_key,
                                        std::string_view pre_key_message) const {
  std::string message(pre_key_message);
  return olm_matches_inbound_session_from(object_.get(), their_identity_key.data(), their_identity_key.size(),
                                          message.data(), message.size()) == 1;
}

Result<OlmMessage> OlmSessionChannel::encrypt(std::string_view plaintext) {
  OlmMessage message;
  // Must be read before olm_encrypt, which advances the session; the type describes the next
  // message to be produced.
  message.type = olm_encrypt_message_type(object_.get());
  // The length may be zero when no new ratchet key is needed; random_bytes then returns an empty
  // buffer.
  auto random = random_bytes(olm_encrypt_random_length(object_.get()));
  if (!random) {
    return fail(random.error());
  }
  message.body.resize(olm_encrypt_message_length(object_.get(), plaintext.size()));
  if (failed(olm_encrypt(object_.get(), plaintext.data(), plaintext.size(), random->data(), random->size(),
                         message.body.data(), message.body.size()))) {
    return fail(last_error("olm encrypt"));
  }
  return message;
}

Result<std::string> OlmSessionChannel::decrypt(const OlmMessage& message) {
  std::string scratch = message.body;  // both calls consume their input
  std::size_t max =
      olm_decrypt_max_plaintext_length(object_.get(), message.type, scratch.data(), scratch.size());
  if (failed(max)) {
    return fail(last_error("olm decrypt"));
  }
  // The length query has decoded the base64 over scratch, so the real decryption needs a fresh
  // copy.
  scratch = message.body;
  std::string plaintext(max, '\0');
  std::size_t length = olm_decrypt(object_.get(), message.type, scratch.data(), scratch.size(),
                                   plaintext.data(), plaintext.size());
  if (failed(length)) {
    return fail(last_error("olm decrypt"));
  }
  // max is only an upper bound that includes cipher padding: the 9 bytes of "hello bob" travel as
  // one 16-byte block, so the string shrinks from 16 to 9.
  plaintext.resize(length);
  return plaintext;
}

}  // namespace brelk::matrix::crypto
