/*
 * Sends a sticker between two signed-in devices and checks that the homeserver holds it encrypted
 * while the receiver can still read it.
 */
#include "core/servers/sticker_send.h"

#include "base/runtime/clock.h"
#include "core/account/session/encrypted_devices.h"

namespace brelk::servers {
namespace {

using nlohmann::json;

// Two devices signed in as different users, one to send and one to decrypt.
class EncryptedStickerTest : public account::testing::AliceAndBobTest {
 protected:
  account::testing::EncryptedDevice& alice_ = devices_.sign_in("alice", "alice-pw");
  account::testing::EncryptedDevice& bob_ = devices_.sign_in("bob", "bob-pw");
};

TEST_F(EncryptedStickerTest, AnEncryptedChannelGetsTheStickerEncrypted) {
  const std::string room = joined_encrypted_room(alice_, bob_);
  const Sticker sticker{.name = "wave", .mxc = "mxc://x/s", .width = 64, .height = 48, .mime = "image/webp"};
  auto sent = run(send_sticker(ServerEnv{alice_.client, rt::real_clock()}, room, sticker));
  ASSERT_TRUE(sent) << sent.error().chain_text();

  // The sync must come before decrypting, as it delivers the room key to the receiving device.
  devices_.sync(bob_);
  // Direction "b" pages backwards from the newest event, so the sticker is first in the chunk.
  auto page = run(bob_.client->messages(room, std::nullopt, "b", 5));
  ASSERT_TRUE(page);
  const json& event = (*page)["chunk"][0];
  ASSERT_EQ(event["type"], "m.room.encrypted");
  auto clear = run(bob_.encryption->decrypt(room, event));
  ASSERT_TRUE(clear);
  EXPECT_EQ((*clear)["type"], "m.room.message");
  EXPECT_EQ((*clear)["content"], sticker_content(sticker));
}

}  // namespace
}  // namespace brelk::servers
