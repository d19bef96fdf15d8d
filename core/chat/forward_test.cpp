/*
 * Checks how a message is copied into other rooms, first as bare content and then through actual
 * sends. The ForwardedContent cases build an event in memory and compare the JSON that comes back.
 * ForwardTest runs the command in rooms without encryption and reads the results through bob's
 * client, so a copy counts only once another member can see it. EncryptedForwardTest uses two
 * devices with their own keys and has to sync them between steps.
 */
#include "core/chat/forward.h"

#include "core/account/session/encrypted_devices.h"
#include "core/chat/test_support.h"
#include "platform/matrix/crypto/attachment.h"

namespace brelk::chat {
namespace {

using nlohmann::json;

json message(json content, std::string sender = "@ann:hs") {
  return {{"type", "m.room.message"}, {"sender", std::move(sender)}, {"content", std::move(content)}};
}

// A renderer with an easily predicted result: text holding two stars in a row is wrapped whole,
// stars kept; anything else counts as plain.
std::optional<std::string> bold_markdown(const std::string& text) {
  if (text.find("**") == std::string::npos) {
    return std::nullopt;
  }
  return "<strong>" + text + "</strong>";
}

// Copies as if from !src:hs and $src, the ids the expected markers carry. A failure is recorded
// with its error chain and gives null JSON.
json copy_of(const json& event, std::optional<std::string> text = std::nullopt) {
  auto content = forwarded_content(event, "!src:hs", "$src", text, bold_markdown);
  EXPECT_TRUE(content) << content.error().chain_text();
  return content.value_or(json());
}

TEST(ForwardedContent, TextIsRebuiltAndAttachmentsKeepTheirFile) {
  const json marker = {{"sender", "@ann:hs"}, {"room", "!src:hs"}, {"event_id", "$src"}};

  const json reply = copy_of(message({{"msgtype", "m.text"},
                                      {"body", "> <@bob:hs> question\n\nanswer"},
                                      {"format", "org.matrix.custom.html"},
                                      {"formatted_body", "<mx-reply>..</mx-reply>answer"},
                                      {"m.relates_to", {{"m.in_reply_to", {{"event_id", "$q"}}}}},
                                      {"m.mentions", {{"user_ids", {"@bob:hs"}}}}}));
  // Comparing the whole object also proves absence: the HTML that repeated the quote and the
  // relation are gone, while m.mentions stays as an empty object.
  EXPECT_EQ(reply, (json{{"msgtype", "m.text"},
                         {"body", "answer"},
                         {"m.mentions", json::object()},
                         {"org.zorv.forwarded", marker}}));

  const json formatted =
      copy_of(message({{"msgtype", "m.text"}, {"body", "**hi**"}, {"formatted_body", "old"}}));
  EXPECT_EQ(formatted["formatted_body"], "<strong>**hi**</strong>");

  EXPECT_EQ(copy_of(message({{"msgtype", "m.emote"}, {"body", "waves"}}))["msgtype"], "m.emote");
  EXPECT_EQ(copy_of(message({{"msgtype", "m.notice"}, {"body", "bot"}}))["msgtype"], "m.notice");
  // A location does not count as an attachment, so it becomes m.text built from its body and loses
  // its coordinates.
  const json location =
      copy_of(message({{"msgtype", "m.location"}, {"body", "here"}, {"geo_uri", "geo:1,2"}}));
  EXPECT_EQ(location["msgtype"], "m.text");
  EXPECT_FALSE(location.contains("geo_uri"));
  // An empty text is still a given text and replaces the body; only nullopt falls back to the
  // source.
  EXPECT_EQ(copy_of(message({{"msgtype", "m.text"}, {"body", "source"}}), "")["body"], "");
  EXPECT_EQ(copy_of(message({{"msgtype", "m.text"}, {"body", "source"}}), "shown")["body"], "shown");

  const json image = {{"msgtype", "m.image"},
                      {"body", "cat.png"},
                      {"url", "mxc://hs/cat"},
                      {"info", {{"w", 10}}},
                      {"m.relates_to", {{"rel_type", "m.replace"}}},
                      {"m.new_content", {{"body", "x"}}}};
  // The text argument has no effect on an attachment.
  const json image_copy = copy_of(message(image), "ignored");
  EXPECT_EQ(image_copy["url"], "mxc://hs/cat");
  EXPECT_EQ(image_copy["info"], image["info"]);
  EXPECT_EQ(image_copy["body"], "cat.png");
  EXPECT_FALSE(image_copy.contains("m.relates_to"));
  EXPECT_FALSE(image_copy.contains("m.new_content"));

  // A forwarded message keeps its first author; a marker that names no user is not believed.
  const json again = copy_of(message({{"msgtype", "m.text"},
                                      {"body", "x"},
                                      {"org.zorv.forwarded", {{"sender", "@first:hs"}, {"room", "!a:hs"}}}}));
  // Only the sender comes from the earlier marker. Room and event id name the message copied now,
  // so !a:hs gives way to !src:hs.
  EXPECT_EQ(again["org.zorv.forwarded"],
            (json{{"sender", "@first:hs"}, {"room", "!src:hs"}, {"event_id", "$src"}}));
  const json forged = copy_of(message(
      {{"msgtype", "m.text"}, {"body", "x"}, {"org.zorv.forwarded", {{"sender", "first"}}}}, "@real:hs"));
  EXPECT_EQ(forged["org.zorv.forwarded"]["sender"], "@real:hs");
}

TEST(ForwardedContent, OnlyMessagesWithContentAreForwarded) {
  // Empty content is what a redaction leaves. The renderer here is an empty function, which throws
  // when called, so these failures must come before any rendering.
  EXPECT_EQ(forwarded_content(message(json::object()), "!r", "$e", {}, {}).error().message(),
            "message deleted");
  EXPECT_EQ(forwarded_content(message("text"), "!r", "$e", {}, {}).error().message(), "message deleted");
  EXPECT_EQ(forwarded_content({{"type", "m.reaction"}, {"content", {{"x", 1}}}}, "!r", "$e", {}, {})
                .error()
                .message(),
            "not a message");
}

class ForwardTest : public testing::ChatWorld {
 protected:
  // Bob must join because the tests read rooms through his client, and the id must be in `known`,
  // or forwarding there fails as an unknown room.
  std::string other_room() {
    auto room = run(alice_->create_room(json{{"name", "Elsewhere"}, {"invite", {"@bob:localhost"}}}));
    EXPECT_TRUE(room);
    EXPECT_TRUE(run(bob_->join(*room)));
    rooms_->known.insert(*room);
    return *room;
  }
  // Returns contents oldest first: the server pages back from the newest event, so each find goes
  // to the front. Only the latest 50 events are looked at.
  std::vector<json> messages_in(const std::string& room) {
    auto page = run(bob_->messages(room, std::nullopt, "b", 50));
    std::vector<json> found;
    for (const auto& event : (*page)["chunk"]) {
      if (event["type"] == "m.room.message") {
        found.insert(found.begin(), event["content"]);
      }
    }
    return found;
  }
};

TEST_F(ForwardTest, CopiesGoToEachTargetInTurnUntilTheFirstFailure) {
  const std::string second = other_room();
  json content = {{"msgtype", "m.text"}, {"body", "see this"}};
  auto source = run(bob_->send_event(room_, "m.room.message", content));
  ASSERT_TRUE(source);

  // A target named twice gets two copies.
  ASSERT_TRUE(run(forward_command(env_, room_, *source, {second, second}, std::nullopt)));
  auto copies = messages_in(second);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0]["body"], "see this");
  EXPECT_EQ(copies[0]["org.zorv.forwarded"]["sender"], "@bob:localhost");
  EXPECT_EQ(copies[0]["org.zorv.forwarded"]["event_id"], *source);

