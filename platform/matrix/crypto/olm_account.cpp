/*
 * Keeps a device's Olm account inside libolm and turns libolm's C calls into Result values. Output
 * and random buffers are sized by asking libolm for the length first. Both factories finish by
 * caching the public identity keys, so an account they return has them ready. New one-time and
 * fallback keys count as unpublished until mark_keys_as_published is called, so an upload that did
 * not reach the server can be built again from the same keys.
 */
#include "platform/matrix/crypto/olm_account.h"

namespace brelk::matrix::crypto {
namespace {

using nlohmann::json;

// libolm signals failure by returning one reserved size value; the reason stays in the account
// object, where last_error reads it.
bool failed(std::size_t result) {
  return result == olm_error();
}

}  // namespace

Error OlmAccountKeys::last_error(std::string_view what) const {
  return Error(std::string(what) + ": " + olm_account_last_error(object_.get()));
}

Result<OlmAccountKeys> OlmAccountKeys::create() {
  OlmAccountKeys account;
  auto random = random_bytes(olm_create_account_random_length(account.get()));
  if (!random) {
    return fail(random.error());
  }
  if (failed(olm_create_account(account.get(), random->data(), random->size()))) {
    return fail(account.last_error("olm account"));
  }
  // identity_keys() only returns the cached identity_, so this must run before the account is
  // handed out.
  if (auto ok = account.read_identity(); !ok) {
    return fail(ok.error());
  }
  return account;
}

// The pickle is taken by value because libolm decodes it in place and destroys the buffer's
// contents.
Result<OlmAccountKeys> OlmAccountKeys::unpickle(std::span<const std::uint8_t> pickle_key,
                                                std::string pickle) {
  OlmAccountKeys account;
  if (failed(olm_unpickle_account(account.get(), pickle_key.data(), pickle_key.size(), pickle.data(),
                                  pickle.size()))) {
    return fail(account.last_error("olm account"));
  }
  if (auto ok = account.read_identity(); !ok) {
    return fail(ok.error());
  }
  return account;
}

Result<std::string> OlmAccountKeys::pickle(std::span<const std::uint8_t> pickle_key) const {
  std::string out(olm_pickle_account_length(get()), '\0');
  if (failed(olm_pickle_account(get(), pickle_key.data(), pickle_key.size(), out.data(), out.size()))) {
    return fail(last_error("olm account"));
  }
  return out;
}

Result<void> OlmAccountKeys::read_identity() {
  std::string keys(olm_account_identity_keys_length(get()), '\0');
  if (failed(olm_account_identity_keys(get(), keys.data(), keys.size()))) {
    return fail(last_error("olm identity keys"));
  }
  json parsed = json::parse(keys, nullptr, false);
  // With exceptions turned off, parse yields a discarded value for bad JSON, and is_object()
  // rejects that too.
  if (!parsed.is_object() || !parsed.contains("curve25519") || !parsed.contains("ed25519")) {
    return fail("olm identity keys: unexpected form");
  }
  identity_ = {parsed["curve25519"].get<std::string>(), parsed["ed25519"].get<std::string>()};
  return {};
}

Result<std::string> OlmAccountKeys::sign(std::string_view message) const {
  std::string signature(olm_account_signature_length(get()), '\0');
  if (failed(olm_account_sign(get(), message.data(), message.size(), signature.data(), signature.size()))) {
    return fail(last_error("olm sign"));
  }
  return signature;
}

std::size_t OlmAccountKeys::max_one_time_keys() const {
  return olm_account_max_number_of_one_time_keys(get());
}

Result<void> OlmAccountKeys::generate_one_time_keys(std::size_t count) {
  auto random = random_bytes(olm_account_generate_one_time_keys_random_length(get(), count));
  if (!random) {
    return fail(random.error());
  }
  if (failed(olm_account_generate_one_time_keys(get(), count, random->data(), random->size()))) {
    return fail(last_error("olm one-time keys"));
  }
  return {};
}

// A libolm failure gives an empty object, so a caller sees it as having no keys to publish.
json OlmAccountKeys::unpublished_one_time_keys() const {
  std::string keys(olm_account_one_time_keys_length(get()), '\0');
  if (failed(olm_account_one_time_keys(get(), keys.data(), keys.size()))) {
    return json::object();
  }
  return json::parse(keys, nullptr, false);
}

Result<void> OlmAccountKeys::generate_fallback_key() {
  auto random = random_bytes(olm_account_generate_fallback_key_random_length(get()));
  if (!random) {
    return fail(random.error());
  }
  if (failed(olm_account_generate_fallback_key(get(), random->data(), random->size()))) {
    return fail(last_error("olm fallback key"));
  }
  return {};
}

json OlmAccountKeys::unpublished_fallback_key() const {
  std::string keys(olm_account_unpublished_fallback_key_length(get()), '\0');
  if (failed(olm_account_unpublished_fallback_key(get(), keys.data(), keys.size()))) {
    return json::object();
  }
  return json::parse(keys, nullptr, false);
}

// Call this only once the server has accepted the upload: afterwards libolm no longer lists these
// keys as unpublished, so they cannot be offered again.
void OlmAccountKeys::mark_keys_as_published() {
  olm_account_mark_keys_as_published(get());
}

}  // namespace brelk::matrix::crypto
