/*
 * Exercises the crypto helpers from the primitives up to a full recovery on a new device. Fixed
 * vectors pin the key derivations, while the other tests mostly make a value, read it back and
 * then change one thing that must cause a refusal. The later tests build on the same functions as
 * the earlier ones: recovery combines cross-signing, secret storage and key backup. Each test
 * creates its own keys, so none depends on another's state or on the order of running.
 */
#include <gtest/gtest.h>

#include "base/text/base64.h"
#include "platform/matrix/crypto/attachment.h"
#include "platform/matrix/crypto/backup.h"
#include "platform/matrix/crypto/recovery_key.h"
#include "platform/matrix/crypto/secret_storage.h"
#include "platform/matrix/crypto/signed_json.h"

namespace brelk::matrix::crypto {
namespace {

using nlohmann::json;

// High nibble first, so 0xf0 becomes "f0" and a leading zero is kept: 0x0b becomes "0b".
std::string hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Repeats one byte through the whole key, so different fill values give keys that are sure to
// differ.
Key32 key_of(std::uint8_t fill) {
  Key32 key{};
  key.fill(fill);
  return key;
}

TEST(Primitives, KnownAnswers) {
  // RFC 5869, test case 1.
  Bytes ikm(22, 0x0b);
  // The salt begins with a zero byte, so it is given as bytes; a C string literal would end right
  // there.
  Bytes salt = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::string info = "\xf0\xf1\xf2\xf3\xf4\xf5\xf6\xf7\xf8\xf9";
  // 42 bytes is more than one SHA-256 output of 32, so the expansion has to run a second round and
  // cut it to 10 bytes.
  auto okm = hkdf_sha256(ikm, salt, info, 42);
  ASSERT_TRUE(okm);
  EXPECT_EQ(hex(*okm),
            "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865");
  // PBKDF2-HMAC-SHA512 ("password", "salt", 1 iteration).
  auto derived = pbkdf2_sha512("password", "salt", 1, 32);
  ASSERT_TRUE(derived);
  EXPECT_EQ(hex(*derived), "867f70cf1ade02cff3752599a3a53dc4af34c7a669815ae5d513554e1c8cf252");
}

TEST(RecoveryKey, RoundTripsInGroupsOfFour) {
  Key32 key{};
  for (std::size_t i = 0; i < key.size(); ++i) {
    // The bytes run from 1 to 218 (31 * 7 + 1) without wrapping or repeating, so a swapped or lost
    // byte would show in the comparison.
    key[i] = static_cast<std::uint8_t>(i * 7 + 1);
  }
  std::string text = encode_recovery_key(key);
  EXPECT_EQ(text.substr(0, 2), "Es");  // the 0x8B 0x01 prefix always encodes to "Es"
  // Four characters and a blank make a stride of five, which puts the blanks at 4, 9, 14 and so
  // on.
  for (std::size_t i = 4; i < text.size(); i += 5) {
    EXPECT_EQ(text[i], ' ');
  }
  auto decoded = decode_recovery_key(text);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, key);
  std::string no_spaces;
  for (char c : text) {
    if (c != ' ') {
      no_spaces += c;
    }
  }
  // The blanks are for reading only: the key must decode without them and with white space around
  // it.
  EXPECT_EQ(decode_recovery_key("  " + no_spaces + "\n"), key);
}

TEST(RecoveryKey, RefusesDamagedKeys) {
  std::string text = encode_recovery_key(key_of(0x42));
  std::string flipped = text;
  // Index 10 opens the third group, so it is not a blank, and both 'a' and 'b' belong to the
  // base58 alphabet. The damage therefore gets past the character check and has to be caught by
  // parity.
  flipped[10] = flipped[10] == 'a' ? 'b' : 'a';
  struct Case {
    std::string input;
    std::string message;
  };
  // Each input is built to reach a different check, apart from the short and the empty one, which
  // share the length error. The digit 0 is not in the base58 alphabet, so putting it in front
  // triggers the character error.
  for (const auto& [input, message] :
       {Case{flipped, "invalid recovery key: parity check failed"},
        Case{text.substr(0, text.size() - 3), "invalid recovery key: wrong length"},
        Case{"0" + text, "invalid recovery key: not base58"},
        Case{"", "invalid recovery key: wrong length"}}) {
    auto decoded = decode_recovery_key(input);
    ASSERT_FALSE(decoded) << input;
    EXPECT_EQ(decoded.error().message(), message);
  }
}

TEST(SecretStorage, EncryptsUnderTheSecretNameAndRefusesWrongKeys) {
  Key32 key = key_of(7);
  auto secret = encrypt_secret(key, "m.cross_signing.master", "seed-material");
  ASSERT_TRUE(secret);
  auto iv = base64::decode(secret->iv);
  ASSERT_TRUE(iv);
  // The top bit of byte 8 is bit 63 of the 128-bit counter block. Secret storage requires it to be
  // clear, because AES-CTR implementations differ in how they carry across the middle of the
  // counter.
  EXPECT_EQ((*iv)[8] & 0x80, 0);
  EXPECT_EQ(decrypt_secret(key, "m.cross_signing.master", *secret), "seed-material");
  EXPECT_FALSE(decrypt_secret(key_of(8), "m.cross_signing.master", *secret));
  // The right key with another secret's name must fail too, so a stored secret cannot be read back
  // under a different name.
  EXPECT_FALSE(decrypt_secret(key, "m.megolm_backup.v1", *secret));
  // The JSON form has to keep all that decryption needs, hence the second decryption from the
  // parsed copy.
  auto parsed = EncryptedSecret::from_json(secret->to_json());
  ASSERT_TRUE(parsed);
  EXPECT_EQ(decrypt_secret(key, "m.cross_signing.master", *parsed), "seed-material");
}

TEST(SecretStorage, KeyCheckTellsTheRightKeyFromAWrongOne) {
  Key32 key = key_of(3);
  auto check = key_check(key);
  ASSERT_TRUE(check);
  // The check values are placed in a key description as it would be stored, so a key can be tested
  // without any secret being decrypted.
  json description = {{"algorithm", kSecretStorageAlgorithm}, {"iv", check->iv}, {"mac", check->mac}};
  EXPECT_TRUE(key_matches(key, description));
  EXPECT_FALSE(key_matches(key_of(4), description));
  // A description that lacks the mac counts as no match rather than as nothing to compare.
  EXPECT_FALSE(key_matches(key, json{{"iv", check->iv}}));
}

TEST(SecretStorage, PassphraseDerivationIsDeterministic) {
  PassphraseInfo info{"saltsalt", 1000};
  auto a = key_from_passphrase("correct horse", info);
  auto b = key_from_passphrase("correct horse", info);
  // One changed letter at the end must be enough to give another key.
  auto c = key_from_passphrase("correct horsf", info);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(*a, *b);
  EXPECT_NE(*a, *c);
  // With an empty first field in PassphraseInfo the derivation has to fail, not return a key.
  EXPECT_FALSE(key_from_passphrase("x", PassphraseInfo{"", 1000}));
}

TEST(Attachment, RoundTripsAndRefusesTamperedData) {
  std::string plain = "attachment bytes \x01\x02";
  auto encrypted = encrypt_attachment(base64::as_bytes(plain));
  ASSERT_TRUE(encrypted);
  // The last eight IV bytes are the block counter and start at zero, which leaves room to count up
  // without carrying into the first eight.
  for (std::size_t i = 8; i < 16; ++i) {
    EXPECT_EQ(encrypted->file.iv[i], 0);
  }
  EXPECT_NE(std::string(encrypted->ciphertext.begin(), encrypted->ciphertext.end()), plain);

  // Encryption does not know where the file will be stored, so the url is filled in afterwards and
  // must be set before to_json().
  encrypted->file.url = "mxc://example.org/abc";
  json wire = encrypted->file.to_json();
  EXPECT_EQ(wire["v"], "v2");
  EXPECT_EQ(wire["key"]["alg"], "A256CTR");
  auto file = EncryptedFile::from_json(wire);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->url, "mxc://example.org/abc");
  auto decrypted = decrypt_attachment(*file, encrypted->ciphertext);
  ASSERT_TRUE(decrypted);
  EXPECT_EQ(std::string(decrypted->begin(), decrypted->end()), plain);

