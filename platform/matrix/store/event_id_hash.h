#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error/error.h"

namespace brelk::matrix::store {

// `bytes` fresh random bytes, for a store's own keys.
Result<std::string> random_key(std::size_t bytes);

// A 64-bit key for an event id, so that the store looks events up by an integer rather than by ~45 bytes of
// text. Keyed with a secret of the store's own: ids chosen by others cannot be made to share one key. Two
// ids may still share a key; the store compares the ids themselves on a match.
class EventIdHash {
 public:
  static constexpr std::size_t kKeyBytes = 16;

  // A fresh random key.
  static Result<std::string> new_key();
  // Fails unless `key` holds kKeyBytes bytes.
  static Result<EventIdHash> with_key(std::string_view key);

  std::int64_t operator()(std::string_view event_id) const;

 private:
  explicit EventIdHash(std::string_view key);
  std::array<unsigned char, kKeyBytes> key_{};
};

}  // namespace brelk::matrix::store
