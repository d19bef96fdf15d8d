#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"

namespace brelk::mediaroom {

struct KeyProviderOptions {
  // The media-room protocol's default ratchet salt.
  std::string ratchet_salt = "LKFrameEncryptionKey";
  int ratchet_window_size = 0;
  // How many failed decryptions are tolerated before a key is marked bad; -1: never.
  int failure_tolerance = -1;
  int key_ring_size = 16;
};

// The AES-GCM key derived from one participant's key material at one index.
struct FrameKey {
  std::array<std::uint8_t, 16> aes{};
};

// Per-participant frame-encryption keys: for every identity a ring of `key_ring_size` slots, each
// holding key material and the AES key derived from it. Thread-safe: the media engine's threads read
// keys while the application sets them.
class KeyProvider {
 public:
  explicit KeyProvider(KeyProviderOptions options = {});

  const KeyProviderOptions& options() const { return options_; }

  // Stores key material at `index` (0 .. key_ring_size-1) and makes it the identity's current index.
  Result<void> set_key(const std::string& identity, int index, std::vector<std::uint8_t> material);
  // Replaces the material at `index` by its ratchet (derived with the ratchet salt); returns it.
  Result<std::vector<std::uint8_t>> ratchet_key(const std::string& identity, int index);

  std::optional<FrameKey> key(const std::string& identity, int index) const;
  // The index last set for an identity (what its sender encrypts with).
  std::optional<int> current_index(const std::string& identity) const;

 private:
  struct Slot {
    std::vector<std::uint8_t> material;
    FrameKey key;
  };
  struct Ring {
    std::map<int, Slot> slots;
    int current = 0;
  };

  KeyProviderOptions options_;
  mutable std::mutex mutex_;
  std::map<std::string, Ring> rings_;
};

}  // namespace brelk::mediaroom
