/*
 * Runs end-to-end tests of the encryption layer: real clients, each with stores on disk, talk over
 * HTTP to a homeserver inside the test process. A message goes from one device's Encryption to the
 * server, comes back through another device's sync, and lands decrypted or still encrypted in that
 * device's captured timeline, where the test looks at it. The helpers here never sync in the
 * background, so each test spells out who syncs when, and that order decides which devices, keys
 * and memberships a device knows of when it acts. Coroutines run on a thread pool while the test
 * thread blocks on their results, which is why captured state sits behind mutexes. Where delivery
 * is not the point, tests take the stored event from the server and decrypt it directly, which
 * also gives the reason for a failure.
 */
#include "platform/matrix/encryption.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>

#include "base/env/env.h"
#include "base/text/json_read.h"
#include "platform/matrix/store/account_stores.h"
#include "testing/homeserver/server.h"

namespace brelk::matrix {
namespace {

namespace asio = boost::asio;

// One signed-in device with its stores, encryption and sync loop, as the application runs it.
struct Device {
  // The order of these members matters: they are destroyed last to first. The syncer is built from
  // the client, stores, handlers and encryption, and the encryption from the client and crypto
  // store, so each goes before what it was built from.
  std::unique_ptr<Client> client;
  std::unique_ptr<store::AccountStores> stores;
  std::unique_ptr<store::CryptoStore> crypto_store;
  std::unique_ptr<Encryption> encryption;
  EventHandlers handlers;
  std::unique_ptr<Syncer> syncer;
  // Guards timeline: the handler added in sign_in appends to it from the sync coroutine, which
  // runs on the pool, while seen reads it from the test thread.
  std::mutex mutex;
  std::vector<std::pair<json, json>> timeline;  // event as handed over, encryption info (or null)

  // Valid only once sign_in has logged the client in, since the session is dereferenced here.
  std::string user_id() const { return client->session()->user_id; }
  std::string device_id() const { return client->session()->device_id; }
  // The last timeline event with this event id, as the handlers saw it.
  std::optional<std::pair<json, json>> seen(const std::string& event_id) {
    std::lock_guard lock(mutex);
    // Filled by copy, so the result stays good after the lock is released and later syncs make the
    // vector grow.
    std::optional<std::pair<json, json>> found;
    for (const auto& entry : timeline) {
      if (json_read::text_at(entry.first, "event_id") == event_id)
        found = entry;
    }
    return found;
  }
};

// Given as initial state when a room is created, so the room is encrypted before anyone can send
// to it. The double braces around the algorithm make the content an object with one key; a single
// pair would give an array of two strings.
const json kEncryptionState = {
    {"type", "m.room.encryption"}, {"state_key", ""}, {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}};

// GoogleTest builds a new fixture for each test, so no test sees another's server, accounts or
// stores. Devices are locals of the test body and therefore die before the pool, server and HTTP
// client they use.
class EncryptionTest : public ::testing::Test {
 protected:
  // The process id keeps test processes that run side by side apart, for instance
  // brelk-encryption-4321 and brelk-encryption-4322. Removing the folder first clears what an
  // aborted run with the same id may have left.
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("brelk-encryption-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    // Registers accounts only; a device exists once sign_in has logged in. The lambda returns 0
    // because with_world hands its callable's result back, as server_event uses it.
    server_.with_world([](homeserver::World& world) {
      world.register_user("alice", "alice-pw");
      world.register_user("bob", "bob-pw");
      return 0;
    });
  }
  // Runs after the test body has returned, so the devices declared there have already closed their
  // databases in this folder.
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Starts the coroutine on the pool and blocks until it ends; an exception thrown inside comes
  // out of get(). Call it from the test thread, not from a coroutine on the pool, where it would
  // hold one of the four threads while it waits.
  template <class T>
  T run(Task<T> task) {
    return asio::co_spawn(pool_, std::move(task), asio::use_future).get();
  }

  // Each call logs in anew and so makes another device, also for the same user: two calls with
  // "alice" give two devices of one account. The password follows from the name, so a user must be
  // registered as name plus "-pw". The device comes back with its keys uploaded and one sync done.
  std::unique_ptr<Device> sign_in(const std::string& name) {
    auto device = std::make_unique<Device>();
    device->client = std::make_unique<Client>(http_, server_.base_url(), RequestConfig{}, no_sleep_);
    Client::Identifier id;
    id.user = name;
    auto session = run(device->client->login_password(id, name + "-pw", "test device"));
    EXPECT_TRUE(session) << session.error().chain_text();
    // The device id is part of the path, so several devices of one user keep separate stores. This
    // is why the login has to come before the stores are opened.
    auto folder = folder_ / (name + "-" + session->device_id);
    auto stores = store::AccountStores::open(folder, "passphrase");
    auto crypto_store = store::CryptoStore::open(folder / "crypto.db", "passphrase");
    EXPECT_TRUE(stores && crypto_store);
    device->stores = std::move(*stores);
    device->crypto_store = std::move(*crypto_store);
    // With the state store passed in, the encryption can tell from synced state whether a room is
    // encrypted. Some tests leave it out on purpose to see what happens without that knowledge.
    auto encryption =
        Encryption::open(*device->client, *device->crypto_store, rt::real_clock(), &device->stores->state());
    EXPECT_TRUE(encryption) << encryption.error().chain_text();
    device->encryption = std::move(*encryption);
    // Other devices can encrypt to this one only when its device keys and one-time keys are on the
    // server, so the upload comes before the device is handed to the test.
    auto uploaded = run(device->encryption->upload_keys());
    EXPECT_TRUE(uploaded) << uploaded.error().chain_text();
    // The Device lives on the heap, so this pointer stays good when the unique_ptr is moved out to
    // the caller. Capturing the local `device` by reference would leave the handler with a dead
    // variable after the return.
    Device* raw = device.get();
    device->handlers.add(EventKind::timeline, "", [raw](const json& event, const EventContext& context) {
      std::lock_guard lock(raw->mutex);
      raw->timeline.emplace_back(event, context.encryption ? *context.encryption : json());
    });
    device->syncer = std::make_unique<Syncer>(*device->client, *device->stores, device->handlers,
                                              device->encryption.get());
    // Leaves the device caught up with the account, so a later sync brings only what the test has
    // caused since.
    sync(*device);
    return device;
  }

  // Returns void because ASSERT_TRUE leaves the function with a plain return. Helpers that give
  // back a value have to use EXPECT instead. A failure here ends only this helper, not the test
  // that called it.
  void sync(Device& device) {
    // A timeout of zero makes the server answer at once instead of holding the request open until
    // something happens, so one call takes just what is waiting now.
    auto synced = run(device.syncer->sync_once({.timeout = std::chrono::milliseconds(0)}));
    ASSERT_TRUE(synced) << synced.error().chain_text();
  }

  // Both devices sync after the join, so their stores hold the encryption state and both
  // memberships when the id is returned. A device that signs in later is not covered: the sender
  // has to sync again to learn of it.
  std::string encrypted_room(Device& owner, Device& guest) {
    auto room = run(owner.client->create_room(
        json{{"invite", {guest.user_id()}}, {"initial_state", json::array({kEncryptionState})}}));
    EXPECT_TRUE(room) << room.error().chain_text();
    EXPECT_TRUE(run(guest.client->join(*room)));
    for (Device* device : {&owner, &guest})
      sync(*device);
    return *room;
  }

