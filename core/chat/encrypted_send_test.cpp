// What the user sends into an encrypted room leaves this device encrypted.
#include <gtest/gtest.h>

#include "core/account/session/encrypted_devices.h"
#include "core/chat/message_changes.h"
#include "core/chat/message_send.h"
#include "core/chat/test_support.h"

namespace brelk::chat {
namespace {

using nlohmann::json;

class EncryptedSendTest : public account::testing::AliceAndBobTest {
 protected:
  // Reads the type as the server stores it, without any decryption. The event must exist, as the
  // pointer is dereferenced unchecked.
  std::string type_on_server(const std::string& event_id) {
    return server_.with_world(
        [&](homeserver::World& world) { return world.event(event_id)->value("type", ""); });
  }

  account::testing::EncryptedDevice& alice_ = devices_.sign_in("alice", "alice-pw");
  account::testing::EncryptedDevice& bob_ = devices_.sign_in("bob", "bob-pw");
  std::shared_ptr<testing::FakeRooms> rooms_ = std::make_shared<testing::FakeRooms>();
};

TEST_F(EncryptedSendTest, MessagesAndEditsAreEncryptedAndBobReadsThem) {
  const std::string room = encrypted_room(alice_);
  ASSERT_FALSE(room.empty());
  // Bob joins, and both devices sync, before anything is sent, so that alice's device can share
  // the room key with his.
  ASSERT_TRUE(run(bob_.client->join(room)));
  devices_.sync(alice_);
  devices_.sync(bob_);
  rooms_->known.insert(room);

  auto sent = run(send_text_message(
      alice_.client, rooms_,
      TextMessage{
          .room_id = room, .text = "secret plan", .reply_to = {}, .mentions = {}, .thread = {}, .html = {}},
      "t1"));
  ASSERT_TRUE(sent) << sent.error().chain_text();
  EXPECT_EQ(type_on_server(*sent), "m.room.encrypted");

  // The callback returns no HTML, so the edit goes out as plain text.
  ASSERT_TRUE(
      run(edit_message(alice_.client, rooms_, room, *sent, "better plan",
                       [](const std::string&) -> std::optional<std::string> { return std::nullopt; })));

  // Nothing the user wrote is in the room in the clear.
  auto page = run(alice_.client->messages(room, std::nullopt, "b", 20));
  ASSERT_TRUE(page);
  // The page holds room setup events too, so encrypted ones are counted: one for the message and
  // one for its edit make 2.
  int encrypted = 0;
  for (const auto& event : (*page)["chunk"]) {
    EXPECT_NE(event.value("type", ""), "m.room.message") << event.dump();
    encrypted += event.value("type", "") == "m.room.encrypted";
  }
  EXPECT_EQ(encrypted, 2);

  devices_.sync(bob_);
  // Copies the event while the server's world is accessible, so decryption works on its own value.
  auto stored = server_.with_world([&](homeserver::World& world) { return *world.event(*sent); });
  auto clear = run(bob_.encryption->decrypt(room, stored));
  ASSERT_TRUE(clear);
  // The edit is a separate event, so the first one still decrypts to the first text.
  EXPECT_EQ((*clear)["content"]["body"], "secret plan");
}

}  // namespace
}  // namespace brelk::chat
