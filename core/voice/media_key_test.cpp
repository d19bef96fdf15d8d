/*
 * Checks the key announcements from content to sending: the event's fields, the renaming of stored
 * keys to media-room identities, the limit per sender, and the refusal to send into an unencrypted
 * room. The first three work on plain values, while the last runs a test device against a local
 * homeserver and reads its request log.
 */
#include <gtest/gtest.h>

#include "core/voice/media_key_event.h"
#include "core/voice/media_key_tasks.h"
#include "core/voice/test_call_device.h"

namespace brelk::voice {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

TEST(MediaKeyContent, CarriesTheKeyPaddedAndTheCallSlot) {
  const std::vector<std::uint8_t> key(32, 7);
  const json content = media_key_content("DEV", "DEV", key, 0, "$create");
  // 32 bytes make eleven groups of three, the last one short by a byte, hence 11 * 4 = 44
  // characters with a single "=".
  EXPECT_EQ(content["key"].get<std::string>().size(), 44u);
  EXPECT_TRUE(content["key"].get<std::string>().ends_with("="));
  EXPECT_TRUE(content["index"].is_number_integer());
  EXPECT_EQ(content["slot_id"], "m.call#ROOM");
  EXPECT_EQ(content["m.relates_to"],
            json::parse(R"({"event_id":"$create","rel_type":"org.zorv.brelk.call_key"})"));
  // With no create event id the field must be absent, whatever the key length or index.
  EXPECT_FALSE(media_key_content("DEV", "DEV", std::vector<std::uint8_t>(16, 1), -2, std::nullopt)
                   .contains("m.relates_to"));
}

TEST(KnownKeys, AreNamedAsTheMediaRoomNamesTheirOwners) {
  std::map<std::string, state::MediaKey> kept;
  // Only the first key byte is given; the other 31 are zero.
  kept[json::array({"@a:x", "DEV"}).dump()] = {3, std::array<std::uint8_t, 32>{1}};
  kept["not a pair"] = {};
  const auto known = known_keys_by_identity(kept);
  ASSERT_EQ(known.size(), 1u);
  EXPECT_EQ(known.begin()->first, participant_identity("@a:x", "DEV"));
  EXPECT_EQ(known.begin()->second.index, 3);
  EXPECT_EQ(known.begin()->second.key[0], 1);
}

TEST(KeyRequestLimit, OnePerSenderInTenSeconds) {
  KeyRequestLimit limit;
  const rt::Clock::TimePoint start{};
  EXPECT_TRUE(limit.allow("a", start));
  EXPECT_FALSE(limit.allow("a", start + 9s));
  EXPECT_TRUE(limit.allow("b", start + 9s));
  // The refusal at 9 s must not restart the span: if it did, this request would come only 1 s
  // later and fail.
  EXPECT_TRUE(limit.allow("a", start + 10s));
}

TEST(RoomMediaKeySender, RefusesARoomWithoutEncryption) {
  homeserver::Server server;
  boost::asio::thread_pool pool(2);
  auto http = std::make_shared<http::Client>(pool.get_executor());
  // `mkdtemp` writes the final name over the X characters, so the pattern has to be a mutable
  // string.
  std::string pattern = (std::filesystem::path(::testing::TempDir()) / "brelk-key-XXXXXX").string();
  const std::filesystem::path folder = ::mkdtemp(pattern.data());
  {
    // The inner block destroys the device and the sender before the pool is joined and the folder
    // removed.
    testing::CallDevice ann(server, pool, http, folder, "ann");
    auto room = ann.run(ann.client()->create_room(json{{"name", "plain"}}));
    ASSERT_TRUE(room);
    // The sender looks the room up among the joined ones before it asks about encryption, so the
    // device syncs first.
    ann.sync();
    RoomMediaKeySender sender(ann.client());
    auto sent = ann.run(sender.send_media_key(*room, ann.device_id(), std::vector<std::uint8_t>(32, 1), 0));
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().chain_text(), "media key refused: the room is not encrypted");
    // The error alone would not show that nothing left the device; the log must hold no event send
    // at all.
    for (const auto& line : server.request_log()) {
      EXPECT_EQ(line.find("/send/"), std::string::npos) << line;
    }
  }
  pool.join();
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace brelk::voice