  // Gives the event id of the sent message. A failed send is recorded as a test failure and yields
  // an empty id.
  std::string send_text(Device& sender, const std::string& room, const std::string& text) {
    auto sent = run(
        sender.encryption->send_event(room, "m.room.message", json{{"msgtype", "m.text"}, {"body", text}}));
    EXPECT_TRUE(sent) << sent.error().chain_text();
    return sent.value_or("");
  }

  // The body a device's handlers saw for the event, or the type it stayed as.
  std::string read(Device& reader, const std::string& event_id) {
    // One sync only, so the event must be in the next batch or have been seen before, as the
    // timeline keeps earlier batches. An event whose key is missing or whose check failed comes
    // back as "m.room.encrypted", and tests compare with that text.
    sync(reader);
    auto seen = reader.seen(event_id);
    if (!seen)
      return "not delivered";
    if (seen->first["type"] != "m.room.message")
      return seen->first["type"];
    return seen->first["content"]["body"];
  }

  // The device's one-time keys on the server, as its sync reports them.
  std::string one_time_key_count(Device& device) {
    // Asks through the client and not the Syncer, so the device's handlers are not involved. The
    // counts are compared as text; nlohmann's default json keeps object keys sorted, so equal
    // counts give equal strings.
    auto answer = run(device.client->sync({}));
    EXPECT_TRUE(answer);
    return (*answer)["device_one_time_keys_count"].dump();
  }

  // Gives the event as the server stores it, or null json for an unknown id. The copy is made
  // inside with_world because the pointer belongs to the world.
  json server_event(const std::string& event_id) {
    return server_.with_world([&](homeserver::World& world) {
      const json* event = world.event(event_id);
      return event ? *event : json();
    });
  }

  // Answers each environment lookup with nothing, so proxy settings of the machine running the
  // tests do not reach the HTTP client. It comes first so that it is in place before the members
  // below are built.
  env::ScopedSource no_proxy_{[](std::string_view) { return std::nullopt; }};
  homeserver::Server server_;
  asio::thread_pool pool_{4};
  // Built from the pool's executor, so it has to stay below pool_: members are built top down and
  // destroyed bottom up. All devices of a test share this one client.
  std::shared_ptr<http::Client> http_ = std::make_shared<http::Client>(pool_.get_executor());
  std::filesystem::path folder_;
  // Retries go at once: no test waits on a real clock.
  Sleep no_sleep_ = [](std::chrono::milliseconds) -> Task<void> { co_return; };
};

// The new devices of one update, as (user, device id, name).
std::vector<std::tuple<std::string, std::string, std::string>> listed(const DeviceListUpdate& update) {
  // Flat tuples can be compared with a literal list in one EXPECT_EQ, which the nested update
  // cannot.
  std::vector<std::tuple<std::string, std::string, std::string>> found;
  for (const auto& [user, devices] : update.new_devices) {
    for (const auto& device : devices)
      found.emplace_back(user, device.device_id, device.display_name);
  }
  return found;
}

// Puts one malformed event into the room, then has bob send a good message after it. Alice has not
// synced in between, so both are waiting for her next sync; if the bad event made her drop the
// batch or fail the sync, the good one would be missing.
TEST_F(EncryptionTest, AnEventOfAnyShapeIsSkippedAndTheBatchAroundItIsKept) {
  auto alice = sign_in("alice");
  auto bob = sign_in("bob");
  const std::string room = encrypted_room(*alice, *bob);
  // Starts from content with string fields and sets one of them. megolm("session_id", 5) keeps a
  // string ciphertext and sender key and adds a number as session id, so that case reaches the
  // code that reads the session id. The other two calls overwrite a field and carry no session id
  // at all.
  auto megolm = [](const char* key, json value) {
    json content = {{"algorithm", "m.megolm.v1.aes-sha2"}, {"ciphertext", "AwgA"}, {"sender_key", "k"}};
    content[key] = std::move(value);
    return content;
  };
  // Goes from values that are no object, through a type that is no string, to known event types
  // whose inner fields have the wrong type. Each group gets further into the handling than the one
  // before.
  const std::vector<json> hostile = {
      json(5),
      json("m.room.message"),
      json(),
      json::array({1, 2}),
      json{{"type", 5}, {"event_id", "$a"}},
      json{{"type", nullptr}, {"content", {{"body", "x"}}}},
      json{{"type", "m.room.encrypted"}, {"event_id", "$b"}, {"content", 7}},
      json{{"type", "m.room.encrypted"}, {"event_id", "$c"}, {"content", megolm("session_id", 5)}},
      json{{"type", "m.room.encrypted"}, {"event_id", "$d"}, {"content", megolm("sender_key", 5)}},
      json{{"type", "m.room.encrypted"}, {"event_id", "$e"}, {"content", megolm("ciphertext", 5)}},
      json{{"type", "m.room.redaction"}, {"event_id", "$f"}, {"redacts", 7}, {"content", {{"redacts", 8}}}},
      json{{"type", "m.room.member"}, {"event_id", "$g"}, {"state_key", 5}, {"content", {{"membership", 5}}}},
      json{{"type", "m.room.encryption"}, {"event_id", "$h"}, {"state_key", ""}, {"content", "on"}},
  };
  for (const json& event : hostile) {
    server_.with_world([&](homeserver::World& world) {
      world.append_raw(room, event);
      return 0;
    });
    // The bad event's own text is part of the message, so a failed comparison names the case that
    // caused it.
    const std::string after = send_text(*bob, room, "after " + event.dump());
    EXPECT_EQ(read(*alice, after), "after " + event.dump());
  }
}

// An update tells which devices a keys query listed for the first time. A query that finds nothing
// new still sends one, with an empty list.
TEST_F(EncryptionTest, EachKeysQueryReportsTheDevicesItListsForTheFirstTime) {
  auto alice = sign_in("alice");
  // Subscribed after alice's first sync, so the first update received below is the one the phone
  // causes and not the one for her own device.
  auto updates = alice->encryption->subscribe_device_updates();
  const std::vector<std::string> own_devices = [&] {
    std::vector<std::string> ids;
    for (const auto& keys : run(alice->encryption->known_devices(alice->user_id())))
      ids.push_back(keys.device_id);
    return ids;
  }();
  EXPECT_EQ(own_devices, std::vector<std::string>{alice->device_id()});

  auto phone = sign_in("alice");
  sync(*alice);  // the device list changed: one keys query
  auto first = run(updates.receive());
  // The received variant can also hold other outcomes, such as the closed broadcast checked at the
  // end. get_if then gives null, which the ASSERT stops before the dereference.
  auto* update = std::get_if<std::shared_ptr<const DeviceListUpdate>>(&first);
  ASSERT_TRUE(update);
  using Listed = std::tuple<std::string, std::string, std::string>;
  EXPECT_EQ(listed(**update), (std::vector<Listed>{{alice->user_id(), phone->device_id(), "test device"}}));
  EXPECT_EQ(run(alice->encryption->known_devices(alice->user_id())).size(), 2u);

  // Asking again lists both devices, neither for the first time.
  ASSERT_TRUE(run(alice->encryption->query_devices(alice->user_id())));
  // Relies on an update being sent even when it lists no new device; without one this receive
  // would go on waiting.
  auto again = run(updates.receive());
  update = std::get_if<std::shared_ptr<const DeviceListUpdate>>(&again);
  ASSERT_TRUE(update);
  EXPECT_TRUE(listed(**update).empty());

  // Destroying the encryption closes the broadcast, so a waiting receiver gets an answer instead
  // of hanging. The syncer was handed this raw pointer, so alice must not sync after this line.
  alice->encryption.reset();
  EXPECT_TRUE(std::holds_alternative<rt::BroadcastClosed>(run(updates.receive())));
}

TEST_F(EncryptionTest, TwoUsersExchangeEncryptedMessagesAndALaterDeviceGetsNewKeys) {
  auto alice = sign_in("alice");
  auto bob = sign_in("bob");
  const std::string room = encrypted_room(*alice, *bob);

  auto bobs_devices = run(alice->encryption->query_devices(bob->user_id()));
  ASSERT_TRUE(bobs_devices);
  ASSERT_EQ(bobs_devices->size(), 1u);
  EXPECT_EQ((*bobs_devices)[0].device_id, bob->device_id());

  std::mutex keys_mutex;
  std::vector<std::pair<std::string, std::string>> bobs_new_keys;
  // The callback gets (room id, session id) pairs and may run on a pool thread, hence the lock.
  // The pairs are collected over several calls so that the count below would show a key reported
  // twice.
  bob->encryption->on_room_keys([&](const std::vector<std::pair<std::string, std::string>>& keys) {
    std::lock_guard lock(keys_mutex);
    bobs_new_keys.insert(bobs_new_keys.end(), keys.begin(), keys.end());
  });
  // Has to be read before alice's first send, because that send claims one of these keys.
  const std::string bobs_one_time_keys = one_time_key_count(*bob);
  const std::string hello = send_text(*alice, room, "hello bob");
  // Looks at what the server holds: the type is the encrypted one and the plain text appears
  // nowhere in the event, not only missing from the body.
  const json stored = server_event(hello);
  EXPECT_EQ(stored["type"], "m.room.encrypted");
  EXPECT_EQ(stored.dump().find("hello bob"), std::string::npos);
  EXPECT_EQ(read(*bob, hello), "hello bob");
  // The decryption names the sending device. It counts as authenticated because the key came
  // straight from alice's device; a key forwarded by a third device gives false, as the key
  // sharing test shows.
  auto info = bob->seen(hello)->second;
  EXPECT_EQ(info["device_id"], alice->device_id());
  EXPECT_EQ(info["authenticated"], true);
  // Alice gets her own message back from the server encrypted as well, so sending has to leave her
  // a key she can read with.
  EXPECT_EQ(read(*alice, hello), "hello bob");
  {
    std::lock_guard lock(keys_mutex);
    ASSERT_EQ(bobs_new_keys.size(), 1u);
    EXPECT_EQ(bobs_new_keys[0].first, room);
    EXPECT_EQ(bobs_new_keys[0].second, stored["content"]["session_id"]);
  }
  // Alice claimed one of bob's one-time keys; his next sync tops them up again.
  sync(*bob);
  EXPECT_EQ(one_time_key_count(*bob), bobs_one_time_keys);

  const std::string reply = send_text(*bob, room, "hi alice");
  EXPECT_EQ(read(*alice, reply), "hi alice");

  // A device that signs in later reads what is sent from then on, not what came before it.
  auto laptop = sign_in("bob");
  // Without this sync alice would not know of the laptop and would share the room key with bob's
  // first device only.
  sync(*alice);
  const std::string later = send_text(*alice, room, "for both of bob's devices");
  EXPECT_EQ(read(*laptop, later), "for both of bob's devices");
  EXPECT_EQ(read(*bob, later), "for both of bob's devices");
  // The laptop does hold this session, but only from a later point. "hello bob" was alice's first
  // message in it, at index 0; the laptop was given the key when the next one went out, at index
  // 1, and a Megolm ratchet cannot be turned back. That is why the reason is unknown_message_index
  // and not missing_key.
  auto old = run(laptop->encryption->decrypt(room, server_event(hello)));
  ASSERT_FALSE(old);
  EXPECT_EQ(old.error().reason, crypto::DecryptionFailure::unknown_message_index);

  // The store keeps the encrypted form; the keys come back after a restart.
  auto restarted = Encryption::open(*bob->client, *bob->crypto_store);
  ASSERT_TRUE(restarted);
  // The reply was bob's own message, so this also shows that the key of the session he sends with
  // was written to the crypto store, not just keys he received.
  auto again = run((*restarted)->decrypt(room, server_event(reply)));
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)["content"]["body"], "hi alice");
}

