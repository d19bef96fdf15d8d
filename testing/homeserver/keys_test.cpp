/*
 * Sends requests straight into a homeserver World and checks its end-to-end encryption endpoints:
 * device, one-time and fallback keys, cross-signing, key backups and device removal. A test signs
 * in through login(), which gives a Device holding an access token and its own signing key. Device
 * builds the signed JSON, upload() publishes it, and call() turns a method and path into a Call
 * and returns the reply as an Answer. State lives in the fixture's World, so the order of calls
 * within a test matters: sync tokens are taken before the change they should reveal, and keys are
 * uploaded before they are queried, claimed or signed.
 */
#include <gtest/gtest.h>

#include "platform/matrix/crypto/cross_signing.h"
#include "platform/matrix/crypto/signed_json.h"
#include "testing/homeserver/world.h"

namespace brelk::homeserver {
namespace {

namespace crypto = matrix::crypto;

// The body is a mutable json on purpose: reading a missing key with [] then gives null, so a
// comparison fails with a readable message. On a const json the same lookup has undefined
// behaviour.
struct Answer {
  int status;
  json body;
};

// A signed-in device with an Ed25519 key of its own, talking to the world as the HTTP layer would.
struct Device {
  std::string user_id;
  std::string device_id;
  std::string token;
  // Made afresh for each Device built from just the three strings above. Two Devices with equal
  // ids and token therefore still sign with different keys, which the impostor in a later test
  // relies on.
  crypto::PkSigning key = *crypto::PkSigning::generate();

  // Works on its own copy and returns it with a signature filed under this user and
  // "ed25519:<device id>". The check is EXPECT because ASSERT can only be used in functions
  // returning void.
  json sign(json object) {
    EXPECT_TRUE(crypto::sign_json(object, user_id, "ed25519:" + device_id,
                                  [&](std::string_view m) { return key.sign(m); }));
    return object;
  }
  // Can be called again to get the expected value for a comparison: Ed25519 signatures are
  // deterministic, so the same device yields equal JSON each time. The curve25519 entry is plain
  // text made from the device id, not a usable key.
  json device_keys() {
    return sign(
        json{{"user_id", user_id},
             {"device_id", device_id},
             {"algorithms", {"m.olm.v1.curve25519-aes-sha2", "m.megolm.v1.aes-sha2"}},
             {"keys",
              {{"ed25519:" + device_id, key.public_key()}, {"curve25519:" + device_id, "c-" + device_id}}}});
  }
};

// GoogleTest builds a new fixture for each test, so users, devices and keys never carry over from
// one test to the next.
class KeysTest : public ::testing::Test {
 protected:
  // login() derives the password from the name by the same "pw-" rule. A user registered elsewhere
  // must follow it too, or signing in fails.
  void SetUp() override {
    for (const char* name : {"alice", "bob", "eve"})
      world_.register_user(name, std::string("pw-") + name);
  }

  // Callers pass just the path segments after the client v3 prefix, so {"keys", "query"} becomes
  // _matrix/client/v3/keys/query. The device's token goes with each request, even after logout,
  // which lets tests see it refused.
  Answer call(const Device& device, const std::string& method, std::vector<std::string> path,
              json body = json::object(), std::map<std::string, std::string> query = {}) {
    Call request{.method = method,
                 .path = {"_matrix", "client", "v3"},
                 .query = std::move(query),
                 .body = std::move(body)};
    request.path.insert(request.path.end(), path.begin(), path.end());
    request.access_token = device.token;
    auto reply = world_.handle(request, false);
    return {reply->status, reply->body};
  }

