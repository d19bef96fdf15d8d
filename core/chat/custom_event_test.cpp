/*
 * Sends custom events through a test homeserver and reads them back as the other member, bob. The
 * first test covers a plain room, a room the directory does not know and a failing request; the
 * second uses two encrypted devices and decrypts what reached bob.
 */
#include "core/chat/custom_event.h"

#include "core/account/session/encrypted_devices.h"
#include "core/chat/test_support.h"

namespace brelk::chat {
namespace {

using nlohmann::json;

class CustomEventTest : public testing::ChatWorld {};

TEST_F(CustomEventTest, GoesOutUnalteredAndNeverToAnUnknownRoom) {
  // Mixed types and a null inside a nested array would show any reshaping of the content.
  const json content = {{"user", "@bob:localhost"}, {"odd", {1, "two", nullptr}}};
  ASSERT_TRUE(run(send_custom_event(alice_, rooms_, room_, "org.zorv.brelk.voice_kick", content)));
  auto page = run(bob_->messages(room_, std::nullopt, "b", 5));
  ASSERT_TRUE(page);
  EXPECT_EQ((*page)["chunk"][0]["type"], "org.zorv.brelk.voice_kick");
  EXPECT_EQ((*page)["chunk"][0]["content"], content);

  // Counted after bob's read, so an equal count below shows that the refused send made no request.
  const auto before = server_.request_log().size();
  auto unknown = run(send_custom_event(alice_, rooms_, "!unknown:localhost", "x.y", content));
  EXPECT_EQ(unknown.error().message(), "unknown room !unknown:localhost");
  EXPECT_EQ(server_.request_log().size(), before);

  // Hits only the send request, so the room check passes first.
  server_.add_fault(homeserver::Fault{.kind = homeserver::Fault::Kind::status, .path_contains = "/send/"});
  EXPECT_TRUE(run(send_custom_event(alice_, rooms_, room_, "x.y", content))
                  .error()
                  .chain_text()
                  .starts_with("send custom: "));
}

class EncryptedCustomEventTest : public account::testing::AliceAndBobTest {
 protected:
  account::testing::EncryptedDevice& alice_ = devices_.sign_in("alice", "alice-pw");
  account::testing::EncryptedDevice& bob_ = devices_.sign_in("bob", "bob-pw");
};

TEST_F(EncryptedCustomEventTest, AnEncryptedRoomGetsItEncrypted) {
  const std::string room = joined_encrypted_room(alice_, bob_);
  // The directory is filled by hand: without this id the send would end as "unknown room".
  auto rooms = std::make_shared<testing::FakeRooms>();
  rooms->known.insert(room);
  const json content = {{"key", "k"}, {"index", 3}};
  ASSERT_TRUE(run(send_custom_event(alice_.client, rooms, room, "org.zorv.brelk.media_key", content)));
  // Bob receives the room key through this sync; without it the decryption below has no key.
  devices_.sync(bob_);
  auto page = run(bob_.client->messages(room, std::nullopt, "b", 5));
  ASSERT_TRUE(page);
  const json& event = (*page)["chunk"][0];
  ASSERT_EQ(event["type"], "m.room.encrypted");
  auto clear = run(bob_.encryption->decrypt(room, event));
  ASSERT_TRUE(clear);
  EXPECT_EQ((*clear)["type"], "org.zorv.brelk.media_key");
  EXPECT_EQ((*clear)["content"], content);
}

}  // namespace
}  // namespace brelk::chat