// The room starts with alice alone, so bob gets neither message's key when it is sent. Only the
// history shared with the invitation can make them readable to him.
TEST_F(EncryptionTest, AnInviteeReadsTheHistoryOfTheEncryptedRoomItWasInvitedTo) {
  auto alice = sign_in("alice");
  auto bob = sign_in("bob");
  auto room = run(alice->client->create_room(json{{"initial_state", json::array({kEncryptionState})}}));
  ASSERT_TRUE(room) << room.error().chain_text();
  sync(*alice);
  const std::string before = send_text(*alice, *room, "said before bob came");
  const std::string also = send_text(*alice, *room, "and this too");

  auto invited = run(alice->encryption->invite_with_history(*room, bob->user_id()));
  ASSERT_TRUE(invited) << invited.error().chain_text();
  sync(*bob);  // the bundle, then the invitation
  sync(*bob);
  ASSERT_TRUE(run(bob->client->join(*room)));
  sync(*bob);
  for (const auto& [event_id, body] :
       {std::pair{before, "said before bob came"}, std::pair{also, "and this too"}}) {
    // Decrypts the stored event directly: the question is whether bob holds the key, whatever his
    // timeline showed.
    auto read_back = run(bob->encryption->decrypt(*room, server_event(event_id)));
    ASSERT_TRUE(read_back) << body;
    EXPECT_EQ((*read_back)["content"]["body"], body);
  }
}

// The steps follow the same order as a proper invitation with history, bundle first and invitation
// second. The one difference is that the two come from different users, so a failure to decrypt
// can be put down to that.
TEST_F(EncryptionTest, RoomHistoryIsTakenOnlyFromTheOneWhoInvited) {
  server_.with_world([](homeserver::World& world) {
    world.register_user("carol", "carol-pw");
    return 0;
  });
  auto alice = sign_in("alice");
  auto bob = sign_in("bob");
  auto carol = sign_in("carol");
  // Alice's room, which carol joins; bob is invited by alice, carol sends him the history.
  auto room = run(alice->client->create_room(
      json{{"invite", {carol->user_id()}}, {"initial_state", json::array({kEncryptionState})}}));
  ASSERT_TRUE(room);
  ASSERT_TRUE(run(carol->client->join(*room)));
  sync(*alice);
  sync(*carol);
  const std::string secret = send_text(*alice, *room, "before bob");
  sync(*carol);
  // Makes sure carol really holds the key she shares. Without it, bob's failure at the end would
  // prove nothing, as her bundle might have been empty.
  ASSERT_EQ(read(*carol, secret), "before bob");
  ASSERT_TRUE(run(carol->encryption->share_room_history(*room, bob->user_id())));
  // The client's plain invite sends no keys, so alice adds no history of her own to carol's
  // bundle.
  ASSERT_TRUE(run(alice->client->invite(*room, bob->user_id())));
  sync(*bob);
  sync(*bob);
  ASSERT_TRUE(run(bob->client->join(*room)));
  sync(*bob);
  auto read_back = run(bob->encryption->decrypt(*room, server_event(secret)));
  EXPECT_FALSE(read_back);
}

