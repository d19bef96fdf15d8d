/*
 * Checks the exact text that reaches the page: the code prefix, the order of the causes and the
 * wait at the end. The wait cases pass a fixed time instead of the real clock, so their
 * milliseconds can be compared digit by digit.
 */
#include "base/error/coded.h"

#include <gtest/gtest.h>

namespace brelk {
namespace {

using namespace std::chrono_literals;

TEST(CodedError, JoinsCodeAndSentence) {
  EXPECT_EQ(coded_error("file_too_large", "Файл больше 12 МБ"), "code:file_too_large: Файл больше 12 МБ");
  Error error = Error::coded("password_short", "пароль — минимум 8 символов");
  EXPECT_EQ(error.message(), "code:password_short: пароль — минимум 8 символов");
  EXPECT_EQ(error.code(), "password_short");
}

TEST(CodedError, KeepsItsCodeAboveALibraryCause) {
  // The cause adds its text at the end but does not replace the code of the error above it.
  Error error = Error::coded("key_backup_failed", "резервная копия ключей").caused_by(Error("M_FORBIDDEN"));
  EXPECT_EQ(error.code(), "key_backup_failed");
  EXPECT_EQ(ui_error_text(error), "code:key_backup_failed: резервная копия ключей: M_FORBIDDEN");
}

TEST(UiErrorText, JoinsTheCauseChainOutermostFirst) {
  // Each context() wraps what is there, so the last one added, "login", comes first.
  Error error = Error("connection refused").context("error sending request").context("login");
  EXPECT_EQ(ui_error_text(error), "login: error sending request: connection refused");
}

struct RetryCase {
  const char* name;
  RetryAfter wait;
  const char* suffix;
};

class UiErrorTextRetry : public testing::TestWithParam<RetryCase> {};

// Serves both as the base of the "until" cases and as the time passed in, so their difference is
// exact.
const auto kNow = std::chrono::system_clock::time_point(1'800'000'000s);

TEST_P(UiErrorTextRetry, AppendsTheWaitOfTheFirstRateLimitInTheChain) {
  Error inner = Error("[429 / M_LIMIT_EXCEEDED] Too Many Requests").with_retry_after(GetParam().wait);
  // Puts the wait one link below the outermost error, so it is found only by following the causes.
  Error error = std::move(inner).context("send");
  EXPECT_EQ(
      ui_error_text(error, kNow),
      std::string("send: [429 / M_LIMIT_EXCEEDED] Too Many Requests retry_after_ms=") + GetParam().suffix);
}

// "neither" is a rate limit that gives no wait: it still gets a suffix, with the default of 30000.
INSTANTIATE_TEST_SUITE_P(Forms, UiErrorTextRetry,
                         testing::Values(RetryCase{"delay", RetryAfter(2s + 345'678'999ns), "2345"},
                                         RetryCase{"sub_millisecond_delay_rounds_down", RetryAfter(999'999ns),
                                                   "0"},
                                         RetryCase{"until_later", RetryAfter(kNow + 1500ms), "1500"},
                                         RetryCase{"until_passed", RetryAfter(kNow - 1s), "1000"},
                                         RetryCase{"until_now", RetryAfter(kNow), "1000"},
                                         RetryCase{"neither", RetryAfter(std::monostate{}), "30000"}),
                         [](const auto& test_case) { return test_case.param.name; });

TEST(UiErrorText, OnlyTheOutermostRateLimitCounts) {
  Error inner = Error("inner").with_retry_after(5s);
  // Both links hold a wait; taking the inner one would give 5000, adding them 5007.
  Error outer = std::move(inner).context("outer").with_retry_after(std::chrono::nanoseconds(7ms));
  EXPECT_EQ(ui_error_text(outer, kNow), "outer: inner retry_after_ms=7");
}

}  // namespace
}  // namespace brelk
