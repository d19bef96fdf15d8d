/*
 * Checks the exact text of the saved record, how it is read back, and which folder an account key
 * leads to. An in-memory keyring and a fixed environment replace the real ones, so the expected
 * strings and paths can be written out in full. Most records pass through save_session, and
 * damaged ones are put straight into the keyring's map.
 */
#include "core/account/session/saved_session.h"

#include <gtest/gtest.h>

#include <map>

#include "base/env/env.h"

namespace brelk::account {
namespace {

using nlohmann::json;

// A keyring that can be told to refuse.
class FakeKeyring final : public os::CredentialStore {
 public:
  // Only writes can be refused; read and remove work whatever the flag says, so a test can still
  // look at the old entry after a refusal.
  Result<void> write(std::string_view service, std::string_view account, std::string_view secret) override {
    if (refuse) {
      return fail("keyring locked");
    }
    // Entries are keyed "service/account", which is why the tests look up
    // "org.zorv.brelk/session".
    entries[std::string(service) + "/" + std::string(account)] = secret;
    return {};
  }
  Result<std::optional<std::string>> read(std::string_view service, std::string_view account) override {
    auto it = entries.find(std::string(service) + "/" + std::string(account));
    // A missing entry is a successful read of none, not an error, and callers have to test both
    // layers.
    return it == entries.end() ? std::nullopt : std::optional(it->second);
  }
  Result<void> remove(std::string_view service, std::string_view account) override {
    entries.erase(std::string(service) + "/" + std::string(account));
    return {};
  }
  std::map<std::string, std::string> entries;
  bool refuse = false;
};

// Has no refresh token, so session_text leaves that key out unless a test sets one on a copy.
const matrix::Session kSession{"@alice:example.org", "DEVICE", "secret-token", std::nullopt};

class SavedSession : public testing::Test {
 protected:
  // Answers for one variable and reports the rest as unset, which puts the account folders under
  // /config/org.zorv.brelk/accounts on any machine.
  env::ScopedSource env_{[](std::string_view name) -> std::optional<std::string> {
    if (name == "XDG_CONFIG_HOME") {
      return "/config";
    }
    return std::nullopt;
  }};
  FakeKeyring keyring_;
};

TEST_F(SavedSession, RecordHasSortedKeysAndTheSessionAsAString) {
  save_session(keyring_, kSession, "https://matrix.example.org", "alice", "pass43");
  const std::string& text = keyring_.entries.at("org.zorv.brelk/session");
  // The outer keys are sorted, while those inside the session string keep the order session_text
  // wrote them in. The inner quotes are escaped because the session is a string, not a nested
  // object.
  EXPECT_EQ(
      text,
      R"({"dir":"alice","homeserver":"https://matrix.example.org","session":"{\"user_id\":\"@alice:example.org\",)"
      R"(\"device_id\":\"DEVICE\",\"access_token\":\"secret-token\"}","store_pass":"pass43","v":1})");
  auto restored = parse_session_text(json::parse(text)["session"].get<std::string>());
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->access_token, "secret-token");
  EXPECT_FALSE(restored->refresh_token);
}

TEST_F(SavedSession, EmptyOrAbsentPassphraseLeavesTheKeyOut) {
  // An empty passphrase and an absent one must give the same record, and reading it must give none
  // for both.
  for (std::optional<std::string_view> pass :
       {std::optional<std::string_view>(""), std::optional<std::string_view>()}) {
    json record = encode_saved_session("https://hs", "a", "{}", pass);
    EXPECT_FALSE(record.contains("store_pass"));
    EXPECT_EQ(json_get_store_pass(record), std::nullopt);
  }
  EXPECT_EQ(json_get_store_pass(json{{"store_pass", "x"}}), "x");
  EXPECT_EQ(json_get_store_pass(json{{"store_pass", 5}}), std::nullopt);
  // A record that is not an object is tolerated, so restore_session can pass on whatever it
  // parsed.
  EXPECT_EQ(json_get_store_pass(json::array()), std::nullopt);
}

TEST_F(SavedSession, RefreshTokenIsWrittenOnlyWhenIssued) {
  matrix::Session with_refresh = kSession;
  with_refresh.refresh_token = "r";
  EXPECT_EQ(
      session_text(with_refresh),
      R"({"user_id":"@alice:example.org","device_id":"DEVICE","access_token":"secret-token","refresh_token":"r"})");
}

TEST_F(SavedSession, AccountFolderNames) {
  struct Case {
    // A folder of nullopt means that account_dir must refuse the key.
    std::string_view key;
    std::optional<std::string> folder;
  };
  // Case and the trailing space in "Alice " survive, since just the four separator characters are
  // replaced. The refused keys are those that name no folder of their own.
  for (const auto& [key, folder] :
       {Case{"@alice:example.org", "/config/org.zorv.brelk/accounts/_alice_example.org"},
        Case{"Alice ", "/config/org.zorv.brelk/accounts/Alice "},
        Case{"a/b\\c", "/config/org.zorv.brelk/accounts/a_b_c"}, Case{"..", std::nullopt},
        Case{".", std::nullopt}, Case{"", std::nullopt}}) {
    auto dir = account_dir(key);
    if (folder) {
      ASSERT_TRUE(dir) << key;
      EXPECT_EQ(dir->string(), *folder);
    } else {
      EXPECT_FALSE(dir) << key;
    }
  }
  // The replacement is not reversible: both keys become "a_b" and share a folder.
  EXPECT_EQ(account_dir("a:b").value(), account_dir("a@b").value());
}

TEST_F(SavedSession, SavedFolderIsReadBackAndUnusableRecordsGiveNone) {
  EXPECT_EQ(saved_session_dir(keyring_), std::nullopt);
  save_session(keyring_, kSession, "https://hs", "@alice:hs", "p");
  EXPECT_EQ(saved_session_dir(keyring_), std::filesystem::path("/config/org.zorv.brelk/accounts/_alice_hs"));
  // Each text stops at a different point: not parseable, not an object, dir not a string, dir
  // missing, and a string dir that account_dir refuses.
  for (std::string bad : {"not json", "[]", R"({"dir":5})", R"({"homeserver":"x"})", R"({"dir":".."})"}) {
    keyring_.entries["org.zorv.brelk/session"] = bad;
    EXPECT_EQ(saved_session_dir(keyring_), std::nullopt) << bad;
    EXPECT_EQ(keyring_.entries["org.zorv.brelk/session"], bad);  // never deleted here
  }
  // The entry still exists here, though its text is unusable: removal does not depend on what the
  // record says.
  forget_saved_session(keyring_);
  EXPECT_TRUE(keyring_.entries.empty());
}

TEST_F(SavedSession, ARefusedWriteKeepsWhatTheKeyringHeld) {
  save_session(keyring_, kSession, "https://hs", "first", "p");
  std::string before = keyring_.entries.at("org.zorv.brelk/session");
  // save_session returns nothing, so a refusal shows only in the entry still naming "first" and
  // not "second".
  keyring_.refuse = true;
  save_session(keyring_, kSession, "https://hs", "second", "p");
  EXPECT_EQ(keyring_.entries.at("org.zorv.brelk/session"), before);
  // A missing session returns before the keyring is asked, so this would leave the entry alone
  // even if writes were allowed.
  save_session(keyring_, std::nullopt, "https://hs", "third", "p");
  EXPECT_EQ(keyring_.entries.at("org.zorv.brelk/session"), before);
}

}  // namespace
}  // namespace brelk::account