TEST_F(EncryptionTest, AnInviteeWithoutADeviceIsInvitedWithoutTheHistory) {
  // Carol has an account but never signs in, so there is no device whose keys a history bundle
  // could be encrypted to.
  server_.with_world([](homeserver::World& world) {
    world.register_user("carol", "carol-pw");
    return 0;
  });
  auto alice = sign_in("alice");
  auto room = run(alice->client->create_room(json{{"initial_state", json::array({kEncryptionState})}}));
  ASSERT_TRUE(room);
  sync(*alice);
  // Gives the room a key worth sharing, so the history is left out for want of a device and not
  // for want of keys.
  send_text(*alice, *room, "nobody else here");
  auto invited = run(alice->encryption->invite_with_history(*room, "@carol:localhost"));
  ASSERT_TRUE(invited) << invited.error().chain_text();
  auto member = run(alice->client->get_state(*room, "m.room.member", "@carol:localhost"));
  // The result holds an optional, so there are two things to check: that the request worked and
  // that the state event exists.
  ASSERT_TRUE(member && *member);
  EXPECT_EQ((**member)["membership"], "invite");
}

TEST_F(EncryptionTest, EncryptionStateComesFromTheLocalStoreAndIsNeverGuessed) {
  auto alice = sign_in("alice");
  auto bob = sign_in("bob");
  const std::string room = encrypted_room(*alice, *bob);
  // From here on, asking the server for the encryption state fails, so a right answer can come
  // only from what was synced before.
  server_.add_fault(
      homeserver::Fault{.path_contains = "/state/m.room.encryption", .status = 500, .times = -1});

  // The synced state answers without the homeserver.
  auto restarted =
      Encryption::open(*alice->client, *alice->crypto_store, rt::real_clock(), &alice->stores->state());
  ASSERT_TRUE(restarted);
  EXPECT_TRUE(run((*restarted)->room_is_encrypted(room)).value());

  // Without it, a room whose state cannot be read gets nothing sent, least of all in the clear.
  auto unaware = Encryption::open(*alice->client, *alice->crypto_store);
  ASSERT_TRUE(unaware);
  // Checks the outer result: the call has to fail. An answer of "not encrypted" would be a value
  // and fail this check, because a caller could then send plain text on the strength of it.
  EXPECT_FALSE(run((*unaware)->room_is_encrypted(room)));
  auto sent = run((*unaware)->send_event(room, "m.room.message", json{{"body", "secret"}}));
  EXPECT_FALSE(sent);
  // The log covers the whole test, and no message was sent earlier, so any send path in it would
  // come from the refused call. The slash after "send" keeps sendToDevice requests from matching.
  for (const auto& line : server_.request_log())
    EXPECT_EQ(line.find("/send/"), std::string::npos) << line;
}

TEST_F(EncryptionTest, ForgedSenderAndReplayedMessageIndexAreRefused) {
  auto alice = sign_in("alice");
  auto bob = sign_in("bob");
  const std::string room = encrypted_room(*alice, *bob);
  const std::string original = send_text(*alice, room, "pay 10");
  // Bob has to decrypt the original first. That ties its message index to its event id, and only
  // then can the same index under another id be recognised as a replay.
  ASSERT_EQ(read(*bob, original), "pay 10");
  const json content = server_event(original)["content"];

  // Bob's client posts alice's ciphertext as his own message; alice's client posts the same message
  // index again under a new event.
  auto as_bob = run(bob->client->send_event(room, "m.room.encrypted", content));
  auto replay = run(alice->client->send_event(room, "m.room.encrypted", content));
  ASSERT_TRUE(as_bob && replay);
  EXPECT_EQ(read(*bob, *as_bob), "m.room.encrypted");
  EXPECT_EQ(read(*bob, *replay), "m.room.encrypted");
  struct Case {
    std::string event_id;
    crypto::DecryptionFailure reason;
  };
  // Bob's copy reuses the index too, but it is refused for its sender: the session belongs to
  // alice's device and the event names bob. The replay has the right sender, so there only the
  // index is left to object to.
  for (const auto& [event_id, reason] : {Case{*as_bob, crypto::DecryptionFailure::sender_mismatch},
                                         Case{*replay, crypto::DecryptionFailure::replayed}}) {
    auto decrypted = run(bob->encryption->decrypt(room, server_event(event_id)));
    ASSERT_FALSE(decrypted) << event_id;
    EXPECT_EQ(decrypted.error().reason, reason) << crypto::failure_name(decrypted.error().reason);
  }
  // The original stays readable.
  EXPECT_TRUE(run(bob->encryption->decrypt(room, server_event(original))));
}

