// Our Matrix client with its encryption and a real client library with its Rust crypto (peer.mjs,
// registered by the library itself) in one encrypted room of the homeserver double: a message each way.
#include <gtest/gtest.h>

#include "core/account/session/encrypted_devices.h"
#include "testing/conformance/node_peer.h"

namespace brelk::conformance {
namespace {

using nlohmann::json;

// The library's releases the tests run with: the pinned one, and the current one under its alias.
const std::vector<std::string> kLibraryPackages{"matrix-js-sdk", "matrix-js-sdk-current"};

class LibraryPeerTest : public account::testing::AliceAndBobTest,
                        public ::testing::WithParamInterface<std::string> {
 protected:
  // The bodies our device can decrypt from the room's latest events, after one sync that waits up to a
  // second for news.
  std::vector<std::string> bodies_after_sync(account::testing::EncryptedDevice& device,
                                             const std::string& room) {
    auto synced =
        run(device.client->sync_context()->sync_once(*device.client, {.timeout = std::chrono::seconds(1)}));
    EXPECT_TRUE(synced) << synced.error().chain_text();
    auto page = run(device.client->messages(room, std::nullopt, "b", 20));
    std::vector<std::string> bodies;
    for (const json& event : page ? (*page)["chunk"] : json::array()) {
      if (event.value("type", "") != "m.room.encrypted") {
        continue;
      }
      auto clear = run(device.encryption->decrypt(room, event));
      if (clear) {
        bodies.push_back((*clear)["content"].value("body", ""));
      }
    }
    return bodies;
  }
};

TEST_P(LibraryPeerTest, MessagesCrossAnEncryptedRoomBothWays) {
  auto& alice = devices_.sign_in("alice", "alice-pw");
  NodePeer peer("peer.mjs", {"BRELK_PEER_HS=" + server_.base_url(), "BRELK_PEER_USER=libby",
                             "BRELK_PEER_PASSWORD=libby-pw", "BRELK_MATRIX_SDK=" + GetParam()});
  ASSERT_EQ(peer.line_starting("ready "), "@libby:localhost");

  auto created = run(
      alice.client->create_room(json{{"invite", {"@libby:localhost"}},
                                     {"initial_state", json::array({account::testing::kEncryptionState})}}));
  ASSERT_TRUE(created) << created.error().chain_text();
  const std::string room = *created;
  ASSERT_EQ(peer.line_starting("joined "), room);
  devices_.sync(alice);

  auto sent = run(alice.encryption->send_event(room, "m.room.message",
                                               json{{"msgtype", "m.text"}, {"body", "hello from ours"}}));
  ASSERT_TRUE(sent) << sent.error().chain_text();
  EXPECT_EQ(peer.line_starting("heard "), "hello from ours");

  bool echoed = false;
  for (int i = 0; i < 20 && !echoed; ++i) {
    auto bodies = bodies_after_sync(alice, room);
    echoed = std::ranges::find(bodies, "echo: hello from ours") != bodies.end();
  }
  EXPECT_TRUE(echoed);
}

INSTANTIATE_TEST_SUITE_P(Releases, LibraryPeerTest, ::testing::ValuesIn(kLibraryPackages),
                         [](const auto& param_info) {
                           return param_info.param.ends_with("-current") ? "Current" : "Pinned";
                         });

}  // namespace
}  // namespace brelk::conformance
