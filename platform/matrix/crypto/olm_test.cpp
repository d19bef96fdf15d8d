/*
 * Exercises the Olm and Megolm wrappers with real keys made on the spot, without a server. The Olm
 * tests pass messages between two in-memory devices and check that pickles, signed device keys and
 * decrypted payloads are refused once a key or name does not fit. The Megolm fixture pairs an
 * outbound session with the inbound key derived from it, then alters single fields of encrypted
 * events. Negative cases start from input that is accepted unaltered, so a refusal can be traced
 * to the one thing changed.
 */
#include <gtest/gtest.h>

#include "platform/matrix/crypto/device_keys.h"
#include "platform/matrix/crypto/olm_session.h"
#include "platform/matrix/crypto/room_decryption.h"
#include "platform/matrix/crypto/signed_json.h"

namespace brelk::matrix::crypto {
namespace {

using nlohmann::json;

// The three listed values fill the front of the array; the other 29 bytes are zero.
const std::array<std::uint8_t, 32> kPickleKey{1, 2, 3};

// Names and account travel together, so the signed document and the keys it lists come from the
// same account.
struct Device {
  std::string user;
  std::string id;
  OlmAccountKeys account;

  json signed_device_keys() const {
    json keys = {{"user_id", user},
                 {"device_id", id},
                 {"algorithms", {kOlmAlgorithm, kMegolmAlgorithm}},
                 {"keys",
                  {{"curve25519:" + id, account.identity_keys().curve25519},
                   {"ed25519:" + id, account.identity_keys().ed25519}}}};
    // EXPECT_TRUE rather than ASSERT_TRUE, because the latter expands to a bare return, which does
    // not compile in a function that returns a value.
    EXPECT_TRUE(sign_json(keys, user, "ed25519:" + id, [&](std::string_view m) { return account.sign(m); }));
    return keys;
  }
};

Device make_device(std::string user, std::string id) {
  auto account = OlmAccountKeys::create();
  EXPECT_TRUE(account);
  return Device{std::move(user), std::move(id), std::move(*account)};
}

TEST(Olm, SessionsCarryMessagesBothWaysAndSurvivePickling) {
  Device alice = make_device("@alice:hs", "ALICE");
  Device bob = make_device("@bob:hs", "BOB");
  ASSERT_TRUE(bob.account.generate_one_time_keys(1));
  json otks = bob.account.unpublished_one_time_keys();
  // The keys are listed under generated ids, so the first value is taken without knowing its id.
  std::string bob_otk = otks["curve25519"].begin()->get<std::string>();
  // Marking takes the key off the unpublished list, yet the account must still hold its private
  // half for the inbound session below.
  bob.account.mark_keys_as_published();

  auto outbound = OlmSessionChannel::outbound(alice.account, bob.account.identity_keys().curve25519, bob_otk);
  ASSERT_TRUE(outbound);
  auto first = outbound->encrypt("hello bob");
  ASSERT_TRUE(first);
  // Alice has received nothing from Bob yet, so her message is still a pre-key message, the kind
  // from which inbound can build a session.
  EXPECT_EQ(first->type, 0u);

  auto inbound =
      OlmSessionChannel::inbound(bob.account, alice.account.identity_keys().curve25519, first->body);
  ASSERT_TRUE(inbound);
  // Both ends derive the id from the same key exchange, so equal ids show that they share one
  // session.
  EXPECT_EQ(inbound->id(), outbound->id());
  EXPECT_TRUE(inbound->matches_inbound(alice.account.identity_keys().curve25519, first->body));
  EXPECT_EQ(inbound->decrypt(*first), "hello bob");
  // The one-time key is gone: a second session from it must fail.
  EXPECT_FALSE(
      OlmSessionChannel::inbound(bob.account, alice.account.identity_keys().curve25519, first->body));

  // Pickled after a decryption, so the restored copy must carry the advanced ratchet for Alice to
  // read its reply.
  auto pickle = inbound->pickle(kPickleKey);
  ASSERT_TRUE(pickle);
  auto restored = OlmSessionChannel::unpickle(kPickleKey, *pickle);
  ASSERT_TRUE(restored);
  auto reply = restored->encrypt("hello alice");
  ASSERT_TRUE(reply);
  EXPECT_EQ(outbound->decrypt(*reply), "hello alice");

  std::array<std::uint8_t, 32> wrong_key{9};
  // unpickle works on its own copy, so the earlier successful call has left the pickle intact and
  // only the key differs here.
  EXPECT_FALSE(OlmSessionChannel::unpickle(wrong_key, *pickle));
}

TEST(Olm, AccountPickleKeepsTheIdentity) {
  Device alice = make_device("@alice:hs", "ALICE");
  auto pickle = alice.account.pickle(kPickleKey);
  ASSERT_TRUE(pickle);
  auto restored = OlmAccountKeys::unpickle(kPickleKey, *pickle);
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->identity_keys().ed25519, alice.account.identity_keys().ed25519);
}

TEST(DeviceKeys, OnlySelfSignedKeysUnderTheirOwnNamesAreAccepted) {
  Device bob = make_device("@bob:hs", "BOB");
  json keys = bob.signed_device_keys();
  auto accepted = verify_device_keys(keys, "@bob:hs", "BOB");
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->curve25519, bob.account.identity_keys().curve25519);

