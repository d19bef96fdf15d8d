#include "platform/mediaroom/e2ee/frame_cryptor.h"

#include <gtest/gtest.h>

namespace brelk::mediaroom {
namespace {

const std::array<std::uint8_t, 12> kIv{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

FrameKey key_for(KeyProvider& provider, const std::string& identity, std::uint8_t fill, int index = 0) {
  EXPECT_TRUE(provider.set_key(identity, index, std::vector<std::uint8_t>(32, fill)).has_value());
  return *provider.key(identity, index);
}

TEST(FrameCryptor, RoundTripsAndKeepsTheHeaderClear) {
  KeyProvider provider;
  const auto key = key_for(provider, "@a:x", 7);
  const std::vector<std::uint8_t> frame{0xfc, 1, 2, 3, 4, 5, 6, 7, 8};
  const auto sealed = encrypt_frame(frame, key, 3, kIv);
  EXPECT_EQ(sealed.size(), frame.size() + 16 + 12 + 2);
  EXPECT_EQ(sealed.front(), 0xfc);
  EXPECT_EQ(frame_key_index(sealed), 3);
  EXPECT_NE(std::vector(sealed.begin() + 1, sealed.begin() + 9), std::vector(frame.begin() + 1, frame.end()));
  auto opened = decrypt_frame(sealed, key);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(*opened, frame);
}

TEST(FrameCryptor, RefusesWrongKeysTamperingAndShortFrames) {
  KeyProvider provider;
  const auto key = key_for(provider, "@a:x", 7);
  const auto wrong = key_for(provider, "@b:x", 8);
  const std::vector<std::uint8_t> frame{0xfc, 9, 9, 9};
  auto sealed = encrypt_frame(frame, key, 0, kIv);
  EXPECT_EQ(decrypt_frame(sealed, wrong).error(), DecryptFailure::decryption_failed);
  auto tampered = sealed;
  tampered[0] ^= 1;  // the clear header is authenticated too
  EXPECT_EQ(decrypt_frame(tampered, key).error(), DecryptFailure::decryption_failed);
  EXPECT_EQ(decrypt_frame(std::vector<std::uint8_t>(10, 0), key).error(), DecryptFailure::malformed);
  EXPECT_FALSE(frame_key_index(std::vector<std::uint8_t>(5, 0)).has_value());
}

TEST(KeyProvider, KeepsARingPerIdentityAndRatchets) {
  KeyProvider provider;
  EXPECT_FALSE(provider.set_key("@a:x", 16, {1}).has_value());
  EXPECT_FALSE(provider.set_key("@a:x", -1, {1}).has_value());
  const auto k0 = key_for(provider, "@a:x", 1, 0);
  const auto k5 = key_for(provider, "@a:x", 2, 5);
  EXPECT_EQ(provider.current_index("@a:x"), 5);
  EXPECT_NE(k0.aes, k5.aes);
  EXPECT_FALSE(provider.key("@a:x", 1).has_value());
  EXPECT_FALSE(provider.key("@c:x", 0).has_value());

  KeyProvider other;
  ASSERT_TRUE(other.set_key("@a:x", 0, std::vector<std::uint8_t>(32, 1)).has_value());
  EXPECT_EQ(other.key("@a:x", 0)->aes, k0.aes);  // derivation is deterministic
  auto ratcheted = provider.ratchet_key("@a:x", 0);
  ASSERT_TRUE(ratcheted.has_value());
  EXPECT_EQ(other.ratchet_key("@a:x", 0).value(), *ratcheted);
  EXPECT_NE(provider.key("@a:x", 0)->aes, k0.aes);
  EXPECT_EQ(provider.key("@a:x", 0)->aes, other.key("@a:x", 0)->aes);
  EXPECT_FALSE(provider.ratchet_key("@a:x", 9).has_value());
}

TEST(FrameCryptor, LayoutKeepsWhatDepacketizersRead) {
  struct Case {
    const char* encoding;
    std::vector<std::uint8_t> frame;
    std::size_t clear;
  };
  for (const auto& c : {Case{"OPUS", {0xfc, 1}, 1}, Case{"VP8", {0x10, 0, 0}, 10},
                        Case{"VP8", {0x11, 0, 0}, 3}, Case{"VP8", {}, 3}}) {
    EXPECT_EQ(frame_layout(c.encoding, c.frame).clear_bytes, c.clear) << c.encoding;
  }
}

}  // namespace
}  // namespace brelk::mediaroom
