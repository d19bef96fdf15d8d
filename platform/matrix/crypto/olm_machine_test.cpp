/*
 * Runs two or three OlmMachine instances against an in-memory homeserver and checks what each can
 * decrypt. KeyExchange answers a machine's requests at once, queues to-device events per user and
 * device, and records whose devices changed; the machine sees those only at its next sync. The
 * EncryptedRoom fixture joins Alice and Bob and syncs until each knows the other's devices. Its
 * send() claims, shares and encrypts in that order, and read() syncs before decrypting, so a test
 * passes events between machines while the keys travel through the server.
 */
#include "platform/matrix/crypto/olm_machine.h"

#include <gtest/gtest.h>

namespace brelk::matrix::crypto {
namespace {

using nlohmann::json;

// The key and to-device endpoints of a homeserver, in memory.
class KeyExchange {
 public:
  // Asks for requests only once, so a request that becomes due because of one of these answers
  // waits for the next run.
  void run(OlmMachine& machine) {
    for (auto& request : machine.outgoing_requests(now)) {
      send(machine, request);
    }
  }

  // Builds the answer a homeserver would give and hands it back under the request's id. Requests
  // from outgoing_requests and those returned by claiming or sharing both go through here.
  void send(OlmMachine& machine, const OutgoingRequest& request) {
    json response = json::object();
    const std::string& user = machine.user_id();
    const std::string& device = machine.device_id();
    switch (request.kind) {
      case OutgoingRequest::Kind::keys_upload: {
        if (request.body.contains("device_keys")) {
          device_keys[user][device] = request.body["device_keys"];
          // Tells each joined device, the uploader's own included, since join() registers a device
          // before its first upload.
          for (auto& [listener, changed] : changed_users) {
            changed.push_back(user);
          }
        }
        const json uploaded = request.body.value("one_time_keys", json::object());
        for (const auto& [id, key] : uploaded.items()) {
          one_time_keys[user][device][id] = key;
        }
        // Counted after the new keys are merged in, so the answer gives the pool's full size and
        // not the size of this upload.
        response["one_time_key_counts"]["signed_curve25519"] = one_time_keys[user][device].size();
        break;
      }
      case OutgoingRequest::Kind::keys_query:
        for (const auto& [wanted, ignored] : request.body["device_keys"].items()) {
          // An unknown user gets an empty object, which reads as a user without devices.
          response["device_keys"][wanted] = device_keys.value(wanted, json::object());
        }
        break;
      case OutgoingRequest::Kind::keys_claim:
        for (const auto& [who, devices] : request.body["one_time_keys"].items()) {
          for (const auto& [which, algorithm] : devices.items()) {
            json& pool = one_time_keys[who][which];
            // A device with no keys left is simply absent from the answer; the claim as a whole
            // still succeeds.
            if (pool.is_object() && !pool.empty()) {
              auto first = pool.begin();
              // Copied into the answer before the erase below, which invalidates the iterator.
              // Erasing it keeps a one-time key from being handed to two claimers.
              response["one_time_keys"][who][which][first.key()] = first.value();
              pool.erase(first.key());
            }
          }
        }
        break;
      case OutgoingRequest::Kind::to_device:
        for (const auto& [who, devices] : request.body["messages"].items()) {
          for (const auto& [which, content] : devices.items()) {
            // The sender comes from the machine that made the request, not from the content, so a
            // machine cannot send under another user's name through this exchange.
            inbox[who + "/" + which].push_back(
                {{"type", request.event_type}, {"sender", user}, {"content", content}});
          }
        }
        break;
    }
    // A fatal assertion leaves only this function: the test is marked failed, but its caller
    // carries on.
    ASSERT_TRUE(machine.mark_request_sent(request.id, response));
  }

  std::vector<ToDeviceEvent> sync(OlmMachine& machine) {
    std::string key = machine.user_id() + "/" + machine.device_id();
    // The exchange empties the queue, so each to-device event is delivered exactly once. The outer
    // json(...) turns the vector into an array.
    json events = json(std::exchange(inbox[key], {}));
    json lists = {{"changed", json(std::exchange(changed_users[key], {}))}};
    auto out = machine.receive_sync_changes(
        events, lists,
        json{{"signed_curve25519", one_time_keys[machine.user_id()][machine.device_id()].size()}});
    // Runs after the changes are taken in, so that key queries they make due go out within the
    // same sync.
    run(machine);
    return out;
  }