  Bytes tampered = encrypted->ciphertext;
  // Counter mode by itself would turn this flipped bit into a flipped plaintext bit without
  // complaint; the hash in the file description is what exposes it, as the message shows.
  tampered[0] ^= 1;
  auto refused = decrypt_attachment(*file, tampered);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "encrypted file: hash mismatch");

  // The rest of the object is still valid, so the version alone causes this refusal.
  wire["v"] = "v1";
  EXPECT_FALSE(EncryptedFile::from_json(wire));
}

TEST(KeyBackup, SessionsDecryptOnlyWithTheBackupKey) {
  auto backup_key = PkDecryption::generate();
  ASSERT_TRUE(backup_key);
  json session = {{"algorithm", "m.megolm.v1.aes-sha2"}, {"session_key", "AgAAAA"}, {"sender_key", "abc"}};
  // The writing side gets the public key only; the private key first comes in for decryption.
  auto data = encrypt_backup_session(backup_key->public_key(), session);
  ASSERT_TRUE(data);
  EXPECT_EQ(decrypt_backup_session(*backup_key, *data), session);

  auto private_key = backup_key->private_key();
  ASSERT_TRUE(private_key);
  // The exported private key alone must rebuild the pair: the public key comes out equal and data
  // encrypted before the export still opens.
  auto restored = PkDecryption::from_private_key(*private_key);
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->public_key(), backup_key->public_key());
  EXPECT_EQ(decrypt_backup_session(*restored, *data), session);

  auto other = PkDecryption::generate();
  ASSERT_TRUE(other);
  // Failure may come from the decryption or from the JSON object check after it; either way no
  // session is returned.
  EXPECT_FALSE(decrypt_backup_session(*other, *data));
}

