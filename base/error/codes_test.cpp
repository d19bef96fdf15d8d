/*
 * Checks the table of codes and the exact text that its errors carry. The first test works on the
 * list from all_codes(): uniqueness, presence of the expected codes and the characters allowed in
 * them. The parameterised test compares finished Error values with literal strings, so a change to
 * a sentence, a separator or the "code:" prefix shows up as a failure. The expected texts are
 * written out in full and not built from the constants, because a text derived from the constants
 * would change along with them.
 */
#include "base/error/codes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace brelk::codes {
namespace {

TEST(Codes, EveryCodeOfTheTableIsThereOnce) {
  // Lists code strings, not the names of constants. "email_code_wrong" and "links_closed"
  // therefore stand here once, though two constants use each of them, and "share_limit" is here
  // although a function makes it.
  const std::vector<std::string_view> expected = {"invite_invalid",
                                                  "invite_required",
                                                  "register_email_required",
                                                  "register_unsupported",
                                                  "register_incomplete",
                                                  "register_closed",
                                                  "register_failed",
                                                  "email_required",
                                                  "email_not_confirmed",
                                                  "email_invalid",
                                                  "email_unsupported",
                                                  "email_in_use",
                                                  "email_denied",
                                                  "email_not_found",
                                                  "email_unavailable",
                                                  "email_link_in_browser",
                                                  "email_code_missing",
                                                  "email_code_wrong",
                                                  "username_taken",
                                                  "username_invalid",
                                                  "password_weak",
                                                  "password_short",
                                                  "rate_limited",
                                                  "access_denied",
                                                  "server_refused",
                                                  "cross_signing_failed",
                                                  "key_backup_failed",
                                                  "recovery_key_wrong",
                                                  "link_forbidden",
                                                  "link_gone",
                                                  "bad_link",
                                                  "links_closed",
                                                  "invite_quota",
                                                  "community_closed",
                                                  "discord_template_bad",
                                                  "discord_template_busy",
                                                  "discord_template_not_found",
                                                  "discord_template_unavailable",
                                                  "timeout_forbidden",
                                                  "emoji_name",
                                                  "emoji_too_large",
                                                  "emoji_full",
                                                  "sticker_too_large",
                                                  "stickers_full",
                                                  "sound_too_large",
                                                  "sounds_full",
                                                  "file_too_large",
                                                  "pack_name",
                                                  "packs_full",
                                                  "pack_full",
                                                  "pack_unknown",
                                                  "gifs_off",
                                                  "gifs_rate",
                                                  "recording_busy",
                                                  "mic_silent",
                                                  "voice_test_empty",
                                                  "voice_test_bad_kind",
                                                  "voice_test_settings_changed",
                                                  "voice_test_cancelled",
                                                  "denoise_not_ready",
                                                  "denoise_too_slow",
                                                  "camera_in_call",
                                                  "share_limit",
                                                  "share_not_ready",
                                                  "share_quality_failed",
                                                  "no_such_stream",
                                                  "capture_no_frames",
                                                  "update_none",
                                                  "update_tampered",
                                                  "update_unavailable",
                                                  "update_unreachable",
                                                  "update_failed",
                                                  "update_write_failed",
                                                  "busy"};
  // Binds to the list that all_codes() returns by reference, without copying it.
  const auto& codes = all_codes();
  // The set folds equal strings into one, whichever constants they came from.
  std::set<std::string_view> unique(codes.begin(), codes.end());
  // The sizes differ as soon as one code is listed twice: a second "links_closed" would make the
  // set one shorter than the list. This is why constants that share a code must add it to the list
  // only once.
  EXPECT_EQ(unique.size(), codes.size());
  for (std::string_view code : expected) {
    // EXPECT lets the loop go on after a miss, so one run names each missing code through the
    // streamed value.
    EXPECT_TRUE(unique.contains(code)) << code;
  }
  // Runs over the table itself, so a newly added code is checked for spelling even before it is
  // added to the expected list.
  for (std::string_view code : codes) {
    // Lower-case letters, digits and underscore leave no room for a colon or a space, so the ": "
    // after a code marks its end. The ranges are compared directly because the <cctype> functions
    // depend on the locale and are undefined for negative char values.
    EXPECT_TRUE(std::ranges::all_of(code, [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    })) << code;
  }
}

// One finished error with the texts it must carry. Error has no default constructor, so a case
// cannot leave that member out.
struct FormCase {
  // Becomes the last part of the test's name, so it has to be unique among the cases and made of
  // letters, digits and underscores, as googletest requires.
  const char* name;
  Error error;
  // The bare code, without the "code:" prefix that the message has.
  const char* code;
  // The whole message with prefix, code, sentence and any detail, compared character by character.
  // The dashes in the sentences are part of that comparison.
  const char* message;
};

// Adds no state of its own; a case reaches the test body through GetParam().
class Forms : public testing::TestWithParam<FormCase> {};

TEST_P(Forms, CarryTheCodeAndTheExactSentence) {
  // code() is an optional. An error without a code compares unequal to the string, so the check
  // fails without the optional being dereferenced.
  EXPECT_EQ(GetParam().error.code(), GetParam().code);
  EXPECT_EQ(GetParam().error.message(), GetParam().message);
  // A detail is written into the message and not chained beneath it. With a cause as well,
  // chain_text() would go on past the sentence.
  EXPECT_EQ(GetParam().error.cause(), nullptr);
}

// The cases cover the different ways a message is put together: a fixed sentence, a sentence with
// its detail given or left out, a number placed in the text, and a second sentence under a shared
// code. For example, server_refused(502) leaves out both the comma and the errcode, while
// server_refused(400, "M_UNKNOWN") gives "(400, M_UNKNOWN)". The two shared-code cases matter
// because the code check alone would pass with the wrong constant; only the message tells them
// apart. The lambda at the end names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, Forms,
    testing::Values(
        FormCase{"fixed", file_too_large.make(), "file_too_large", "code:file_too_large: Файл больше 12 МБ"},
        FormCase{"fixed_with_dash", emoji_full.make(), "emoji_full",
                 "code:emoji_full: На сервере уже 50 эмодзи — удалите какой-нибудь"},
        FormCase{"detail", register_failed.make("M_UNKNOWN: boom"), "register_failed",
                 "code:register_failed: регистрация: M_UNKNOWN: boom"},
        FormCase{"detail_recovery", recovery_key_wrong.make("bad MAC"), "recovery_key_wrong",
                 "code:recovery_key_wrong: ключ восстановления не подошёл: bad MAC"},
        FormCase{"detail_left_out", cross_signing_failed.make(), "cross_signing_failed",
                 "code:cross_signing_failed: кросс-подпись"},
        FormCase{"detail_quality", share_quality_failed.make("InvalidModification"), "share_quality_failed",
                 "code:share_quality_failed: качество кодировщика: InvalidModification"},
        FormCase{"server_status_only", server_refused(502), "server_refused",
                 "code:server_refused: ошибка сервера (502)"},
        FormCase{"server_status_and_errcode", server_refused(400, "M_UNKNOWN"), "server_refused",
                 "code:server_refused: ошибка сервера (400, M_UNKNOWN)"},
        FormCase{"share_limit", share_limit(4), "share_limit",
                 "code:share_limit: одновременно можно показывать не больше 4 экранов"},
        FormCase{"second_sentence_same_code", email_code_wrong_link.make(), "email_code_wrong",
                 "code:email_code_wrong: код не подошёл или устарел — запросите письмо ещё раз"},
        FormCase{
            "links_closed_join_rule", links_closed_join_rule.make(), "links_closed",
            "code:links_closed: Ссылки на этот сервер пока может создавать только владелец или модератор"}),
    [](const auto& test_case) { return test_case.param.name; });

}  // namespace
}  // namespace brelk::codes