  // An unknown room still parses, so it fails only when its turn comes. By then `second` has one
  // more copy (2 + 1 = 3), and room_, listed after it, holds just the original.
  auto partial =
      run(forward_command(env_, room_, *source, {second, "!unknown:localhost", room_}, std::nullopt));
  EXPECT_EQ(partial.error().message(), "unknown room !unknown:localhost");
  EXPECT_EQ(messages_in(second).size(), 3u);
  EXPECT_EQ(messages_in(room_).size(), 1u);

  // An id that does not parse stops the call up front: the two good targets before it get nothing
  // and the count stays at 3.
  EXPECT_EQ(
      run(forward_command(env_, room_, *source, {second, second, "bad"}, std::nullopt)).error().message(),
      "leading sigil is incorrect or missing");
  EXPECT_EQ(messages_in(second).size(), 3u);
  EXPECT_TRUE(run(forward_command(env_, room_, *source, {}, std::nullopt)));
  // The source is fetched even with no target to send to, so a missing event is still reported.
  EXPECT_TRUE(run(forward_command(env_, room_, "$nothing", {}, std::nullopt))
                  .error()
                  .message()
                  .starts_with("event: "));
}

// Alice's two encrypted rooms with bob, and one without encryption.
class EncryptedForwardTest : public account::testing::AliceAndBobTest {
 protected:
  // The syncs come after the joins, so that both devices take in the new members before anything
  // is encrypted.
  void SetUp() override {
    first_ = encrypted_room(alice_);
    second_ = encrypted_room(alice_);
    auto plain = run(alice_.client->create_room(json{{"invite", {"@bob:localhost"}}}));
    ASSERT_TRUE(plain);
    plain_ = *plain;
    for (const auto& room : {first_, second_, plain_}) {
      ASSERT_TRUE(run(bob_.client->join(room)));
      rooms_->known.insert(room);
    }
    devices_.sync(alice_);
    devices_.sync(bob_);
  }