// Follows one account through setting up recovery, restoring on a new device, changing the
// recovery key, and keys reaching the backup without being asked for. Later steps build on the
// state of earlier ones, so their order cannot be changed.
TEST_F(EncryptionTest, ANewDeviceRestoresHistoryFromTheBackupWithTheRecoveryKey) {
  auto alice = sign_in("alice");
  auto bob = sign_in("bob");
  const std::string room = encrypted_room(*alice, *bob);
  const std::string history = send_text(*bob, room, "before the new device");
  ASSERT_EQ(read(*alice, history), "before the new device");

  // known_recovery_state gives the last known answer without asking. It stays unknown until
  // recovery_state has looked, and then agrees with it.
  EXPECT_EQ(alice->encryption->known_recovery_state(), crypto::RecoveryState::unknown);
  auto state = run(alice->encryption->recovery_state());
  ASSERT_TRUE(state);
  EXPECT_EQ(*state, crypto::RecoveryState::disabled);
  EXPECT_EQ(alice->encryption->known_recovery_state(), crypto::RecoveryState::disabled);
  auto recovery_key = run(alice->encryption->enable_recovery(std::string("alice-pw")));
  ASSERT_TRUE(recovery_key) << recovery_key.error().chain_text();
  EXPECT_EQ(alice->encryption->known_recovery_state(), crypto::RecoveryState::enabled);
  EXPECT_EQ(run(alice->encryption->recovery_state()).value(), crypto::RecoveryState::enabled);

  auto phone = sign_in("alice");
  // The account has recovery set up, but this device does not hold its secrets yet. That is
  // neither disabled nor enabled.
  EXPECT_EQ(run(phone->encryption->recovery_state()).value(), crypto::RecoveryState::incomplete);
  auto missing = run(phone->encryption->decrypt(room, server_event(history)));
  ASSERT_FALSE(missing);

  std::string wrong_key = *recovery_key;
  // Changes one character near the end, 'A' to 'B' and anything else to 'A', so the key has the
  // right length and always differs from the real one.
  wrong_key[wrong_key.size() - 2] = wrong_key[wrong_key.size() - 2] == 'A' ? 'B' : 'A';
  EXPECT_FALSE(run(phone->encryption->recover(wrong_key)));
  // A failed attempt must leave the device as it was, so that the right key still works
  // afterwards.
  EXPECT_EQ(run(phone->encryption->recovery_state()).value(), crypto::RecoveryState::incomplete);

  auto restored = run(phone->encryption->recover(*recovery_key));
  ASSERT_TRUE(restored) << restored.error().chain_text();
  // At least the key of bob's session has to come back. The count is left open because the backup
  // may hold other keys.
  EXPECT_GE(*restored, 1u);
  EXPECT_EQ(phone->encryption->known_recovery_state(), crypto::RecoveryState::enabled);
  auto decrypted = run(phone->encryption->decrypt(room, server_event(history)));
  ASSERT_TRUE(decrypted);
  EXPECT_EQ((*decrypted)["content"]["body"], "before the new device");
  EXPECT_EQ(run(phone->encryption->recovery_state()).value(), crypto::RecoveryState::enabled);

  // A new recovery key replaces the old one; the backup stays.
  auto new_key = run(phone->encryption->reset_recovery_key());
  ASSERT_TRUE(new_key) << new_key.error().chain_text();
  EXPECT_NE(*new_key, *recovery_key);
  // A fresh device holds none of the secrets yet, so whether it can recover depends on the key it
  // is given: the old one has to fail before the new one succeeds.
  auto spare = sign_in("alice");
  EXPECT_FALSE(run(spare->encryption->recover(*recovery_key)));
  EXPECT_TRUE(run(spare->encryption->recover(*new_key)));
  // The tablet below recovers with this variable, so it has to hold the current key from here on.
  recovery_key = new_key;
  // Recovery signed the new device with the account's self-signing key.
  EXPECT_TRUE(run(bob->encryption->device_is_cross_signed(alice->user_id(), phone->device_id())).value());

  // Keys made or received later go into the same backup by themselves.
  const std::string after = send_text(*phone, room, "from the phone");
  ASSERT_EQ(read(*alice, after), "from the phone");
  auto pending = run(alice->encryption->backup_room_keys());
  ASSERT_TRUE(pending) << pending.error().chain_text();
  EXPECT_EQ(*pending, 0u);
  // Signs in after the message was sent, so the phone could not have addressed the room key to it.
  auto tablet = sign_in("alice");
  ASSERT_TRUE(run(tablet->encryption->recover(*recovery_key)));
  auto from_backup = run(tablet->encryption->decrypt(room, server_event(after)));
  ASSERT_TRUE(from_backup);
  EXPECT_EQ((*from_backup)["content"]["body"], "from the phone");

  // A key that reaches only another device of alice's is fetched from the backup when needed: bob's
  // device, which has not synced since, knows only alice's first device.
  sync(*tablet);
  auto quiet_room = run(bob->client->create_room(
      json{{"invite", {alice->user_id()}}, {"initial_state", json::array({kEncryptionState})}}));
  ASSERT_TRUE(quiet_room);
  ASSERT_TRUE(run(alice->client->join(*quiet_room)));
  const std::string late = send_text(*bob, *quiet_room, "late key");
  sync(*alice);  // gets the key and backs it up
  // The event and its missing key both have to be dealt with within this single sync, since read
  // does no second one.
  EXPECT_EQ(read(*tablet, late), "late key");
  const auto log = server_.request_log();
  // Shows by which way the key came. The slash at the end matches a request for keys of a
  // particular room, not one for the whole backup, which has the query string right after "keys".
  EXPECT_TRUE(std::ranges::any_of(log, [](const std::string& line) {
    return line.starts_with("GET /_matrix/client/v3/room_keys/keys/");
  }));
}

TEST_F(EncryptionTest, CrossSigningIsSeenByTheOtherUserAndOnlyAnExplicitResetReplacesIt) {
  auto alice = sign_in("alice");
  auto bob = sign_in("bob");
  EXPECT_FALSE(run(bob->encryption->device_is_cross_signed(alice->user_id(), alice->device_id())).value());

  // The first set of cross-signing keys is accepted without a password. Replacing an existing set
  // needs one, as the end of this test shows.
  auto bootstrapped = run(alice->encryption->bootstrap_cross_signing(std::nullopt));
  ASSERT_TRUE(bootstrapped) << bootstrapped.error().chain_text();
  EXPECT_TRUE(run(bob->encryption->device_is_cross_signed(alice->user_id(), alice->device_id())).value());

  ASSERT_TRUE(run(bob->encryption->bootstrap_cross_signing(std::nullopt)));
  auto signed_alice = run(bob->encryption->cross_sign_user(alice->user_id()));
  ASSERT_TRUE(signed_alice) << signed_alice.error().chain_text();
  // Reads alice's master key as the server gives it out, so the signature must have been stored
  // there and not just kept by bob's device.
  auto query = run(
      alice->client->call(ApiRequest{.method = "POST",
                                     .path = {"_matrix", "client", "v3", "keys", "query"},
                                     .body = json{{"device_keys", {{alice->user_id(), json::array()}}}}}));
  ASSERT_TRUE(query);
  EXPECT_TRUE((*query)["master_keys"][alice->user_id()]["signatures"].contains(bob->user_id()));

  // A second device leaves keys it lacks alone unless told to replace them, and then the server wants the
  // password.
  auto second = sign_in("alice");
  auto kept = run(second->encryption->bootstrap_cross_signing_if_needed(std::nullopt));
  ASSERT_TRUE(kept) << kept.error().chain_text();
  // False means that no new keys were made, which is no error. The next two checks show the
  // effect: the second device is still unsigned and the first one's signature still holds.
  EXPECT_FALSE(*kept);
  EXPECT_FALSE(run(bob->encryption->device_is_cross_signed(alice->user_id(), second->device_id())).value());
  EXPECT_TRUE(run(bob->encryption->device_is_cross_signed(alice->user_id(), alice->device_id())).value());
  auto refused = run(second->encryption->reset_cross_signing(std::nullopt));
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().chain_text().find("401"), std::string::npos);
  EXPECT_FALSE(run(second->encryption->reset_cross_signing(std::string("wrong"))));
  ASSERT_TRUE(run(second->encryption->reset_cross_signing(std::string("alice-pw"))));
  EXPECT_TRUE(run(bob->encryption->device_is_cross_signed(alice->user_id(), second->device_id())).value());
  // The reset replaces the self-signing key, and only the device that did it is signed with the
  // new one. The first device's signature was made with the old key and no longer counts.
  EXPECT_FALSE(run(bob->encryption->device_is_cross_signed(alice->user_id(), alice->device_id())).value());
}

}  // namespace
}  // namespace brelk::matrix

namespace brelk::matrix {
namespace {

// The verification updates one device reported, in order.
struct VerificationLog {
  std::mutex mutex;
  std::vector<Encryption::VerificationUpdate> updates;