  // The request names no device id, so a second login for the same user gives a second device.
  // That is how tests get a phone and a laptop for one person.
  Device login(const std::string& name, const std::string& device_name = {}) {
    json body = {{"type", "m.login.password"},
                 {"identifier", {{"type", "m.id.user"}, {"user", name}}},
                 {"password", "pw-" + name}};
    // The field is left out rather than sent empty, so that a device without a name can be told
    // from a named one.
    if (!device_name.empty())
      body["initial_device_display_name"] = device_name;
    // Built by hand because call() needs a Device with a token, and the token is what this request
    // obtains.
    Call request{.method = "POST", .path = {"_matrix", "client", "v3", "login"}, .query = {}, .body = body};
    auto reply = world_.handle(request, false);
    EXPECT_EQ(reply->status, 200) << reply->body.dump();
    return Device{reply->body["user_id"], reply->body["device_id"], reply->body["access_token"]};
  }

  // Uploads the device's keys with `count` one-time keys and one fallback key.
  void upload(Device& device, int count) {
    // Starts as an explicit object so that a count of 0 sends {} and not null. With a count of 1,
    // the single entry is "signed_curve25519:<device id>0" holding the key "otk0".
    json one_time = json::object();
    for (int i = 0; i < count; ++i)
      one_time["signed_curve25519:" + device.device_id + std::to_string(i)] =
          device.sign({{"key", "otk" + std::to_string(i)}});
    json body = {{"device_keys", device.device_keys()},
                 {"one_time_keys", one_time},
                 {"fallback_keys",
                  {{"signed_curve25519:FB", device.sign({{"key", "fallback"}, {"fallback", true}})}}}};
    auto answer = call(device, "POST", {"keys", "upload"}, body);
    // A failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    // Expects an exact count, so it suits a device with no one-time keys yet. For 0 the server
    // must still list the algorithm, since a missing entry reads as null and null does not equal
    // 0.
    EXPECT_EQ(answer.body["one_time_key_counts"]["signed_curve25519"], count);
  }

  // Without a token this is an initial sync, and tests take its next_batch as a baseline. Passing
  // that token back limits the answer to what happened since.
  json sync(const Device& device, std::optional<std::string> since = std::nullopt) {
    std::map<std::string, std::string> query;
    if (since)
      query["since"] = *since;
    return call(device, "GET", {"sync"}, json::object(), query).body;
  }

  // Both users are members when this returns, and the server then tells each about the other's
  // device changes. The invite comes first so that the guest may join.
  std::string shared_room(Device& owner, Device& guest) {
    std::string room = call(owner, "POST", {"createRoom"}, {{"invite", {guest.user_id}}}).body["room_id"];
    EXPECT_EQ(call(guest, "POST", {"join", room}).status, 200);
    return room;
  }