  // The signature is still valid in these two calls; what fails is that the document names another
  // user or device than the one asked for.
  EXPECT_FALSE(verify_device_keys(keys, "@mallory:hs", "BOB"));
  EXPECT_FALSE(verify_device_keys(keys, "@bob:hs", "OTHER"));
  json swapped = keys;
  // The new value is a genuine Curve25519 key, but Bob's signature covers the old one, so the
  // substitution shows.
  swapped["keys"]["curve25519:BOB"] = make_device("@m:hs", "M").account.identity_keys().curve25519;
  EXPECT_FALSE(verify_device_keys(swapped, "@bob:hs", "BOB"));

  ASSERT_TRUE(bob.account.generate_one_time_keys(1));
  std::string otk = bob.account.unpublished_one_time_keys()["curve25519"].begin()->get<std::string>();
  json signed_otk = {{"key", otk}};
  ASSERT_TRUE(sign_json(signed_otk, "@bob:hs", "ed25519:BOB",
                        [&](std::string_view m) { return bob.account.sign(m); }));
  EXPECT_EQ(verify_one_time_key(signed_otk, *accepted), otk);
  // The signature stays and only the signed value changes, so verification has to fail.
  signed_otk["key"] = "AAAA";
  EXPECT_FALSE(verify_one_time_key(signed_otk, *accepted));
}

TEST(OlmPayload, IsBoundToSenderRecipientAndDevice) {
  Device alice = make_device("@alice:hs", "ALICE");
  auto alice_keys = verify_device_keys(alice.signed_device_keys(), "@alice:hs", "ALICE");
  ASSERT_TRUE(alice_keys);
  const std::string own_ed = "OWN_ED25519";
  // Takes the four bound values as arguments, so a case can spoil one and leave the other three
  // correct.
  auto payload = [&](std::string sender, std::string recipient, std::string recipient_ed,
                     std::string claimed) {
    return json{{"type", "m.room_key"},
                {"content", json::object()},
                {"sender", sender},
                {"recipient", recipient},
                {"recipient_keys", {{"ed25519", recipient_ed}}},
                {"keys", {{"ed25519", claimed}}}}
        .dump();
  };
  // Holds a pointer to the verified keys, so alice_keys has to outlive the envelope.
  OlmEnvelope envelope{"@alice:hs", &*alice_keys, "@bob:hs", own_ed};
  const std::string& alice_ed = alice_keys->ed25519;

  EXPECT_TRUE(check_olm_payload(payload("@alice:hs", "@bob:hs", own_ed, alice_ed), envelope));
  struct Case {
    std::string text;
    std::string message;
  };
  // The first four cases each change one argument of the payload accepted above. Comparing the
  // exact message proves that the intended check refused it and not another one.
  for (const auto& [text, message] :
       {Case{payload("@eve:hs", "@bob:hs", own_ed, alice_ed),
             "olm payload: sender does not match the envelope"},
        Case{payload("@alice:hs", "@carol:hs", own_ed, alice_ed), "olm payload: not addressed to us"},
        Case{payload("@alice:hs", "@bob:hs", "OTHER", alice_ed), "olm payload: addressed to another device"},
        Case{payload("@alice:hs", "@bob:hs", own_ed, "FORGED"),
             "olm payload: sender keys do not belong to the sending device"},
        Case{"not json", "olm payload: malformed"}}) {
    auto checked = check_olm_payload(text, envelope);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().message(), message);
  }
  // The payload is the accepted one again; only the absent device record differs.
  OlmEnvelope unknown_device{"@alice:hs", nullptr, "@bob:hs", own_ed};
  EXPECT_FALSE(check_olm_payload(payload("@alice:hs", "@bob:hs", own_ed, alice_ed), unknown_device));
}

