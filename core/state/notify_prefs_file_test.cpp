/*
 * Runs loading and saving of the preferences against real files under the system's temporary
 * directory. The fixture owns a root folder, and environment() installs a variable lookup that
 * gives this root as the config folder and the test's choice as LANG. A test keeps the returned
 * ScopedSource in a local variable while it calls the code, because paths and the default language
 * depend on it.
 */
#include "core/state/notify_prefs_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/env/env.h"
#include "base/fs/atomic_file.h"

namespace brelk::state {
namespace {

class NotifyPrefsFile : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    root_ = std::filesystem::temp_directory_path() / ("brelk-prefs-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  env::ScopedSource environment(std::optional<std::string> lang) {
    // Root and language are captured by copy, so the lookup does not refer to this call's
    // argument.
    return env::ScopedSource([root = root_, lang](std::string_view name) -> std::optional<std::string> {
      if (name == "XDG_CONFIG_HOME") {
        return root.string();
      }
      if (name == "LANG") {
        return lang;
      }
      return std::nullopt;
    });
  }
  void write(std::string_view text) {
    std::filesystem::create_directories(root_ / "org.zorv.brelk");
    fs::write_file_atomic(root_ / "org.zorv.brelk" / "notify.json", text).value();
  }

  std::filesystem::path root_;
};

TEST_F(NotifyPrefsFile, WritesThePrettyFormAndReadsItBack) {
  auto env = environment("C.UTF-8");
  records::NotifyPrefs prefs = records::default_core_prefs();
  save_notify_prefs(prefs);
  EXPECT_EQ(fs::read_file(*notify_prefs_path()).value(),
            "{\n  \"desktop\": true,\n  \"preview\": true,\n  \"mentionsOnly\": false,\n  \"dnd\": false,\n"
            "  \"receipts\": true,\n  \"closeToTray\": true,\n  \"lang\": \"en\"\n}");
  prefs.dnd = true;
  prefs.lang = "de";
  save_notify_prefs(prefs);
  EXPECT_EQ(load_notify_prefs(), prefs);
}

TEST_F(NotifyPrefsFile, MissingKeysTakeDefaultsAndDamagedFilesGiveAllDefaults) {
  auto env = environment("ru_RU.UTF-8");
  records::NotifyPrefs defaults = records::default_core_prefs();
  EXPECT_EQ(defaults.lang, "ru");
  EXPECT_EQ(load_notify_prefs(), defaults);  // no file

  write(R"({"dnd": true})");
  records::NotifyPrefs only_dnd = defaults;
  only_dnd.dnd = true;
  EXPECT_EQ(load_notify_prefs(), only_dnd);

  // A wrong type, trailing text, empty or blank text and a repeated key each spoil the whole file:
  // even the readable dnd before the stray x is not kept.
  for (std::string_view damaged :
       {R"({"dnd": "yes"})", R"({"dnd": true} x)", "", "  ", R"({"dnd":true,"dnd":false})"}) {
    write(damaged);
    EXPECT_EQ(load_notify_prefs(), defaults) << damaged;
  }
}

TEST_F(NotifyPrefsFile, DefaultLanguageFollowsLang) {
  struct Case {
    std::optional<std::string> lang;
    const char* expected;
  };
  // The match is case-sensitive, so RU_ru gives en, as do a single letter, an unset variable and
  // bytes that are not UTF-8.
  for (const auto& [lang, expected] :
       {Case{"ru_RU.UTF-8", "ru"}, Case{"ru", "ru"}, Case{"en_US", "en"}, Case{"RU_ru", "en"},
        Case{"r", "en"}, Case{std::nullopt, "en"}, Case{std::string("\xff\xfe"), "en"}}) {
    auto env = environment(lang);
    EXPECT_EQ(records::default_core_prefs().lang, expected) << lang.value_or("(unset)");
  }
}

}  // namespace
}  // namespace brelk::state
