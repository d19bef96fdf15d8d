/*
 * Pins the exact JSON text of the connection and preference records, and how preferences are read
 * and defaulted. Two kinds of output appear: dump() of a built JSON value lists keys in byte
 * order, while write_text and write_pretty keep the order the record declares. The comparisons are
 * on whole strings, so a renamed key breaks them, as does a changed default that they show. The
 * last cases feed LANG through a substituted lookup and check the language chosen.
 */
#include "base/records/connection.h"

#include <gtest/gtest.h>

#include "base/env/env.h"

namespace brelk::records {
namespace {

TEST(SyncStatus, IsAValueWithKeysInByteOrder) {
  EXPECT_EQ(dump(serialize_sync_status(SyncStatus{})),
            R"({"attempt":0,"detail":"","retryInMs":0,"softLogout":false,"state":"online"})");
  // The retry time is the largest unsigned 64-bit value: it must come out with all its digits,
  // which a passage through double would round.
  SyncStatus s{.state = "connecting",
               .retry_in_ms = 18446744073709551615ull,
               .attempt = 3,
               .detail = "connection refused",
               .soft_logout = true};
  EXPECT_EQ(
      dump(serialize_sync_status(s)),
      R"({"attempt":3,"detail":"connection refused","retryInMs":18446744073709551615,"softLogout":true,)"
      R"("state":"connecting"})");
}

TEST(VoiceConnState, KeepsFallbackFromAsNull) {
  VoiceConnState v{
      .reconnecting = false, .quality = "good", .fallback_from = std::nullopt, .sfu = "https://sfu"};
  EXPECT_EQ(dump(serialize_voice_conn_state(v)),
            R"({"fallbackFrom":null,"quality":"good","reconnecting":false,"sfu":"https://sfu"})");
  v.fallback_from = "https://first";
  EXPECT_EQ(serialize_voice_conn_state(v)["fallbackFrom"], "https://first");
}

TEST(AnnotateConnection, AlwaysCarriesConnAndNetOnlyInsideAVoiceObject) {
  // The same filled-in state goes to all three calls, so only the shape of the target decides
  // whether "net" is written.
  VoiceConnState net{.reconnecting = true, .quality = "lost", .fallback_from = std::nullopt, .sfu = "s"};

  nlohmann::json no_voice = nlohmann::json::object();
  annotate_connection(no_voice, std::nullopt, net);
  EXPECT_EQ(dump(no_voice),
            R"({"conn":{"attempt":0,"detail":"","retryInMs":0,"softLogout":false,"state":"online"}})");

  // A null "voice" has to stay null: indexing a null nlohmann value with a key would turn it into
  // an object.
  nlohmann::json null_voice = {{"voice", nullptr}};
  annotate_connection(null_voice, std::nullopt, net);
  EXPECT_TRUE(null_voice["voice"].is_null());

  nlohmann::json in_call = {{"voice", {{"room", "!r:x"}}}};
  annotate_connection(in_call, SyncStatus{.state = "slow"}, net);
  EXPECT_EQ(in_call["conn"]["state"], "slow");
  EXPECT_EQ(dump(in_call["voice"]),
            R"({"net":{"fallbackFrom":null,"quality":"lost","reconnecting":true,"sfu":"s"},"room":"!r:x"})");
}

TEST(NotifyPrefs, IsOneCompactLineInDeclaredOrder) {
  NotifyPrefs off{false, false, false, false, false, false, "en"};
  EXPECT_EQ(write_text(off),
            R"({"desktop":false,"preview":false,"mentionsOnly":false,"dnd":false,"receipts":false,)"
            R"("closeToTray":false,"lang":"en"})");
}

TEST(NotifyPrefs, PrettyFormIsTheStoredFile) {
  EXPECT_EQ(write_pretty(NotifyPrefs{}),
            "{\n"
            "  \"desktop\": true,\n"
            "  \"preview\": true,\n"
            "  \"mentionsOnly\": false,\n"
            "  \"dnd\": false,\n"
            "  \"receipts\": true,\n"
            "  \"closeToTray\": true,\n"
            "  \"lang\": \"en\"\n"
            "}");
}

TEST(NotifyPrefs, StoredFileMayLeaveKeysOutAndAddOthers) {
  NotifyPrefs defaults;
  // "ru" differs from the record's own default "en", so the check below proves that an absent key
  // keeps the value passed in.
  defaults.lang = "ru";
  auto r = read_text_onto<NotifyPrefs>(R"({"dnd":true,"extra":1})", defaults);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_TRUE(r->dnd);
  EXPECT_EQ(r->lang, "ru");
  EXPECT_TRUE(r->desktop);
}

struct LangCase {
  std::optional<std::string> lang;
  const char* expected;
};

class DefaultLang : public testing::TestWithParam<LangCase> {};

TEST_P(DefaultLang, FollowsTheFirstTwoLettersOfLang) {
  // Names other than LANG come back unset, so the machine's own locale settings cannot sway the
  // result.
  env::ScopedSource source([&](std::string_view name) -> std::optional<std::string> {
    if (name == "LANG")
      return GetParam().lang;
    return std::nullopt;
  });
  EXPECT_EQ(default_core_prefs().lang, GetParam().expected);
}

// The match is case-sensitive ("RU_ru" gives "en"), and one letter or an unset variable falls back
// to "en". The last case starts with "ru" yet gives "en", because the byte 0xFF is never valid in
// UTF-8.
INSTANTIATE_TEST_SUITE_P(Table, DefaultLang,
                         testing::Values(LangCase{"ru_RU.UTF-8", "ru"}, LangCase{"ru", "ru"},
                                         LangCase{"RU_ru", "en"}, LangCase{"r", "en"},
                                         LangCase{"en_US", "en"}, LangCase{std::nullopt, "en"},
                                         LangCase{"ru\xff", "en"}));

}  // namespace
}  // namespace brelk::records