  // Bob's encrypted attachment in the first room.
  std::string send_encrypted_file(const std::string& bytes) {
    auto sealed = matrix::crypto::encrypt_attachment(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_TRUE(sealed);
    auto url = run(bob_.client->upload(std::string(sealed->ciphertext.begin(), sealed->ciphertext.end()),
                                       "application/octet-stream", std::nullopt));
    EXPECT_TRUE(url);
    // The URL is known only after the upload, and must be set before to_json copies the file into
    // the content.
    sealed->file.url = *url;
    json content = {{"msgtype", "m.file"}, {"body", "plan.txt"}, {"file", sealed->file.to_json()}};
    auto sent = run(matrix::send_room_event(bob_.client, first_, "m.room.message", content));
    EXPECT_TRUE(sent) << sent.error().chain_text();
    // Brings alice the room key she needs to read the source event.
    devices_.sync(alice_);
    return sent.value_or("");
  }

  // These references come from devices_, a base class member and therefore built first. Both
  // sign-ins happen before SetUp runs.
  account::testing::EncryptedDevice& alice_ = devices_.sign_in("alice", "alice-pw");
  account::testing::EncryptedDevice& bob_ = devices_.sign_in("bob", "bob-pw");
  std::shared_ptr<testing::FakeRooms> rooms_ = std::make_shared<testing::FakeRooms>();
  std::string first_, second_, plain_;
};

TEST_F(EncryptedForwardTest, AnEncryptedFileGoesToEncryptedRoomsOnly) {
  const std::string source = send_encrypted_file("the plan");
  ASSERT_TRUE(run(forward_message(alice_.client, rooms_, {}, first_, source, {second_}, std::nullopt)));

  devices_.sync(bob_);
  auto page = run(bob_.client->messages(second_, std::nullopt, "b", 10));
  ASSERT_TRUE(page);
  std::optional<json> copy;
  for (const auto& event : (*page)["chunk"]) {
    EXPECT_NE(event["type"], "m.room.message");
    if (event["type"] == "m.room.encrypted") {
      auto clear = run(bob_.encryption->decrypt(second_, event));
      ASSERT_TRUE(clear);
      copy = (*clear)["content"];
    }
  }
  // Still empty if the loop met no encrypted event, which catches a copy that never arrived.
  ASSERT_TRUE(copy);
  EXPECT_EQ((*copy)["body"], "plan.txt");
  EXPECT_TRUE((*copy).contains("file"));
  EXPECT_EQ((*copy)["org.zorv.forwarded"]["sender"], "@bob:localhost");

  // The file's key would reach the unencrypted room's server in clear: refused before anything is sent.
  auto refused =
      run(forward_message(alice_.client, rooms_, {}, first_, source, {second_, plain_}, std::nullopt));
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find("without encryption"), std::string::npos);
  auto plain_page = run(bob_.client->messages(plain_, std::nullopt, "b", 10));
  // The page also holds the room's state events, so the check looks at types instead of expecting
  // an empty page.
  for (const auto& event : (*plain_page)["chunk"]) {
    EXPECT_NE(event["type"], "m.room.message");
  }
}

}  // namespace
}  // namespace brelk::chat