  void attach(Encryption& encryption) {
    // Keeps a pointer to this log, so the log must stay where it is and must outlive any sync that
    // can report an update.
    encryption.on_verification([this](const Encryption::VerificationUpdate& update) {
      std::lock_guard lock(mutex);
      updates.push_back(update);
    });
  }
  std::optional<Encryption::VerificationUpdate> last() {
    std::lock_guard lock(mutex);
    return updates.empty() ? std::nullopt : std::optional(updates.back());
  }
  // A log without updates also reads as requested. A check for that state therefore says something
  // only together with last() holding a value.
  crypto::VerificationState state() { return last() ? last()->state : crypto::VerificationState::requested; }
};

std::vector<std::string> emoji_names(const Encryption::VerificationUpdate& update) {
  // Needs an update that carries emoji, which the tests take once the state is keys_exchanged;
  // value() throws on an empty optional.
  std::vector<std::string> names;
  for (const auto& emoji : update.emoji.value())
    names.emplace_back(emoji.name);
  return names;
}

// Bob takes no part in the verification. He shows what other users can see: the laptop is not
// cross-signed before the confirmations and is afterwards.
TEST_F(EncryptionTest, SasBetweenTwoDevicesOfOneUserEndsWithBothTrusted) {
  auto desktop = sign_in("alice");
  auto laptop = sign_in("alice");
  auto bob = sign_in("bob");
  ASSERT_TRUE(run(desktop->encryption->bootstrap_cross_signing(std::nullopt)));
  VerificationLog desktop_log;
  VerificationLog laptop_log;
  desktop_log.attach(*desktop->encryption);
  laptop_log.attach(*laptop->encryption);
  // A verification goes back and forth, each message answering one just received, so a step moves
  // on only when the other side syncs. Three rounds are enough to get from accepting to
  // keys_exchanged, and from confirming to done.
  auto exchange = [&] {
    for (int i = 0; i < 3; ++i) {
      sync(*laptop);
      sync(*desktop);
    }
  };

  auto flow = run(desktop->encryption->request_verification(laptop->user_id(), laptop->device_id()));
  ASSERT_TRUE(flow) << flow.error().chain_text();
  sync(*laptop);
  ASSERT_TRUE(laptop_log.last());
  EXPECT_EQ(laptop_log.last()->flow_id, *flow);
  EXPECT_EQ(laptop_log.state(), crypto::VerificationState::requested);
  EXPECT_FALSE(laptop_log.last()->we_started);

  ASSERT_TRUE(run(laptop->encryption->accept_verification(*flow)));
  exchange();
  ASSERT_EQ(desktop_log.state(), crypto::VerificationState::keys_exchanged);
  ASSERT_EQ(laptop_log.state(), crypto::VerificationState::keys_exchanged);
  // Both sides work out the emoji and numbers for themselves from the exchanged keys, so equal
  // values show that they share the same secret.
  EXPECT_EQ(emoji_names(*desktop_log.last()), emoji_names(*laptop_log.last()));
  EXPECT_EQ(desktop_log.last()->decimals, laptop_log.last()->decimals);
  // Matching emoji alone sign nothing: the signature has to wait until the users confirm.
  EXPECT_FALSE(run(bob->encryption->device_is_cross_signed(laptop->user_id(), laptop->device_id())).value());

  ASSERT_TRUE(run(desktop->encryption->confirm_verification(*flow)));
  ASSERT_TRUE(run(laptop->encryption->confirm_verification(*flow)));
  exchange();
  EXPECT_EQ(desktop_log.state(), crypto::VerificationState::done);
  EXPECT_EQ(laptop_log.state(), crypto::VerificationState::done);
  // Each device records its trust in the other for itself, so both directions are checked.
  EXPECT_TRUE(run(desktop->encryption->device_is_verified(laptop->user_id(), laptop->device_id())).value());
  EXPECT_TRUE(run(laptop->encryption->device_is_verified(desktop->user_id(), desktop->device_id())).value());
  // The desktop holds the self-signing key, so everyone now sees the laptop as the user's own.
  EXPECT_TRUE(run(bob->encryption->device_is_cross_signed(laptop->user_id(), laptop->device_id())).value());

  // Emoji that do not match end the flow on both sides.
  auto second = run(laptop->encryption->request_verification(desktop->user_id(), desktop->device_id()));
  ASSERT_TRUE(second);
  // The desktop has to receive the request before it can accept it. In this second flow the laptop
  // asks and the desktop answers, the reverse of the first.
  sync(*desktop);
  ASSERT_TRUE(run(desktop->encryption->accept_verification(*second)));
  exchange();
  ASSERT_TRUE(run(desktop->encryption->cancel_verification(*second, "m.mismatched_sas", "emoji differ")));
  exchange();
  EXPECT_EQ(laptop_log.state(), crypto::VerificationState::cancelled);
  EXPECT_EQ(laptop_log.last()->cancel_code, "m.mismatched_sas");
  // A cancelled flow is over for good: a late confirmation must not bring it back.
  EXPECT_FALSE(run(laptop->encryption->confirm_verification(*second)));
}

}  // namespace
}  // namespace brelk::matrix

