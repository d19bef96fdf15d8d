/*
 * Tests frame encryption together with the KeyProvider that supplies its keys. Frames are sealed
 * with fixed IVs and opened again, then opened with a wrong key, a changed byte or too few bytes.
 * Further tests cover the key ring and ratcheting, the clear prefix chosen per codec, and H.264
 * frames that must still split into their units once encrypted.
 */
#include "platform/mediaroom/e2ee/frame_cryptor.h"

#include <gtest/gtest.h>

#include "platform/mediaroom/codec/h264_nal.h"

namespace brelk::mediaroom {
namespace {

const std::array<std::uint8_t, 12> kIv{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// Stores 32 equal bytes as material and returns the key derived from them. Different fills
// therefore give different keys, and storing also makes `index` the identity's current one.
FrameKey key_for(KeyProvider& provider, const std::string& identity, std::uint8_t fill, int index = 0) {
  EXPECT_TRUE(provider.set_key(identity, index, std::vector<std::uint8_t>(32, fill)).has_value());
  return *provider.key(identity, index);
}

TEST(FrameCryptor, RoundTripsAndKeepsTheHeaderClear) {
  KeyProvider provider;
  const auto key = key_for(provider, "@a:x", 7);
  const std::vector<std::uint8_t> frame{0xfc, 1, 2, 3, 4, 5, 6, 7, 8};
  // Index 3 is only written to the trailer; the key itself sits in slot 0 of the provider.
  const auto sealed = encrypt_frame(frame, key, 3, kIv);
  EXPECT_EQ(sealed.size(), frame.size() + 16 + 12 + 2);
  EXPECT_EQ(sealed.front(), 0xfc);
  EXPECT_EQ(frame_key_index(sealed), 3);
  // The same 8 positions are compared, since the ciphertext is as long as the plaintext and starts
  // right after the clear byte.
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
  // Ten bytes cannot hold the 30 of tag, IV and trailer, so this fails before any decryption.
  EXPECT_EQ(decrypt_frame(std::vector<std::uint8_t>(10, 0), key).error(), DecryptFailure::malformed);
  EXPECT_FALSE(frame_key_index(std::vector<std::uint8_t>(5, 0)).has_value());
}

TEST(KeyProvider, KeepsARingPerIdentityAndRatchets) {
  KeyProvider provider;
  // With the default options 16 is the first index past the ring.
  EXPECT_FALSE(provider.set_key("@a:x", 16, {1}).has_value());
  EXPECT_FALSE(provider.set_key("@a:x", -1, {1}).has_value());
  const auto k0 = key_for(provider, "@a:x", 1, 0);
  const auto k5 = key_for(provider, "@a:x", 2, 5);
  // The index set last is current, whatever keys came before it.
  EXPECT_EQ(provider.current_index("@a:x"), 5);
  EXPECT_NE(k0.aes, k5.aes);
  // Index 1 lies between two filled slots but was never set, so it has no key.
  EXPECT_FALSE(provider.key("@a:x", 1).has_value());
  EXPECT_FALSE(provider.key("@c:x", 0).has_value());

  KeyProvider other;
  ASSERT_TRUE(other.set_key("@a:x", 0, std::vector<std::uint8_t>(32, 1)).has_value());
  EXPECT_EQ(other.key("@a:x", 0)->aes, k0.aes);  // derivation is deterministic
  auto ratcheted = provider.ratchet_key("@a:x", 0);
  ASSERT_TRUE(ratcheted.has_value());
  // Two providers with equal material ratchet to equal results, which lets both ends of a call
  // step forward without sending a new key.
  EXPECT_EQ(other.ratchet_key("@a:x", 0).value(), *ratcheted);
  // The ratcheted key takes the place of the old one under the same index.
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
  // 0x10 has its lowest bit clear and counts as a key frame, 0x11 does not. The 3-byte key frame
  // still reports 10, because the layout is not cut to the frame's size.
  for (const auto& c : {Case{"OPUS", {0xfc, 1}, 1}, Case{"VP8", {0x10, 0, 0}, 10},
                        Case{"VP8", {0x11, 0, 0}, 3}, Case{"VP8", {}, 3}, Case{"VP9", {0x82, 0x49}, 0}}) {
    EXPECT_EQ(frame_layout(c.encoding, c.frame).clear_bytes, c.clear) << c.encoding;
    EXPECT_FALSE(frame_layout(c.encoding, c.frame).escaped) << c.encoding;
  }
}

TEST(FrameCryptor, H264KeepsTheUnitsBeforeTheFirstSliceAndItsHeaderClear) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> frame;
    std::size_t clear;
  };
  // In the first case the slice header is at 16, so 18 bytes stay clear. The one-byte slice at 4
  // gives 6, one more than the frame has.
  const Case cases[] = {
      {"parameter sets then IDR",
       {0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68, 0xce, 0, 0, 0, 1, 0x65, 0x88, 0x84, 0x21},
       18},
      {"short start code, non-IDR slice", {0, 0, 1, 0x41, 0x9a, 0x02, 0x03}, 5},
      {"slice of one byte", {0, 0, 0, 1, 0x41}, 6},
      {"no slice", {0, 0, 0, 1, 0x06, 0x05, 0x10}, 0},
      {"no start code", {0x41, 0x9a}, 0},
  };
  for (const auto& c : cases) {
    const auto layout = frame_layout("H264", c.frame);
    EXPECT_EQ(layout.clear_bytes, c.clear) << c.name;
    EXPECT_TRUE(layout.escaped) << c.name;
  }
}

TEST(FrameCryptor, H264FramesKeepTheirUnitsWhenEncrypted) {
  KeyProvider provider;
  const auto key = key_for(provider, "@a:x", 7);
  // An IV with zero runs: its bytes must come out escaped, and back.
  const std::array<std::uint8_t, 12> iv{0, 0, 0, 0, 0, 1, 0, 0, 2, 0, 0, 0};
  // The slice header is at 20, which makes 22 clear bytes. The zeros after them are encrypted.
  const std::vector<std::uint8_t> frame{0, 0,    0,    1,    0x67, 0x42, 0xc0, 0x1e, 0, 0,    0,
                                        1, 0x68, 0xce, 0x3c, 0x80, 0,    0,    0,    1, 0x65, 0x88,
                                        0, 0,    0,    0,    0,    0,    0,    0,    1, 2};
  // Index 0 makes the sealed frame end in a zero byte, which splitting must not trim off the last
  // unit.
  for (int key_index : {0, 3}) {
    const auto layout = frame_layout("H264", frame);
    const auto sealed = encrypt_frame(frame, key, key_index, iv, layout);
    ASSERT_GT(sealed.size(), 22u);
    EXPECT_EQ(std::vector(sealed.begin(), sealed.begin() + 22),
              std::vector(frame.begin(), frame.begin() + 22));
    const auto units = h264_nal_units(sealed);
    ASSERT_EQ(units.size(), 3u) << "the ciphertext holds no start code";
    EXPECT_EQ(units[2].front(), 0x65);
    EXPECT_EQ(units[2].size(), sealed.size() - 20) << "the slice runs to the end, trailer included";
    EXPECT_EQ(frame_key_index(sealed), key_index);
    EXPECT_EQ(frame_layout("H264", sealed).clear_bytes, layout.clear_bytes);
    // The layout is worked out again from the sealed frame, as a receiver must do without the
    // original.
    auto opened = decrypt_frame(sealed, key, frame_layout("H264", sealed));
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(*opened, frame);
  }
}

}  // namespace
}  // namespace brelk::mediaroom