  void join(OlmMachine& machine) {
    // Creates an empty change list. Uploads are announced only to devices that have an entry, so
    // without this line other devices' uploads before this one's first sync would go unnoticed.
    changed_users[machine.user_id() + "/" + machine.device_id()];
    run(machine);
  }

  // No test advances this clock, so sessions never age here and rotation can come only from the
  // message count or a device leaving.
  std::uint64_t now = 1'000'000;
  json device_keys = json::object();
  json one_time_keys = json::object();
  std::map<std::string, std::vector<json>> inbox;
  std::map<std::string, std::vector<std::string>> changed_users;
};

std::unique_ptr<OlmMachine> make_machine(const std::string& user, const std::string& device) {
  auto machine = OlmMachine::create(user, device);
  // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
  EXPECT_TRUE(machine);
  return std::move(*machine);
}

// GoogleTest builds a new fixture for each test, so changed settings, server state and the laptop
// do not carry over.
class EncryptedRoom : public testing::Test {
 protected:
  void SetUp() override {
    alice_ = make_machine("@alice:hs", "ALICE");
    bob_ = make_machine("@bob:hs", "BOB");
    for (auto* machine : {alice_.get(), bob_.get()}) {
      server_.join(*machine);
      machine->track_users({"@alice:hs", "@bob:hs"});
    }
    settle();
  }

  void settle() {
    // Machines sync one after another, so what a later one publishes reaches an earlier one only
    // in the next round. Several rounds let such news get through.
    for (int i = 0; i < 3; ++i) {
      for (auto* machine : machines()) {
        server_.sync(*machine);
      }
    }
  }

  std::vector<OlmMachine*> machines() {
    std::vector<OlmMachine*> out = {alice_.get(), bob_.get()};
    if (bob_laptop_) {
      out.push_back(bob_laptop_.get());
    }
    return out;
  }

  // The order matters: the claim opens Olm sessions, sharing sends the room key through them, and
  // encryption needs a key already shared. The event id is made from the body, so messages within
  // a test need distinct bodies.
  json send(OlmMachine& sender, const std::string& body) {
    std::vector<std::string> members = {"@alice:hs", "@bob:hs"};
    if (auto claim = sender.missing_sessions_request(members)) {
      server_.send(sender, *claim);
    }
    auto shares = sender.share_room_key(kRoom, members, settings_, server_.now);
    EXPECT_TRUE(shares);
    for (const auto& request : *shares) {
      server_.send(sender, request);
    }
    auto content = sender.encrypt_room_event(kRoom, "m.room.message", json{{"body", body}});
    EXPECT_TRUE(content);
    return json{{"event_id", "$" + body}, {"sender", sender.user_id()}, {"content", *content}};
  }

  // Syncs first, because the room key may still be waiting in the reader's inbox. A failure comes
  // back as text such as "failed: withheld", so tests compare one string for either outcome.
  std::string read(OlmMachine& reader, const json& event) {
    server_.sync(reader);
    auto decrypted = reader.decrypt_room_event(kRoom, event);
    if (!decrypted) {
      return std::string("failed: ") + std::string(failure_name(decrypted.error().reason));
    }
    return (*decrypted)["content"]["body"].get<std::string>();
  }