// Both members are optional because their sessions come from factories that can fail, so they can
// be filled only in SetUp.
class MegolmRoom : public testing::Test {
 protected:
  void SetUp() override {
    auto created = MegolmOutbound::create();
    ASSERT_TRUE(created);
    outbound_.emplace(std::move(*created));
    // The session key is exported before anything is encrypted, so the inbound side can read from
    // message index 0.
    auto inbound = MegolmInbound::from_session_key(outbound_->session_key());
    ASSERT_TRUE(inbound);
    key_.emplace(InboundRoomKey{std::move(*inbound), "!room:hs", "SENDER_CURVE", "SENDER_ED", false, {}});
  }

  // Each call uses up one message index of outbound_, so the order of calls in a test decides
  // which index an event gets.
  EncryptedRoomEvent encrypt(std::string event_id, std::string room_in_payload = "!room:hs") {
    json payload = {
        {"type", "m.room.message"}, {"content", {{"body", event_id}}}, {"room_id", room_in_payload}};
    auto ciphertext = outbound_->encrypt(payload.dump());
    EXPECT_TRUE(ciphertext);
    return EncryptedRoomEvent{"!room:hs", std::move(event_id),
                              json{{"algorithm", kMegolmAlgorithm},
                                   {"sender_key", "SENDER_CURVE"},
                                   {"session_id", outbound_->id()},
                                   {"ciphertext", *ciphertext}}};
  }

  std::optional<MegolmOutbound> outbound_;
  std::optional<InboundRoomKey> key_;
};

TEST_F(MegolmRoom, DecryptsAndAllowsTheSameEventTwice) {
  auto event = encrypt("$one");
  auto first = decrypt_room_event(*key_, event);
  ASSERT_TRUE(first);
  EXPECT_EQ((*first)["content"]["body"], "$one");
  // Decrypting again is allowed because the index is still tied to the same event id, as when a
  // timeline is loaded twice.
  EXPECT_TRUE(decrypt_room_event(*key_, event));
}

TEST_F(MegolmRoom, RefusesReplaysMismatchesAndUnknownIndexes) {
  auto original = encrypt("$one");
  ASSERT_TRUE(decrypt_room_event(*key_, original));
  EncryptedRoomEvent replay = original;
  // Same ciphertext, so the same index 0, but under a second event id: this is what marks a
  // replay.
  replay.event_id = "$two";

  EncryptedRoomEvent other_room = encrypt("$three");
  // Altered after encryption, so the payload still names the right room and only the outer event
  // is wrong.
  other_room.room_id = "!elsewhere:hs";
  // The reverse case: the outer room is right and the mismatch appears only inside the decrypted
  // payload.
  auto wrong_payload_room = encrypt("$four", "!elsewhere:hs");
  EncryptedRoomEvent other_sender = encrypt("$five");
  other_sender.content["sender_key"] = "SOMEONE_ELSE";
  EncryptedRoomEvent other_session = encrypt("$six");
  other_session.content["session_id"] = "unknown";

  struct Case {
    const EncryptedRoomEvent* event;
    DecryptionFailure reason;
  };
  for (auto [event, reason] :
       {Case{&replay, DecryptionFailure::replayed}, Case{&other_room, DecryptionFailure::room_mismatch},
        Case{&wrong_payload_room, DecryptionFailure::room_mismatch},
        Case{&other_sender, DecryptionFailure::sender_mismatch},
        Case{&other_session, DecryptionFailure::missing_key}}) {
    auto result = decrypt_room_event(*key_, *event);
    ASSERT_FALSE(result) << event->event_id;
    // Compared by name so that a failure prints readable reasons.
    EXPECT_EQ(failure_name(result.error().reason), failure_name(reason)) << event->event_id;
  }

  // A key exported after some messages cannot read the earlier ones.
  auto exported = key_->session.export_at(5);
  // Five events were encrypted above, at indexes 0 to 4, so an export at 5 covers none of them.
  ASSERT_TRUE(exported);
  auto late = MegolmInbound::import(*exported);
  ASSERT_TRUE(late);
  // Starts with a fresh record of seen messages, so the refusal below comes from the index and not
  // from the replay check.
  InboundRoomKey late_key{std::move(*late), "!room:hs", "SENDER_CURVE", "SENDER_ED", true, {}};
  EXPECT_EQ(late_key.session.first_known_index(), 5u);
  // original sits at index 0, below the first known index 5, and the ratchet cannot be run
  // backwards.
  auto early = decrypt_room_event(late_key, original);
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error().reason, DecryptionFailure::unknown_message_index);
}

}  // namespace
}  // namespace brelk::matrix::crypto