  // The server name is the part after the colon in user ids, so literals such as "@bob:test.local"
  // depend on it.
  World world_{"test.local"};
};

TEST_F(KeysTest, ALogoutEndsTheDeviceAndItsKeysAndOthersHearOfIt) {
  Device alice = login("alice");
  Device old_phone = login("bob");
  Device laptop = login("bob");
  upload(old_phone, 1);
  // Asks the server anew at each call, so the same check serves before and after the logout. The
  // empty array in the query asks for all of bob's devices.
  const auto listed = [&] {
    auto query =
        call(alice, "POST", {"keys", "query"}, {{"device_keys", {{"@bob:test.local", json::array()}}}});
    return query.body["device_keys"]["@bob:test.local"].contains(old_phone.device_id);
  };
  // Shows that the device was visible to begin with; without this, the check after the logout
  // would also pass if the upload had never been published.
  ASSERT_TRUE(listed());
  ASSERT_EQ(call(old_phone, "POST", {"logout"}).status, 200);
  EXPECT_FALSE(listed()) << "others no longer encrypt to a device that logged out";
  // Copied into a local before the loop. Looping directly over the body of the temporary Answer
  // would, before C++23, read it after its destruction.
  const json listed_devices = call(laptop, "GET", {"devices"}).body["devices"];
  std::vector<std::string> devices;
  for (const auto& device : listed_devices)
    devices.push_back(device["device_id"]);
  EXPECT_EQ(std::ranges::count(devices, old_phone.device_id), 0);
  EXPECT_EQ(std::ranges::count(devices, laptop.device_id), 1);
  EXPECT_EQ(call(old_phone, "GET", {"account", "whoami"}).status, 401);
}

TEST_F(KeysTest, UploadedKeysAreQueriedAndClaimedOnceThenTheFallbackStandsIn) {
  Device alice = login("alice");
  Device bob = login("bob");
  // One one-time key and one fallback key: exactly enough for the first claim to use up the former
  // and the second to reach the latter.
  upload(bob, 1);

  auto query = call(alice, "POST", {"keys", "query"}, {{"device_keys", {{bob.user_id, json::array()}}}});
  ASSERT_EQ(query.status, 200);
  // Whole-object equality also shows that nothing is added for a device signed in without a
  // display name.
  EXPECT_EQ(query.body["device_keys"][bob.user_id][bob.device_id], bob.device_keys());

  auto counts = sync(bob);
  EXPECT_EQ(counts["device_one_time_keys_count"]["signed_curve25519"], 1);
  EXPECT_EQ(counts["device_unused_fallback_key_types"], json::array({"signed_curve25519"}));

  // A claim names an algorithm, not a key id; the server picks the key. The same request can
  // therefore be sent twice and give different keys.
  json claim = {{"one_time_keys", {{bob.user_id, {{bob.device_id, "signed_curve25519"}}}}}};
  auto first = call(alice, "POST", {"keys", "claim"}, claim);
  // The returned key id contains the generated device id, so the test takes the first entry
  // instead of spelling the id out.
  EXPECT_EQ(first.body["one_time_keys"][bob.user_id][bob.device_id].begin().value()["key"], "otk0");
  auto second = call(alice, "POST", {"keys", "claim"}, claim);
  EXPECT_EQ(second.body["one_time_keys"][bob.user_id][bob.device_id]["signed_curve25519:FB"]["key"],
            "fallback");
  // The fallback key has been handed out, so its algorithm leaves the list of unused types, which
  // tells the device to upload a new one. The one-time count must be an explicit 0.
  auto after = sync(bob);
  EXPECT_EQ(after["device_one_time_keys_count"]["signed_curve25519"], 0);
  EXPECT_EQ(after["device_unused_fallback_key_types"], json::array());
}

TEST_F(KeysTest, TheNameGivenAtSignInIsServedOutsideTheSignedKeys) {
  Device alice = login("alice");
  Device phone = login("bob", "Phone");
  Device nameless = login("bob");
  upload(phone, 0);
  upload(nameless, 0);

  auto query = call(alice, "POST", {"keys", "query"}, {{"device_keys", {{phone.user_id, json::array()}}}});
  ASSERT_EQ(query.status, 200);
  json served = query.body["device_keys"][phone.user_id][phone.device_id];
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(served["unsigned"], (json{{"device_display_name", "Phone"}}));
  // The name is added by the server after signing, so it may appear only under "unsigned". With
  // that removed, the rest must equal what the device signed, or its signature would no longer
  // verify.
  served.erase("unsigned");
  EXPECT_EQ(served, phone.device_keys());
  EXPECT_FALSE(query.body["device_keys"][phone.user_id][nameless.device_id].contains("unsigned"));

  const json devices = call(phone, "GET", {"devices"}).body["devices"];
  // Indexed by device id so that the checks do not depend on the order in which the server lists
  // devices.
  std::map<std::string, json> listed;
  for (const auto& device : devices)
    listed[device["device_id"]] = device;
  EXPECT_EQ(listed[phone.device_id]["display_name"], "Phone");
  EXPECT_FALSE(listed[nameless.device_id].contains("display_name"));
  // Each device's last request is its last activity, as servers report it.
  EXPECT_TRUE(listed[phone.device_id]["last_seen_ts"].is_number_integer());
  EXPECT_EQ(listed[phone.device_id]["last_seen_ip"], "127.0.0.1");
}

TEST_F(KeysTest, OnlyKeysOfTheSignedInDeviceSignedByItAreAccepted) {
  Device alice = login("alice");
  Device bob = login("bob");
  upload(bob, 0);
  // Has bob's ids and valid token but a new key, so its uploads are consistent in themselves and
  // differ from bob's only in the signing key.
  Device impostor{bob.user_id, bob.device_id, bob.token};

  json other_device = alice.device_keys();
  other_device["device_id"] = "ELSEWHERE";
  json for_bob = bob.device_keys();  // bob's own, valid keys sent with alice's token
  json unsigned_keys = alice.device_keys();
  unsigned_keys.erase("signatures");
  // The signature was made over the original curve25519 value, so swapping the value afterwards
  // leaves a signature that no longer fits the content.
  json tampered = alice.device_keys();
  tampered["keys"]["curve25519:" + alice.device_id] = "swapped";
  struct Case {
    const char* name;
    const Device* sender;
    json body;
  };
  // The cases share one world and run in order. The last one needs alice to have no device keys
  // yet, which holds because her earlier uploads are all refused; an accepted upload of hers
  // placed before it would change its meaning.
  const std::vector<Case> cases = {
      {"another device id", &alice, {{"device_keys", other_device}}},
      {"another user's keys", &alice, {{"device_keys", for_bob}}},
      {"no self-signature", &alice, {{"device_keys", unsigned_keys}}},
      {"tampered after signing", &alice, {{"device_keys", tampered}}},
      {"identity key changed", &impostor, {{"device_keys", impostor.device_keys()}}},
      {"one-time key signed by another key",
       &impostor,
       {{"one_time_keys", {{"signed_curve25519:X", impostor.sign({{"key", "x"}})}}}}},
      {"unsigned one-time key", &bob, {{"one_time_keys", {{"curve25519:X", "x"}}}}},
      {"one-time key before device keys",
       &alice,
       {{"one_time_keys", {{"signed_curve25519:X", alice.sign({{"key", "x"}})}}}}},
  };
  for (const auto& c : cases) {
    auto answer = call(*c.sender, "POST", {"keys", "upload"}, c.body);
    EXPECT_EQ(answer.status, 400) << c.name;
    EXPECT_EQ(answer.body["errcode"], "M_INVALID_PARAM") << c.name;
  }
  // A 400 alone does not show that nothing was stored. Alice must still have no keys, and bob must
  // still have his first upload and no one-time keys.
  auto query = call(bob, "POST", {"keys", "query"},
                    {{"device_keys", {{alice.user_id, json::array()}, {bob.user_id, json::array()}}}});
  EXPECT_TRUE(query.body["device_keys"][alice.user_id].empty());
  EXPECT_EQ(query.body["device_keys"][bob.user_id][bob.device_id], bob.device_keys());
  auto counts = sync(bob);
  EXPECT_EQ(counts["device_one_time_keys_count"]["signed_curve25519"], 0);
}

TEST_F(KeysTest, DeviceListChangesReachUsersSharingARoom) {
  Device alice = login("alice");
  Device bob = login("bob");
  Device eve = login("eve");
  shared_room(alice, bob);
  // Taken after the room is joined, so that bob's arrival is already behind alice's token and the
  // next change can only come from his upload.
  const std::string alice_since = sync(alice)["next_batch"];
  const std::string eve_since = sync(eve)["next_batch"];

  upload(bob, 1);
  auto changes = sync(alice, alice_since);
  EXPECT_EQ(changes["device_lists"]["changed"], json::array({bob.user_id}));
  // Eve shares no room with bob, so his upload must not reach her. The list has to be present and
  // empty, as null would not equal [].
  EXPECT_EQ(sync(eve, eve_since)["device_lists"]["changed"], json::array());
  // Asks for the same stretch of the stream as the sync above, from its start token to its
  // next_batch, so both must name the same users.
  auto listed = call(alice, "GET", {"keys", "changes"}, json::object(),
                     {{"from", alice_since}, {"to", changes["next_batch"]}});
  EXPECT_EQ(listed.body["changed"], json::array({bob.user_id}));

  // Joining a room with someone makes their devices news; leaving every shared room lists them as left.
  std::string room = shared_room(alice, eve);
  // Eve has uploaded no keys in this test, so it is the shared room alone that puts her in the
  // list.
  auto joined = sync(alice, changes["next_batch"]);
  EXPECT_EQ(joined["device_lists"]["changed"], json::array({eve.user_id}));
  ASSERT_EQ(call(eve, "POST", {"rooms", room, "leave"}).status, 200);
  auto left = sync(alice, joined["next_batch"]);
  EXPECT_EQ(left["device_lists"]["left"], json::array({eve.user_id}));
  // A declined invite was never a shared room.
  std::string invite = call(alice, "POST", {"createRoom"}, {{"invite", {eve.user_id}}}).body["room_id"];
  ASSERT_EQ(call(eve, "POST", {"rooms", invite, "leave"}).status, 200);
  auto declined = sync(alice, left["next_batch"]);
  EXPECT_EQ(declined["device_lists"]["left"], json::array());
}

TEST_F(KeysTest, CrossSigningKeysAndSignaturesAreCheckedAgainstTheirSigners) {
  Device alice = login("alice");
  Device bob = login("bob");
  upload(alice, 0);
  upload(bob, 0);
  auto alice_identity = *crypto::CrossSigningIdentity::generate(alice.user_id);
  auto bob_identity = *crypto::CrossSigningIdentity::generate(bob.user_id);
  // A second identity for alice's own user id with different keys. It supplies the badly signed
  // self-signing key, the replacement set and the forged device signature.
  auto stranger = *crypto::CrossSigningIdentity::generate(alice.user_id);

  // A self-signing key the master key did not sign is refused.
  json mixed = *alice_identity.upload_body();
  mixed["self_signing_key"] = (*stranger.upload_body())["self_signing_key"];
  EXPECT_EQ(call(alice, "POST", {"keys", "device_signing", "upload"}, mixed).body["errcode"],
            "M_INVALID_SIGNATURE");
  // The first set-up needs no password.
  ASSERT_EQ(call(alice, "POST", {"keys", "device_signing", "upload"}, *alice_identity.upload_body()).status,
            200);
  ASSERT_EQ(call(bob, "POST", {"keys", "device_signing", "upload"}, *bob_identity.upload_body()).status, 200);

  // Replacing the keys asks for the password.
  json replacement = *stranger.upload_body();
  auto challenge = call(alice, "POST", {"keys", "device_signing", "upload"}, replacement);
  ASSERT_EQ(challenge.status, 401);
  EXPECT_EQ(challenge.body["flows"][0]["stages"][0], "m.login.password");
  // Repeats the replacement with the session from the challenge. The wrong guess must not use that
  // session up, because the last line of the test succeeds with it.
  auto with_password = [&](const std::string& password) {
    json body = replacement;
    body["auth"] = {{"type", "m.login.password"},
                    {"identifier", {{"type", "m.id.user"}, {"user", alice.user_id}}},
                    {"password", password},
                    {"session", challenge.body["session"]}};
    return call(alice, "POST", {"keys", "device_signing", "upload"}, body);
  };
  auto wrong = with_password("guess");
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.body["errcode"], "M_FORBIDDEN");
  // Keep the original keys for the signatures below.
  auto query = call(alice, "POST", {"keys", "query"},
                    {{"device_keys", {{alice.user_id, json::array()}, {bob.user_id, json::array()}}}});
  // Still the first master key, so neither the challenged nor the wrongly authenticated request
  // replaced anything. The next two checks show that a user-signing key is served to its owner
  // only.
  EXPECT_EQ(query.body["master_keys"][alice.user_id]["keys"].begin().value(), alice_identity.master_public());
  EXPECT_TRUE(query.body["user_signing_keys"].contains(alice.user_id));
  EXPECT_FALSE(query.body["user_signing_keys"].contains(bob.user_id));