  const std::string kRoom = "!room:hs";
  RoomEncryptionSettings settings_;
  KeyExchange server_;
  std::unique_ptr<OlmMachine> alice_;
  std::unique_ptr<OlmMachine> bob_;
  std::unique_ptr<OlmMachine> bob_laptop_;
};

TEST_F(EncryptedRoom, TwoUsersExchangeMessagesBothWays) {
  ASSERT_TRUE(alice_->device("@bob:hs", "BOB"));
  auto hello = send(*alice_, "hello");
  EXPECT_EQ(read(*bob_, hello), "hello");
  EXPECT_EQ(read(*alice_, hello), "hello");  // the sender reads its own messages
  // Each machine keeps its own outbound session, so Bob's reply travels under a key he shares
  // himself.
  auto reply = send(*bob_, "hi");
  EXPECT_EQ(read(*alice_, reply), "hi");
}

TEST_F(EncryptedRoom, ADeviceThatJoinsLaterGetsTheKeyFromThenOn) {
  auto before = send(*alice_, "before");
  ASSERT_EQ(read(*bob_, before), "before");

  bob_laptop_ = make_machine("@bob:hs", "LAPTOP");
  server_.join(*bob_laptop_);
  bob_laptop_->track_users({"@alice:hs", "@bob:hs"});
  settle();
  ASSERT_TRUE(alice_->device("@bob:hs", "LAPTOP"));

  auto after = send(*alice_, "after");
  EXPECT_EQ(read(*bob_laptop_, after), "after");
  EXPECT_EQ(read(*bob_, after), "after");
  // The laptop does hold this session, but only from the second message on. The failure is
  // therefore an unknown index and not a missing key.
  EXPECT_EQ(read(*bob_laptop_, before), "failed: unknown_message_index");
}

TEST_F(EncryptedRoom, ADeviceWithoutOneTimeKeysIsToldTheKeyIsWithheld) {
  bob_laptop_ = make_machine("@bob:hs", "LAPTOP");
  server_.join(*bob_laptop_);
  bob_laptop_->track_users({"@alice:hs", "@bob:hs"});
  settle();
  // Emptied after settle(), since another laptop sync could upload fresh keys. Alice already knows
  // the device, so she has to account for it although her claim returns no key for it.
  server_.one_time_keys["@bob:hs"]["LAPTOP"] = json::object();  // used up, no fallback served here
  auto message = send(*alice_, "secret");
  EXPECT_EQ(read(*bob_, message), "secret");
  EXPECT_EQ(read(*bob_laptop_, message), "failed: withheld");
}

TEST_F(EncryptedRoom, KeysRotateAfterTheMessageLimitAndWhenADeviceLeaves) {
  // With a limit of 2, "one" and "two" use up the first session, and sharing before "three" starts
  // another.
  settings_.rotation_period_msgs = 2;
  auto first = send(*alice_, "one");
  auto second = send(*alice_, "two");
  auto third = send(*alice_, "three");
  EXPECT_EQ(first["content"]["session_id"], second["content"]["session_id"]);
  EXPECT_NE(second["content"]["session_id"], third["content"]["session_id"]);
  EXPECT_EQ(read(*bob_, third), "three");

  // Bob removes a device: the next message uses a new key.
  bob_laptop_ = make_machine("@bob:hs", "LAPTOP");
  server_.join(*bob_laptop_);
  bob_laptop_->track_users({"@alice:hs", "@bob:hs"});
  settle();
  auto shared = send(*alice_, "four");
  server_.device_keys["@bob:hs"].erase("LAPTOP");
  // Erasing keys on the server announces nothing, as only uploads do, so Alice's change list is
  // filled by hand to make her query Bob again.
  server_.changed_users["@alice:hs/ALICE"].push_back("@bob:hs");
  settle();
  auto after_leave = send(*alice_, "five");
  EXPECT_NE(shared["content"]["session_id"], after_leave["content"]["session_id"]);
  EXPECT_EQ(read(*bob_, after_leave), "five");
}

TEST_F(EncryptedRoom, RoomKeysSurviveExportAndImport) {
  auto message = send(*alice_, "kept");
  ASSERT_EQ(read(*bob_, message), "kept");
  auto keys = bob_->export_room_keys();
  ASSERT_FALSE(keys.empty());

  // Never joined to the server, so importing is its only way to get the key.
  auto fresh = make_machine("@bob:hs", "NEW");
  EXPECT_EQ(fresh->decrypt_room_event(kRoom, message).error().reason, DecryptionFailure::missing_key);
  for (const auto& key : keys) {
    ASSERT_TRUE(fresh->import_room_key(key, key["room_id"]));
  }
  auto decrypted = fresh->decrypt_room_event(kRoom, message);
  ASSERT_TRUE(decrypted);
  EXPECT_EQ((*decrypted)["content"]["body"], "kept");
}

TEST_F(EncryptedRoom, UnencryptedRoomKeysAndForeignPayloadsAreRefused) {
  // Fed straight to the machine, because the exchange would put the sending machine's user in
  // place of the forged sender.
  auto forged = bob_->receive_sync_changes(
      json::array(
          {{{"type", "m.room_key"},
            {"sender", "@mallory:hs"},
            {"content", {{"algorithm", kMegolmAlgorithm}, {"room_id", kRoom}, {"session_id", "x"}}}}}),
      json::object(), json::object());
  // The event is neither handed back to the caller nor stored as a key.
  EXPECT_TRUE(forged.empty());
  EXPECT_FALSE(bob_->has_room_key(kRoom, "x"));

  // Other plain to-device events (verification) pass through.
  auto plain = bob_->receive_sync_changes(
      json::array(
          {{{"type", "m.key.verification.request"}, {"sender", "@alice:hs"}, {"content", json::object()}}}),
      json::object(), json::object());
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_FALSE(plain[0].encrypted);
}

}  // namespace
}  // namespace brelk::matrix::crypto

