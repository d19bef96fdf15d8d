/*
 * Seals one short packet, checks its size and IV, then runs a table of variants through
 * open_packet: the untouched packet must give the plaintext back, and each altered one must fail
 * with its own kind of error.
 */
#include "platform/mediaroom/e2ee/packet_cryptor.h"

#include <gtest/gtest.h>

namespace brelk::mediaroom {
namespace {

// Goes through a KeyProvider, so the key is derived from 32 bytes of material as in real use; the
// same `fill` gives the same key each time.
FrameKey key_of(std::uint8_t fill) {
  KeyProvider provider;
  EXPECT_TRUE(provider.set_key("@a:x", 0, std::vector<std::uint8_t>(32, fill)).has_value());
  return *provider.key("@a:x", 0);
}

TEST(PacketCryptor, SealsEverythingAndOpensOnlyWhatIsIntact) {
  const std::array<std::uint8_t, 12> iv{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const std::vector<std::uint8_t> plain{'h', 'e', 'l', 'l', 'o'};
  const auto sealed = seal_packet(plain, key_of(7), iv);
  ASSERT_EQ(sealed.value.size(), plain.size() + 16);  // ciphertext and tag, nothing else
  EXPECT_NE(std::vector(sealed.value.begin(), sealed.value.begin() + 5), plain);
  EXPECT_EQ(std::vector(sealed.iv.begin(), sealed.iv.end()), std::vector(iv.begin(), iv.end()));

  auto flipped = sealed.value;
  // One changed bit in the ciphertext is enough for the GCM tag not to match.
  flipped.front() ^= 1;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> value;
    std::vector<std::uint8_t> iv;
    FrameKey key;
    std::expected<std::vector<std::uint8_t>, DecryptFailure> expected;
  };
  // A wrong key or changed byte shows only when the tag is checked, while an 8-byte IV is refused
  // for its length before decryption.
  const std::vector<Case> cases{
      {"intact", sealed.value, {iv.begin(), iv.end()}, key_of(7), plain},
      {"another key",
       sealed.value,
       {iv.begin(), iv.end()},
       key_of(8),
       std::unexpected(DecryptFailure::decryption_failed)},
      {"changed on the way",
       flipped,
       {iv.begin(), iv.end()},
       key_of(7),
       std::unexpected(DecryptFailure::decryption_failed)},
      {"short IV",
       sealed.value,
       {iv.begin(), iv.begin() + 8},
       key_of(7),
       std::unexpected(DecryptFailure::malformed)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(open_packet(c.value, c.iv, c.key), c.expected) << c.name;
}

}  // namespace
}  // namespace brelk::mediaroom