  json own_device =
      *alice_identity.sign_own_device(query.body["device_keys"][alice.user_id][alice.device_id]);
  // Signed with a self-signing key that was never accepted for alice, so the server has no
  // matching key to verify it against.
  json forged_device = *stranger.sign_own_device(query.body["device_keys"][alice.user_id][alice.device_id]);
  json bob_master = *alice_identity.sign_user(query.body["master_keys"][bob.user_id]);
  // Signing another user's device directly is not how cross-signing works.
  json bob_device_by_alice = own_device;
  // A rejected signature is reported in "failures", by user and then by key or device id, so the
  // test looks there and not at the status.
  auto forged = call(alice, "POST", {"keys", "signatures", "upload"},
                     {{alice.user_id, {{alice.device_id, forged_device}}}});
  EXPECT_TRUE(forged.body["failures"][alice.user_id].contains(alice.device_id));
  auto other_device = call(alice, "POST", {"keys", "signatures", "upload"},
                           {{bob.user_id, {{bob.device_id, bob_device_by_alice}}}});
  EXPECT_TRUE(other_device.body["failures"][bob.user_id].contains(bob.device_id));
  // A device is addressed by its id and a master key by its public key, hence the different inner
  // keys in this one request.
  auto good = call(alice, "POST", {"keys", "signatures", "upload"},
                   {{alice.user_id, {{alice.device_id, own_device}}},
                    {bob.user_id, {{bob_identity.master_public(), bob_master}}}});
  EXPECT_TRUE(good.body["failures"].empty()) << good.body.dump();

