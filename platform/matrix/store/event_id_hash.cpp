/*
 * Turns event ids into signed 64-bit integers with libsodium's keyed short hash. Keys are drawn by
 * random_key, checked for size by with_key and copied into the object, so that hashing itself has
 * no failure to report.
 */
#include "platform/matrix/store/event_id_hash.h"

#include <sodium.h>

#include <bit>
#include <cstring>

namespace brelk::matrix::store {

static_assert(crypto_shorthash_KEYBYTES == EventIdHash::kKeyBytes);
static_assert(crypto_shorthash_BYTES == sizeof(std::int64_t));

Result<std::string> random_key(std::size_t bytes) {
  // sodium_init gives 1 where the library is started already, so only a negative answer is a
  // failure.
  if (sodium_init() < 0)
    return fail("the random source could not be started");
  std::string key(bytes, '\0');
  randombytes_buf(key.data(), key.size());
  return key;
}

Result<std::string> EventIdHash::new_key() {
  return random_key(kKeyBytes);
}

Result<EventIdHash> EventIdHash::with_key(std::string_view key) {
  if (key.size() != kKeyBytes)
    return fail("the event id key has " + std::to_string(key.size()) + " bytes, not " +
                std::to_string(kKeyBytes));
  return EventIdHash(key);
}

EventIdHash::EventIdHash(std::string_view key) {
  std::memcpy(key_.data(), key.data(), kKeyBytes);
}

std::int64_t EventIdHash::operator()(std::string_view event_id) const {
  std::array<unsigned char, crypto_shorthash_BYTES> out{};
  crypto_shorthash(out.data(), reinterpret_cast<const unsigned char*>(event_id.data()), event_id.size(),
                   key_.data());
  // Read as little-endian, as the library defines it, so a store's keys do not depend on the machine.
  std::uint64_t value = 0;
  // Runs from the last byte down, so out[0] ends up lowest: bytes 01 02 and then zeros give
  // 0x0201, or 513.
  for (std::size_t byte = out.size(); byte-- > 0;)
    value = (value << 8) | out[byte];
  // Keeps the bits as they are: a hash with its top bit set becomes a negative key.
  return std::bit_cast<std::int64_t>(value);
}

}  // namespace brelk::matrix::store