TEST(SignedJson, SignaturesCoverEverythingButSignaturesAndUnsigned) {
  auto signing = PkSigning::generate();
  ASSERT_TRUE(signing);
  json keys = {{"user_id", "@a:example.org"},
               {"keys", {{"ed25519:X", signing->public_key()}}},
               {"unsigned", {{"note", 1}}}};
  // sign_json adds the signature to keys in place, so the copies made below carry it along.
  ASSERT_TRUE(sign_json(keys, "@a:example.org", "ed25519:X",
                        [&](std::string_view message) { return signing->sign(message); }));
  EXPECT_TRUE(verify_json_signature(keys, "@a:example.org", "ed25519:X", signing->public_key()));

  json changed_unsigned = keys;
  // "unsigned" is left out of the signed text, so a change there must not break the signature,
  // whereas the changed user_id below must.
  changed_unsigned["unsigned"]["note"] = 2;
  EXPECT_TRUE(verify_json_signature(changed_unsigned, "@a:example.org", "ed25519:X", signing->public_key()));

  json tampered = keys;
  tampered["user_id"] = "@b:example.org";
  EXPECT_FALSE(verify_json_signature(tampered, "@a:example.org", "ed25519:X", signing->public_key()));
  // The key is right, but nothing is signed under the id "ed25519:Y".
  EXPECT_FALSE(verify_json_signature(keys, "@a:example.org", "ed25519:Y", signing->public_key()));
}

TEST(SignedJson, CanonicalFormSortsKeysAndKeepsUnicode) {
  json value = json::parse(R"({"b":1,"a":{"d":"\u00e9","c":[1,2]}})");
  EXPECT_EQ(canonical_json(value), "{\"a\":{\"c\":[1,2],\"d\":\"\xc3\xa9\"},\"b\":1}");
}

}  // namespace
}  // namespace brelk::matrix::crypto

#include "platform/matrix/crypto/cross_signing.h"

namespace brelk::matrix::crypto {
namespace {

TEST(CrossSigning, MasterVouchesForDevicesThroughTheSelfSigningKey) {
  auto identity = CrossSigningIdentity::generate("@alice:hs");
  ASSERT_TRUE(identity);
  auto body = identity->upload_body();
  ASSERT_TRUE(body);
  EXPECT_EQ(cross_signing_public_key((*body)["master_key"], "@alice:hs", "master"),
            identity->master_public());
  EXPECT_FALSE(cross_signing_public_key((*body)["master_key"], "@alice:hs", "self_signing"));
  EXPECT_FALSE(cross_signing_public_key((*body)["master_key"], "@bob:hs", "master"));

  // "k" is no real key; the cross-signing check covers the object as a whole and never uses the
  // device's own keys.
  json device = {{"user_id", "@alice:hs"}, {"device_id", "D"}, {"keys", {{"ed25519:D", "k"}}}};
  auto signed_device = identity->sign_own_device(device);
  ASSERT_TRUE(signed_device);
  EXPECT_TRUE(device_is_cross_signed(*signed_device, (*body)["master_key"], (*body)["self_signing_key"],
                                     "@alice:hs"));
  // The original object was not changed by signing, so it still counts as unsigned.
  EXPECT_FALSE(
      device_is_cross_signed(device, (*body)["master_key"], (*body)["self_signing_key"], "@alice:hs"));
  EXPECT_FALSE(identity->sign_own_device(json{{"user_id", "@bob:hs"}}));

  // Restored from its seeds (as from secret storage) it signs with the same keys.
  auto restored = CrossSigningIdentity::from_seeds(
      "@alice:hs", identity->master_seed(), identity->self_signing_seed(), identity->user_signing_seed());
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->master_public(), identity->master_public());
  auto again = restored->sign_own_device(device);
  ASSERT_TRUE(again);
  EXPECT_TRUE(
      device_is_cross_signed(*again, (*body)["master_key"], (*body)["self_signing_key"], "@alice:hs"));

