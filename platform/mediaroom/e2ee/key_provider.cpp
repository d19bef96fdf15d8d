/*
 * Keeps a ring of frame keys for each identity and derives them from raw key material with PBKDF2.
 * set_key() fills a slot and makes it current, ratchet_key() replaces a slot with the next key in
 * its chain, and key() and current_index() look them up. One mutex guards the rings, and the slow
 * derivations run outside it so that lookups are not held up.
 */
#include "platform/mediaroom/e2ee/key_provider.h"

#include <openssl/evp.h>

namespace brelk::mediaroom {
namespace {

constexpr int kIterations = 100'000;

// The same material and salt give the same bytes, so peers that share both, and this iteration
// count, reach equal keys.
std::vector<std::uint8_t> pbkdf2(const std::vector<std::uint8_t>& material, std::string_view salt,
                                 std::size_t bytes) {
  std::vector<std::uint8_t> out(bytes);
  PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(material.data()), static_cast<int>(material.size()),
                    reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                    kIterations, EVP_sha256(), static_cast<int>(bytes), out.data());
  return out;
}

FrameKey derive(const std::vector<std::uint8_t>& material, std::string_view salt) {
  FrameKey key;
  // The length follows from the size of the key array, so the copy below fills it exactly.
  const auto bits = pbkdf2(material, salt, key.aes.size());
  std::copy(bits.begin(), bits.end(), key.aes.begin());
  return key;
}

}  // namespace

KeyProvider::KeyProvider(KeyProviderOptions options) : options_(std::move(options)) {}

Result<void> KeyProvider::set_key(const std::string& identity, int index,
                                  std::vector<std::uint8_t> material) {
  if (index < 0 || index >= options_.key_ring_size) {
    return fail("e2ee: key index out of range");
  }
  if (material.empty()) {
    return fail("e2ee: empty key");
  }
  // The material is stored beside the key because ratcheting starts from it, not from the derived
  // key.
  Slot slot{material, derive(material, options_.ratchet_salt)};
  std::lock_guard lock(mutex_);
  auto& ring = rings_[identity];
  ring.slots[index] = std::move(slot);
  ring.current = index;
  return {};
}

// Derives 32 bytes of new material from the old, then a key from those, and returns the material.
// The current index stays as it was. An identity or slot that does not exist is an error and
// creates nothing.
Result<std::vector<std::uint8_t>> KeyProvider::ratchet_key(const std::string& identity, int index) {
  std::vector<std::uint8_t> material;
  {
    std::lock_guard lock(mutex_);
    auto ring = rings_.find(identity);
    if (ring == rings_.end() || !ring->second.slots.contains(index)) {
      return fail("e2ee: no key to ratchet");
    }
    // Copied out so that the lock can be released before the two derivations.
    material = ring->second.slots[index].material;
  }
  auto next = pbkdf2(material, options_.ratchet_salt, 32);
  Slot slot{next, derive(next, options_.ratchet_salt)};
  std::lock_guard lock(mutex_);
  rings_[identity].slots[index] = std::move(slot);
  return next;
}

std::optional<FrameKey> KeyProvider::key(const std::string& identity, int index) const {
  std::lock_guard lock(mutex_);
  auto ring = rings_.find(identity);
  if (ring == rings_.end())
    return std::nullopt;
  auto slot = ring->second.slots.find(index);
  if (slot == ring->second.slots.end())
    return std::nullopt;
  // Returned by value, so a later ratchet does not change a key already in use.
  return slot->second.key;
}

std::optional<int> KeyProvider::current_index(const std::string& identity) const {
  std::lock_guard lock(mutex_);
  auto ring = rings_.find(identity);
  if (ring == rings_.end())
    return std::nullopt;
  // A ring is created by set_key(), which sets its current index under the same lock.
  return ring->second.current;
}

}  // namespace brelk::mediaroom