  auto seen_by_bob = call(bob, "POST", {"keys", "query"},
                          {{"device_keys", {{alice.user_id, json::array()}, {bob.user_id, json::array()}}}});
  EXPECT_TRUE(crypto::device_is_cross_signed(seen_by_bob.body["device_keys"][alice.user_id][alice.device_id],
                                             seen_by_bob.body["master_keys"][alice.user_id],
                                             seen_by_bob.body["self_signing_keys"][alice.user_id],
                                             alice.user_id));
  EXPECT_TRUE(seen_by_bob.body["master_keys"][bob.user_id]["signatures"].contains(alice.user_id));

  // Must stay last: it replaces the keys on which the signatures checked above depend.
  EXPECT_EQ(with_password("pw-alice").status, 200);
}

// Setting up cross-signing races the device's own first key upload: the same keys arrive again, signed by
// the new self-signing key or not, before or after the signature upload. None of the orders loses it.
TEST_F(KeysTest, ADevicesCrossSigningSignatureSurvivesAnyOrderOfItsUploads) {
  // In the second order, for example, the signature is uploaded and then the plain keys arrive
  // again without it. The server has to merge that upload with the signature it holds, not
  // overwrite it.
  enum class Step { plain_keys, signed_keys, signature };
  const std::vector<std::vector<Step>> orders = {
      {Step::plain_keys, Step::signed_keys},
      {Step::plain_keys, Step::signature, Step::plain_keys},
      {Step::plain_keys, Step::signed_keys, Step::plain_keys},
      {Step::signed_keys, Step::plain_keys, Step::signature},
  };
  for (std::size_t i = 0; i < orders.size(); ++i) {
    SCOPED_TRACE("order " + std::to_string(i));
    // A new user for each order: the world is kept across rounds, and an earlier user's stored
    // signature or cross-signing keys would spoil the result and bring up the password challenge.
    world_.register_user("xs" + std::to_string(i), "pw-xs" + std::to_string(i));
    Device alice = login("xs" + std::to_string(i));
    Device bob = login("bob");
    auto identity = *crypto::CrossSigningIdentity::generate(alice.user_id);
    const json plain = alice.device_keys();
    // The same device keys plus the self-signing key's signature, so the two uploads differ in
    // nothing but that signature.
    const json signed_keys = *identity.sign_own_device(plain);
    // Comes before the steps because the server needs the self-signing key in order to check
    // signatures made with it.
    ASSERT_EQ(call(alice, "POST", {"keys", "device_signing", "upload"}, *identity.upload_body()).status, 200);
    for (Step step : orders[i]) {
      if (step == Step::signature) {
        auto answer = call(alice, "POST", {"keys", "signatures", "upload"},
                           {{alice.user_id, {{alice.device_id, signed_keys}}}});
        EXPECT_TRUE(answer.body["failures"].empty()) << answer.body.dump();
      } else {
        auto answer = call(alice, "POST", {"keys", "upload"},
                           {{"device_keys", step == Step::plain_keys ? plain : signed_keys}});
        EXPECT_EQ(answer.status, 200) << answer.body.dump();
      }
    }
    auto seen = call(bob, "POST", {"keys", "query"}, {{"device_keys", {{alice.user_id, json::array()}}}});
    EXPECT_TRUE(crypto::device_is_cross_signed(seen.body["device_keys"][alice.user_id][alice.device_id],
                                               seen.body["master_keys"][alice.user_id],
                                               seen.body["self_signing_keys"][alice.user_id], alice.user_id))
        << seen.body.dump();
  }
}

TEST_F(KeysTest, BackupKeepsTheBestCopyOfEachKeyForTheCurrentVersionOnly) {
  Device alice = login("alice");
  EXPECT_EQ(call(alice, "GET", {"room_keys", "version"}).status, 404);
  json version_body = {{"algorithm", "m.megolm_backup.v1.curve25519-aes-sha2"},
                       {"auth_data", {{"public_key", "pub"}}}};
  EXPECT_EQ(call(alice, "POST", {"room_keys", "version"},
                 {{"algorithm", "rot13"}, {"auth_data", {{"public_key", "pub"}}}})
                .status,
            400);
  const std::string first = call(alice, "POST", {"room_keys", "version"}, version_body).body["version"];

  // A Megolm session can decrypt from its first known index onwards, so a lower
  // first_message_index makes a more useful copy.
  auto session = [](int index, bool verified) {
    return json{{"first_message_index", index},
                {"forwarded_count", 0},
                {"is_verified", verified},
                {"session_data", {{"ciphertext", "c" + std::to_string(index)}}}};
  };
  auto put = [&](const std::string& version, json data) {
    return call(alice, "PUT", {"room_keys", "keys"},
                {{"rooms", {{"!r:test.local", {{"sessions", {{"S", data}}}}}}}}, {{"version", version}});
  };
  // The stored copy goes from index 5, verified, past an unverified index 2, to a verified index
  // 0. The incomplete upload after that is refused, so index 0 is what the read below finds.
  ASSERT_EQ(put(first, session(5, true)).status, 200);
  EXPECT_EQ(put(first, session(2, false)).body["count"], 1);  // unverified never replaces verified
  EXPECT_EQ(put(first, session(0, true)).status, 200);        // an earlier index does
  EXPECT_EQ(put(first, json{{"first_message_index", 0}}).status, 400);
  auto kept =
      call(alice, "GET", {"room_keys", "keys", "!r:test.local", "S"}, json::object(), {{"version", first}});
  EXPECT_EQ(kept.body["first_message_index"], 0);

  // A new version becomes the current one and the older one stops taking writes, even for a copy
  // that was fine before. The error names the current version so that a client can switch to it.
  const std::string second = call(alice, "POST", {"room_keys", "version"}, version_body).body["version"];
  auto stale = put(first, session(0, true));
  EXPECT_EQ(stale.status, 403);
  EXPECT_EQ(stale.body["errcode"], "M_WRONG_ROOM_KEYS_VERSION");
  EXPECT_EQ(stale.body["current_version"], second);
  EXPECT_EQ(call(alice, "GET", {"room_keys", "version"}).body["version"], second);
  // The new version starts out empty; keys stored under the first one are not carried over.
  EXPECT_EQ(call(alice, "GET", {"room_keys", "keys"}, json::object(), {{"version", second}}).body["rooms"],
            json::object());
  // Another user sees none of it.
  Device bob = login("bob");
  EXPECT_EQ(call(bob, "GET", {"room_keys", "version"}).status, 404);
}

TEST_F(KeysTest, DeletingDevicesNeedsThePasswordAndIsADeviceListChange) {
  Device alice = login("alice");
  Device phone = login("alice");
  Device tablet = login("alice");
  Device bob = login("bob");
  for (Device* device : {&alice, &phone, &tablet, &bob})
    upload(*device, 1);
  shared_room(alice, bob);
  // Taken after the uploads and the join, so that the change bob sees at the end can only come
  // from the deletions.
  const std::string bob_since = sync(bob)["next_batch"];

  // No password, a wrong one, a malformed list: nothing goes.
  auto challenge = call(alice, "DELETE", {"devices", phone.device_id});
  ASSERT_EQ(challenge.status, 401);
  const std::string session = challenge.body["session"];
  auto auth = [&](const std::string& password) {
    return json{{"type", "m.login.password"},
                {"identifier", {{"type", "m.id.user"}, {"user", "alice"}}},
                {"password", password},
                {"session", session}};
  };
  EXPECT_EQ(call(alice, "DELETE", {"devices", phone.device_id}, {{"auth", auth("wrong")}}).status, 401);
  // The malformed list gets 400 and not a password challenge, although the request carries no
  // auth.
  EXPECT_EQ(call(alice, "POST", {"delete_devices"}, {{"devices", "not a list"}}).status, 400);
  EXPECT_EQ(call(phone, "GET", {"account", "whoami"}).status, 200);

  ASSERT_EQ(call(alice, "DELETE", {"devices", phone.device_id}, {{"auth", auth("pw-alice")}}).status, 200);
  auto second = call(alice, "POST", {"delete_devices"}, {{"devices", {tablet.device_id, "NO_SUCH_DEVICE"}}});
  ASSERT_EQ(second.status, 401);
  const std::string second_session = second.body["session"];
  // Identifies the user with a plain "user" field where the lambda above uses "identifier"; both
  // forms are accepted. The unknown device id does not make the request fail.
  auto removed = call(alice, "POST", {"delete_devices"},
                      {{"devices", {tablet.device_id, "NO_SUCH_DEVICE"}},
                       {"auth",
                        {{"type", "m.login.password"},
                         {"user", "alice"},
                         {"password", "pw-alice"},
                         {"session", second_session}}}});
  ASSERT_EQ(removed.status, 200) << removed.body.dump();

  for (const Device* gone : {&phone, &tablet})
    EXPECT_EQ(call(*gone, "GET", {"account", "whoami"}).status, 401);
  std::set<std::string> listed;
  const json devices = call(alice, "GET", {"devices"}).body["devices"];
  for (const auto& device : devices)
    listed.insert(device["device_id"].get<std::string>());
  EXPECT_TRUE(listed.contains(alice.device_id));
  EXPECT_FALSE(listed.contains(phone.device_id) || listed.contains(tablet.device_id));
  auto keys = call(bob, "POST", {"keys", "query"}, {{"device_keys", {{alice.user_id, json::array()}}}});
  // Three devices of alice had uploaded keys, and only the one that made the requests is left.
  EXPECT_EQ(keys.body["device_keys"][alice.user_id].size(), 1u);
  auto changes = sync(bob, bob_since);
  // Two separate deletions still give a single entry for alice.
  EXPECT_EQ(changes["device_lists"]["changed"], json::array({alice.user_id}));
}

}  // namespace
}  // namespace brelk::homeserver