namespace brelk::matrix {
namespace {

// All three devices get the same flow id, and the asking phone has to settle on one partner and
// turn the other away.
TEST_F(EncryptionTest, ARequestToAllOwnDevicesGoesOnWithTheFirstThatAnswers) {
  auto desktop = sign_in("alice");
  auto laptop = sign_in("alice");
  auto phone = sign_in("alice");
  VerificationLog desktop_log;
  VerificationLog laptop_log;
  VerificationLog phone_log;
  desktop_log.attach(*desktop->encryption);
  laptop_log.attach(*laptop->encryption);
  phone_log.attach(*phone->encryption);
  auto exchange = [&] {
    for (int i = 0; i < 3; ++i) {
      // The phone syncs first, so it finds both answers waiting in the order they were sent and
      // picks the laptop before the desktop has heard anything.
      for (Device* device : {phone.get(), laptop.get(), desktop.get()})
        sync(*device);
    }
  };

  auto flow = run(phone->encryption->request_self_verification());
  ASSERT_TRUE(flow) << flow.error().chain_text();
  ASSERT_TRUE(phone_log.last());
  EXPECT_TRUE(phone_log.last()->we_started);
  EXPECT_EQ(phone_log.last()->them.device_id, "");
  sync(*laptop);
  sync(*desktop);
  for (VerificationLog* log : {&laptop_log, &desktop_log}) {
    ASSERT_TRUE(log->last());
    EXPECT_EQ(log->last()->flow_id, *flow);
    EXPECT_EQ(log->state(), crypto::VerificationState::requested);
    EXPECT_EQ(log->last()->them.device_id, phone->device_id());
  }

  // Both answer before the phone hears of either: the laptop was first and keeps the flow.
  ASSERT_TRUE(run(laptop->encryption->accept_verification(*flow)));
  ASSERT_TRUE(run(desktop->encryption->accept_verification(*flow)));
  exchange();
  EXPECT_EQ(desktop_log.state(), crypto::VerificationState::cancelled);
  // This code tells the desktop that another device took the request, which differs from a user
  // having refused it.
  EXPECT_EQ(desktop_log.last()->cancel_code, "m.accepted");
  ASSERT_EQ(phone_log.state(), crypto::VerificationState::keys_exchanged);
  EXPECT_EQ(phone_log.last()->them.device_id, laptop->device_id());
  ASSERT_EQ(laptop_log.state(), crypto::VerificationState::keys_exchanged);
  EXPECT_EQ(emoji_names(*phone_log.last()), emoji_names(*laptop_log.last()));

  ASSERT_TRUE(run(phone->encryption->confirm_verification(*flow)));
  ASSERT_TRUE(run(laptop->encryption->confirm_verification(*flow)));
  exchange();
  EXPECT_EQ(phone_log.state(), crypto::VerificationState::done);
  EXPECT_EQ(laptop_log.state(), crypto::VerificationState::done);
  EXPECT_EQ(desktop_log.state(), crypto::VerificationState::cancelled);
  EXPECT_TRUE(run(phone->encryption->device_is_verified(laptop->user_id(), laptop->device_id())).value());
  EXPECT_TRUE(run(laptop->encryption->device_is_verified(phone->user_id(), phone->device_id())).value());
  // Having been asked, and even having accepted, gives the desktop no trust; only the device that
  // finished the flow gets it.
  EXPECT_FALSE(run(phone->encryption->device_is_verified(desktop->user_id(), desktop->device_id())).value());
}

TEST_F(EncryptionTest, ARequestToAllOwnDevicesNeedsAnotherDeviceAndIgnoresStrangers) {
  auto alone = sign_in("alice");
  // With a single device on the account there is no one to ask, so the request fails at once
  // instead of waiting for an answer.
  EXPECT_FALSE(run(alone->encryption->request_self_verification()));

  auto laptop = sign_in("alice");
  auto bob = sign_in("bob");
  VerificationLog alone_log;
  alone_log.attach(*alone->encryption);
  // Works although this device has not synced since the laptop signed in, so the request does not
  // depend on a sync to learn of new devices.
  auto flow = run(alone->encryption->request_self_verification());
  ASSERT_TRUE(flow) << flow.error().chain_text();
  // Another user answering the request does not take it over.
  json ready = {{"transaction_id", *flow}, {"from_device", bob->device_id()}, {"methods", {"m.sas.v1"}}};
  ASSERT_TRUE(run(bob->client->call(
      client_request("PUT", {"sendToDevice", "m.key.verification.ready", "t1"},
                     json{{"messages", {{alone->user_id(), {{alone->device_id(), ready}}}}}}))));
  sync(*alone);
  EXPECT_EQ(alone_log.state(), crypto::VerificationState::requested);
  EXPECT_EQ(alone_log.last()->them.device_id, "");

  // Cancelled before any device answered: every device asked hears of it.
  VerificationLog laptop_log;
  laptop_log.attach(*laptop->encryption);
  // The laptop has to learn of the request first, or there would be no flow on its side for the
  // cancellation to end.
  sync(*laptop);
  ASSERT_EQ(laptop_log.state(), crypto::VerificationState::requested);
  ASSERT_TRUE(run(alone->encryption->cancel_verification(*flow, "m.user", "changed my mind")));
  sync(*laptop);
  EXPECT_EQ(laptop_log.state(), crypto::VerificationState::cancelled);
  EXPECT_EQ(laptop_log.last()->cancel_code, "m.user");
}

TEST_F(EncryptionTest, VerifyingAnotherUserSignsTheirMasterKeyForAllOwnDevices) {
  auto desktop = sign_in("alice");
  auto laptop = sign_in("alice");
  auto bob = sign_in("bob");
  // Both users need cross-signing keys: verifying a user means signing their master key, so one
  // must exist on bob's side and alice needs her own key to sign it with.
  ASSERT_TRUE(run(desktop->encryption->bootstrap_cross_signing(std::nullopt)));
  ASSERT_TRUE(run(bob->encryption->bootstrap_cross_signing(std::nullopt)));
  VerificationLog desktop_log;
  VerificationLog bob_log;
  desktop_log.attach(*desktop->encryption);
  bob_log.attach(*bob->encryption);
  auto exchange = [&] {
    for (int i = 0; i < 3; ++i) {
      sync(*bob);
      sync(*desktop);
    }
  };
  // The laptop is asked before, between and after the two flows. It never syncs in this test after
  // signing in, so a changed answer comes from the signature on the server.
  EXPECT_FALSE(run(laptop->encryption->user_is_verified(bob->user_id())).value());

  // Emoji that do not match sign nothing.
  auto refused = run(desktop->encryption->request_verification(bob->user_id(), bob->device_id()));
  ASSERT_TRUE(refused);
  sync(*bob);
  ASSERT_TRUE(run(bob->encryption->accept_verification(*refused)));
  exchange();
  ASSERT_TRUE(run(bob->encryption->cancel_verification(*refused, "m.mismatched_sas", "emoji differ")));
  exchange();
  EXPECT_EQ(desktop_log.state(), crypto::VerificationState::cancelled);
  EXPECT_FALSE(run(laptop->encryption->user_is_verified(bob->user_id())).value());

  // A cancelled attempt does not stand in the way: the same two devices can start again under a
  // new flow.
  auto flow = run(desktop->encryption->request_verification(bob->user_id(), bob->device_id()));
  ASSERT_TRUE(flow) << flow.error().chain_text();
  sync(*bob);
  ASSERT_TRUE(run(bob->encryption->accept_verification(*flow)));
  exchange();
  ASSERT_EQ(desktop_log.state(), crypto::VerificationState::keys_exchanged);
  ASSERT_TRUE(run(desktop->encryption->confirm_verification(*flow)));
  ASSERT_TRUE(run(bob->encryption->confirm_verification(*flow)));
  exchange();
  ASSERT_EQ(desktop_log.state(), crypto::VerificationState::done);
  ASSERT_EQ(bob_log.state(), crypto::VerificationState::done);

  // The laptop took no part, yet trusts bob; bob trusts alice the same way.
  EXPECT_TRUE(run(laptop->encryption->user_is_verified(bob->user_id())).value());
  EXPECT_TRUE(run(bob->encryption->user_is_verified(desktop->user_id())).value());
  EXPECT_TRUE(run(desktop->encryption->device_is_verified(bob->user_id(), bob->device_id())).value());
}

}  // namespace
}  // namespace brelk::matrix

namespace brelk::matrix {
namespace {

// Adds what the key forwarding tests need: a complete verification in one call, and a way to see
// from the server's log whether a device sent anything encrypted to another.
class KeySharingTest : public EncryptionTest {
 protected:
  // Verifies `b` from `a` by SAS, both sides confirming.
  void verify(Device& a, Device& b) {
    auto exchange = [&] {
      for (int i = 0; i < 3; ++i) {
        sync(b);
        sync(a);
      }
    };
    // Each side may act only on what it has received: b syncs before it accepts, and the rounds
    // run before either side confirms. A failed ASSERT leaves only this helper, so the calling
    // test goes on.
    auto flow = run(a.encryption->request_verification(b.user_id(), b.device_id()));
    ASSERT_TRUE(flow) << flow.error().chain_text();
    sync(b);
    ASSERT_TRUE(run(b.encryption->accept_verification(*flow)));
    exchange();
    ASSERT_TRUE(run(a.encryption->confirm_verification(*flow)));
    ASSERT_TRUE(run(b.encryption->confirm_verification(*flow)));
    exchange();
    ASSERT_TRUE(run(a.encryption->device_is_verified(b.user_id(), b.device_id())).value());
  }

