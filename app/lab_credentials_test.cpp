#include "app/lab_credentials.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "base/log/test_temp_dir.h"

namespace brelk::app {
namespace {

class LabCredentials : public ::testing::Test {
 protected:
  EnvLookup env() {
    return [this](const char* name) -> std::optional<std::string> {
      auto found = vars_.find(name);
      return found == vars_.end() ? std::nullopt : std::optional(found->second);
    };
  }
  Result<Lab> load(const std::string& text) {
    const auto path = folder_.path() / "lab.json";
    std::ofstream(path) << text;
    vars_["BRELK_LAB_CREDENTIALS"] = path.string();
    return load_lab_credentials(env());
  }

  log::testing_support::TempDir folder_;
  std::map<std::string, std::string> vars_;
};

TEST_F(LabCredentials, WhereTheFileIs) {
  vars_["HOME"] = "/home/tester";
  EXPECT_EQ(lab_credentials_path(env()), "/home/tester/brelk-lab/credentials.json");
  vars_["BRELK_LAB_CREDENTIALS"] = "/srv/lab.json";
  EXPECT_EQ(lab_credentials_path(env()), "/srv/lab.json") << "the variable wins over HOME";
  vars_["BRELK_LAB_CREDENTIALS"] = "";
  EXPECT_EQ(lab_credentials_path(env()), "") << "taken as given, even empty";
  vars_.clear();
  EXPECT_EQ(lab_credentials_path(env()), "brelk-lab/credentials.json");
  vars_["HOME"] = "/home/\xff";
  EXPECT_EQ(lab_credentials_path(env()), "brelk-lab/credentials.json") << "a HOME that is not UTF-8";
}

TEST_F(LabCredentials, ReadsTheAccountsWithTheOptionalPartsLeftOut) {
  auto lab = load(R"({"homeserver": "http://hs", "comment": "ignored",
                      "accounts": {"a": {"password": "pa"}, "b": ["pb", "@b:hs"], "a": {"password": "later"}}})");
  ASSERT_TRUE(lab) << lab.error().chain_text();
  EXPECT_EQ(lab->homeserver, "http://hs");
  EXPECT_FALSE(lab->livekit);
  EXPECT_FALSE(lab->registration_secret);
  EXPECT_EQ(lab->accounts.at("a").password, "later") << "a name given twice keeps the later entry";
  EXPECT_FALSE(lab->accounts.at("a").user_id);
  EXPECT_EQ(lab->accounts.at("b").user_id, "@b:hs");
}

TEST_F(LabCredentials, FaultsAreNamedUnderTheFileName) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"homeserver": "h", "accounts": {"a": {}}})", "missing field `password`"},
      {R"({"homeserver": "h", "accounts": [{"password": "p"}]})", "expected a map"},
      {R"({"homeserver": "h", "homeserver": "h", "accounts": {}})", "duplicate field `homeserver`"},
      {R"({"homeserver": "h", "accounts": {}} x)", "trailing"},
      {R"({"homeserver": 5, "accounts": {}})", "invalid type"},
  };
  for (const auto& [text, words] : cases) {
    auto lab = load(text);
    ASSERT_FALSE(lab) << text;
    const auto message = lab.error().chain_text();
    EXPECT_TRUE(message.starts_with("credentials.json")) << message;
    EXPECT_NE(message.find(words), std::string::npos) << message;
  }
}

TEST_F(LabCredentials, AMissingFileIsTheSystemsOwnError) {
  vars_["BRELK_LAB_CREDENTIALS"] = (folder_.path() / "absent.json").string();
  auto lab = load_lab_credentials(env());
  ASSERT_FALSE(lab);
  EXPECT_EQ(lab.error().chain_text(), "No such file or directory");
}

}  // namespace
}  // namespace brelk::app