namespace brelk::matrix::crypto {
namespace {

TEST_F(EncryptedRoom, StateSurvivesPicklingAndNewKeysAreReported) {
  const std::array<std::uint8_t, 32> key{7};
  auto hello = send(*alice_, "hello");
  ASSERT_EQ(read(*bob_, hello), "hello");
  auto fresh_keys = bob_->take_new_room_keys();
  ASSERT_EQ(fresh_keys.size(), 1u);
  EXPECT_EQ(fresh_keys[0].first, kRoom);
  // Taking the list also clears it, so each new key is reported once.
  EXPECT_TRUE(bob_->take_new_room_keys().empty());

  auto alice_state = alice_->pickle(key);
  auto bob_state = bob_->pickle(key);
  ASSERT_TRUE(alice_state && bob_state);
  auto alice = OlmMachine::unpickle(key, *alice_state);
  auto bob = OlmMachine::unpickle(key, *bob_state);
  ASSERT_TRUE(alice && bob);
  // The exchange knows machines only by user and device id, so the restored ones take over the
  // same inboxes and key pools.
  alice_ = std::move(*alice);
  bob_ = std::move(*bob);
  EXPECT_EQ(read(*bob_, hello), "hello");  // the same event again is no replay
  auto again = send(*alice_, "again");     // the outbound session and Olm sessions carry on
  EXPECT_EQ(read(*bob_, again), "again");
  // Differs from the right key in its first byte only.
  EXPECT_FALSE(OlmMachine::unpickle(std::array<std::uint8_t, 32>{8}, *bob_state));
}

TEST_F(EncryptedRoom, ANewDeviceRestoresHistoryFromTheBackup) {
  auto backup_key = PkDecryption::generate();
  ASSERT_TRUE(backup_key);
  auto message = send(*alice_, "history");
  ASSERT_EQ(read(*bob_, message), "history");

  auto body = bob_->backup_request(backup_key->public_key(), 100);
  // Two layers: the outer check is for an error, the inner one for whether any key was waiting.
  // After mark_backed_up the call still succeeds but holds no body.
  ASSERT_TRUE(body && *body);
  bob_->mark_backed_up(**body);
  auto nothing_left = bob_->backup_request(backup_key->public_key(), 100);
  ASSERT_TRUE(nothing_left);
  EXPECT_FALSE(*nothing_left);

  auto new_device = make_machine("@bob:hs", "NEW");
  // The uploaded body is passed back as the download. It holds one session, Alice's, because Bob
  // has sent nothing himself.
  EXPECT_EQ(new_device->restore_from_backup(*backup_key, **body), 1u);
  auto decrypted = new_device->decrypt_room_event(kRoom, message);
  ASSERT_TRUE(decrypted);
  EXPECT_EQ((*decrypted)["content"]["body"], "history");

  auto wrong_key = PkDecryption::generate();
  ASSERT_TRUE(wrong_key);
  // A key that opens nothing gives a count of zero and not an error.
  EXPECT_EQ(make_machine("@bob:hs", "OTHER")->restore_from_backup(*wrong_key, **body), 0u);
}

}  // namespace
}  // namespace brelk::matrix::crypto

namespace brelk::matrix::crypto {
namespace {

TEST_F(EncryptedRoom, AnEventIsReadOnlyAsComingFromTheUserWhoseDeviceSharedTheKey) {
  auto hello = send(*alice_, "hello");
  json claimed_by_bob = hello;
  // Only the claimed sender changes; the ciphertext stays valid, so the refusal must come from
  // comparing the sender with the owner of the device that shared the key.
  claimed_by_bob["sender"] = "@bob:hs";
  EXPECT_EQ(read(*bob_, claimed_by_bob), "failed: sender_mismatch");
  EXPECT_EQ(read(*alice_, claimed_by_bob), "failed: sender_mismatch");  // own keys bind to ourselves too

  server_.sync(*bob_);
  // Decrypts directly, since read() returns only the body and drops encryption_info. The refused
  // attempt above does not stop the genuine event from being read.
  auto decrypted = bob_->decrypt_room_event(kRoom, hello);
  ASSERT_TRUE(decrypted);
  EXPECT_EQ((*decrypted)["encryption_info"]["device_id"], "ALICE");
  EXPECT_EQ((*decrypted)["encryption_info"]["authenticated"], true);
}

}  // namespace
}  // namespace brelk::matrix::crypto