  // Counts all encrypted to-device requests, not just forwarded keys: the payload is encrypted, so
  // the log cannot tell them apart. Sending a room message can add to it as well, so compare two
  // counts only when nothing was sent to a room in between.
  std::size_t forwarded_count() {
    return std::ranges::count_if(server_.request_log(), [](const std::string& line) {
      return line.starts_with("PUT /_matrix/client/v3/sendToDevice/m.room.encrypted/");
    });
  }
};

TEST_F(KeySharingTest, AVerifiedOwnDeviceThatMissedAKeyGetsItFromAnother) {
  auto desktop = sign_in("alice");
  auto bob = sign_in("bob");
  const std::string room = encrypted_room(*desktop, *bob);
  const std::string secret = send_text(*bob, room, "sent before the laptop came");
  ASSERT_EQ(read(*desktop, secret), "sent before the laptop came");

  // New devices see the message at once and ask for its key; the desktop answers neither yet.
  auto laptop = sign_in("alice");
  auto tablet = sign_in("alice");
  std::mutex keys_mutex;
  std::vector<std::pair<std::string, std::string>> laptop_keys;
  // Collects what arrives on the laptop, to show that a forwarded key is reported like one
  // received directly, and only once.
  laptop->encryption->on_room_keys([&](const std::vector<std::pair<std::string, std::string>>& keys) {
    std::lock_guard lock(keys_mutex);
    laptop_keys.insert(laptop_keys.end(), keys.begin(), keys.end());
  });
  const std::size_t before = forwarded_count();
  sync(*desktop);
  sync(*laptop);
  EXPECT_EQ(forwarded_count(), before);
  EXPECT_EQ(read(*laptop, secret), "m.room.encrypted");

  // Once verified, the laptop asks again and the desktop forwards the key; the tablet stays without.
  verify(*desktop, *laptop);
  // Verification alone moves no room key. The desktop has to receive the laptop's new request
  // here, and the laptop then picks up the answer in its own sync.
  sync(*desktop);
  sync(*laptop);
  auto forwarded = run(laptop->encryption->decrypt(room, server_event(secret)));
  ASSERT_TRUE(forwarded) << crypto::failure_name(forwarded.error().reason);
  EXPECT_EQ((*forwarded)["content"]["body"], "sent before the laptop came");
  // The laptop has only the desktop's word that this key is bob's, so the message is readable but
  // its sender is not vouched for.
  EXPECT_EQ((*forwarded)["encryption_info"]["authenticated"], false);
  {
    std::lock_guard lock(keys_mutex);
    ASSERT_EQ(laptop_keys.size(), 1u);
    EXPECT_EQ(laptop_keys[0].first, room);
  }
  // Gives the tablet a whole round of asking, being heard and picking up an answer, so the missing
  // key is a refusal and not a matter of timing.
  sync(*tablet);
  sync(*desktop);
  sync(*tablet);
  auto refused = run(tablet->encryption->decrypt(room, server_event(secret)));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().reason, crypto::DecryptionFailure::missing_key);
}

TEST_F(KeySharingTest, KeysGoToNoOtherUserAndComeFromNoUnaskedDevice) {
  auto desktop = sign_in("alice");
  auto bob = sign_in("bob");
  const std::string room = encrypted_room(*desktop, *bob);
  const std::string secret = send_text(*desktop, room, "between alice and bob");
  server_.with_world([](homeserver::World& world) {
    world.register_user("carol", "carol-pw");
    return 0;
  });
  auto carol = sign_in("carol");

  // Carol asks alice's desktop for the key as if she were one of its devices.
  json request = {{"action", "request"},
                  {"body",
                   {{"algorithm", "m.megolm.v1.aes-sha2"},
                    {"room_id", room},
                    {"sender_key", server_event(secret)["content"]["sender_key"]},
                    {"session_id", server_event(secret)["content"]["session_id"]}}},
                  {"request_id", "r1"},
                  {"requesting_device_id", carol->device_id()}};
  ASSERT_TRUE(run(carol->client->call(
      client_request("PUT", {"sendToDevice", "m.room_key_request", "t1"},
                     json{{"messages", {{desktop->user_id(), {{desktop->device_id(), request}}}}}}))));
  const std::size_t before = forwarded_count();
  sync(*desktop);
  // Syncing hands the desktop the request. An unchanged count means it sent no encrypted answer at
  // all, not merely one that carol failed to read.
  EXPECT_EQ(forwarded_count(), before);
  sync(*carol);
  EXPECT_FALSE(run(carol->encryption->decrypt(room, server_event(secret))));
}

}  // namespace
}  // namespace brelk::matrix

namespace brelk::matrix {
namespace {

TEST_F(EncryptionTest, TheRoomKeyChangesWhenADeviceIsDeletedOrAMemberLeaves) {
  auto alice = sign_in("alice");
  auto bob = sign_in("bob");
  const std::string room = encrypted_room(*alice, *bob);
  auto laptop = sign_in("bob");
  sync(*alice);
  // The session id stands for the room key: equal ids on two events mean the same key, different
  // ids mean that a new one was made.
  auto session_of = [&](const std::string& event_id) {
    return server_event(event_id)["content"]["session_id"].get<std::string>();
  };

  const std::string first = send_text(*alice, room, "to both of bob's devices");
  ASSERT_EQ(read(*laptop, first), "to both of bob's devices");
  // The control for the checks below: with no change in devices or members, the next message keeps
  // the key, so a new one later is caused by the deletion or the leaving.
  EXPECT_EQ(session_of(send_text(*alice, room, "same key")), session_of(first));

  // Bob signs the laptop out with his password; alice learns it from her next sync.
  ApiRequest remove = client_request("DELETE", {"devices", laptop->device_id()}, json::object());
  // The server asks for a password in two steps. The first request is answered with 401 and a
  // session id, and the second repeats it with the password tied to that session. send is used
  // here because the test needs the status and body of that refusal.
  auto challenge = run(bob->client->send(remove));
  ASSERT_TRUE(challenge);
  ASSERT_EQ(challenge->status, 401);
  const std::string session = json::parse(challenge->body)["session"];
  remove.body = json{{"auth", bob->encryption->password_auth("bob-pw", session)}};
  ASSERT_TRUE(run(bob->client->call(remove)));
  // Alice changes the key only once she knows of the deletion, so this sync has to come before the
  // next send.
  sync(*alice);
  const std::string after_delete = send_text(*alice, room, "the laptop is gone");
  EXPECT_NE(session_of(after_delete), session_of(first));
  EXPECT_EQ(read(*bob, after_delete), "the laptop is gone");

  // Bob leaves: what alice sends next is under a key he never gets.
  ASSERT_TRUE(run(bob->client->leave(room)));
  sync(*alice);
  const std::string after_leave = send_text(*alice, room, "bob has left");
  EXPECT_NE(session_of(after_leave), session_of(after_delete));
  sync(*bob);
  // Bob still holds the earlier keys, but nothing of this session, hence missing_key and not an
  // index he cannot reach.
  auto unreadable = run(bob->encryption->decrypt(room, server_event(after_leave)));
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().reason, crypto::DecryptionFailure::missing_key);
}

}  // namespace
}  // namespace brelk::matrix