  // A self-signing key that the master did not sign vouches for nothing.
  auto other = CrossSigningIdentity::generate("@alice:hs");
  ASSERT_TRUE(other);
  auto other_body = other->upload_body();
  ASSERT_TRUE(other_body);
  // Both identities use the same user id, so the owner and usage checks pass and only the master's
  // missing signature can give the refusal.
  EXPECT_FALSE(device_is_cross_signed(*signed_device, (*body)["master_key"],
                                      (*other_body)["self_signing_key"], "@alice:hs"));
}

}  // namespace
}  // namespace brelk::matrix::crypto

#include "platform/matrix/crypto/device_keys.h"
#include "platform/matrix/crypto/recovery.h"

namespace brelk::matrix::crypto {
namespace {

TEST(Recovery, TheRecoveryKeyOpensTheAccountSecretsAndNothingElseDoes) {
  auto identity = CrossSigningIdentity::generate("@alice:hs");
  auto backup_key = PkDecryption::generate();
  auto device_key = PkSigning::generate();
  ASSERT_TRUE(identity && backup_key && device_key);
  auto material = make_recovery_material(*identity, *backup_key, "DEVICE",
                                         [&](std::string_view m) { return device_key->sign(m); });
  ASSERT_TRUE(material);
  // The same account data gives two states: the second argument decides between enabled and
  // incomplete, while empty account data means disabled.
  EXPECT_EQ(recovery_state(material->account_data, true), RecoveryState::enabled);
  EXPECT_EQ(recovery_state(material->account_data, false), RecoveryState::incomplete);
  EXPECT_EQ(recovery_state({}, false), RecoveryState::disabled);
  EXPECT_EQ(material->backup_version["algorithm"], kBackupAlgorithm);
  EXPECT_TRUE(verify_json_signature(material->backup_version["auth_data"], "@alice:hs",
                                    "ed25519:" + identity->master_public(), identity->master_public()));

  // A room key backed up to the new version...
  json session = {{"algorithm", kMegolmAlgorithm}, {"session_key", "exported"}};
  // The public key is taken from the version body, as another client would get it, and not from
  // backup_key.
  auto backed_up =
      encrypt_backup_session(material->backup_version["auth_data"]["public_key"].get<std::string>(), session);
  ASSERT_TRUE(backed_up);

  // ...is read back on a new device that only knows the recovery key, as typed with extra blanks.
  auto secrets = open_secret_storage("  " + material->recovery_key + "\n", material->account_data);
  ASSERT_TRUE(secrets) << secrets.error().message();
  auto restored = CrossSigningIdentity::from_seeds("@alice:hs", secrets->master_seed,
                                                   secrets->self_signing_seed, secrets->user_signing_seed);
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->master_public(), identity->master_public());
  auto restored_backup = PkDecryption::from_private_key(secrets->backup_key);
  ASSERT_TRUE(restored_backup);
  // This closes the circle: the recovery key opened the secrets, and the backup key among them
  // opens the session.
  EXPECT_EQ(decrypt_backup_session(*restored_backup, *backed_up), session);

  // A key of another account is refused before anything is decrypted.
  auto other = make_recovery_material(*identity, *backup_key, "DEVICE",
                                      [&](std::string_view m) { return device_key->sign(m); });
  // Identity and backup key are the same as before, so it is the newly made recovery key that must
  // not fit the first account data.
  ASSERT_TRUE(other);
  auto refused = open_secret_storage(other->recovery_key, material->account_data);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "secret storage: the recovery key does not match");
  EXPECT_FALSE(open_secret_storage("not a key", material->account_data));
  EXPECT_FALSE(open_secret_storage(material->recovery_key, {}));
}

}  // namespace
}  // namespace brelk::matrix::crypto
