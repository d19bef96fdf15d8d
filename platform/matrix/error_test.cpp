/*
 * Checks how failed homeserver answers are parsed, and that the error made from the result keeps
 * the text and the wait. One test body runs over a table of responses: it parses the response,
 * compares the parsed fields, then calls `to_error` and compares the message, wait and kind. What
 * varies stands in the table, so a new situation is a new row there.
 */
#include "platform/matrix/error.h"

#include <gtest/gtest.h>

namespace brelk::matrix {
namespace {

// `text` is expected twice: from `text()` and as the message of the error. A wait goes into `wait`
// as a duration or into `at` as a moment; with both empty the error must carry none. `name`
// becomes part of the test's name, so it has to be unique.
struct ParseCase {
  std::string name;
  http::Response response;
  std::string text;
  std::optional<std::chrono::milliseconds> wait;
  bool soft_logout;
  std::optional<std::chrono::system_clock::time_point> at{};  // Retry-After as a point in time
};

class ParseMatrixErrorTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseMatrixErrorTest, ReadsStatusCodeTextAndWait) {
  const auto& param = GetParam();
  auto parsed = parse_matrix_error(param.response);
  EXPECT_EQ(parsed.text(), param.text);
  EXPECT_EQ(parsed.retry_after, param.wait);
  EXPECT_EQ(parsed.retry_at, param.at);
  EXPECT_EQ(parsed.soft_logout, param.soft_logout);
  Error error = parsed.to_error();
  EXPECT_EQ(error.message(), param.text);
  // Presence counts here, not length: the row for -5 expects a wait of 0 ms, which still has a
  // value, so the error must carry one too.
  EXPECT_EQ(error.retry_after().has_value(), param.wait.has_value() || param.at.has_value());
  if (param.at) {
    EXPECT_EQ(error.retry_after(), RetryAfter(*param.at));
  }
  ASSERT_NE(error.kind(), nullptr);
  // The expected errcode comes from the parse itself; the text comparison above is what ties it to
  // the body.
  EXPECT_EQ(*error.kind(), ErrorKind(ServerAnswer{param.response.status, parsed.errcode}));
}

http::Response response(int status, std::string body, http::Headers headers = {}) {
  http::Response r;
  r.status = status;
  r.body = std::move(body);
  r.headers = std::move(headers);
  return r;
}

// The body gives its wait in milliseconds, the header in seconds, so "3" means 3000 ms. Oversized
// numbers must end at 24 hours and not wrap: 18446744073709551615 is past a signed 64-bit integer,
// and 9223372036854775807 seconds fit one only until they are turned into milliseconds. Where the
// body has no error text, the status's standard phrase is expected.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseMatrixErrorTest,
    ::testing::Values(
        ParseCase{"RateLimitInBody",
                  response(429, R"({"errcode":"M_LIMIT_EXCEEDED","error":"Too many","retry_after_ms":1200})"),
                  "[429 / M_LIMIT_EXCEEDED] Too many", std::chrono::milliseconds(1200), false},
        ParseCase{
            "RateLimitInHeader",
            response(429, R"({"errcode":"M_LIMIT_EXCEEDED","error":"Slow down"})", {{"Retry-After", "3"}}),
            "[429 / M_LIMIT_EXCEEDED] Slow down", std::chrono::seconds(3), false},
        ParseCase{"BodyWinsOverHeader",
                  response(429, R"({"errcode":"M_LIMIT_EXCEEDED","error":"x","retry_after_ms":10})",
                           {{"Retry-After", "30"}}),
                  "[429 / M_LIMIT_EXCEEDED] x", std::chrono::milliseconds(10), false},
        ParseCase{
            "HugeWaitInBodyIsCapped",
            response(429,
                     R"({"errcode":"M_LIMIT_EXCEEDED","error":"x","retry_after_ms":1000000000000000000})"),
            "[429 / M_LIMIT_EXCEEDED] x", std::chrono::hours(24), false},
        ParseCase{
            "WaitPastSignedRangeIsCapped",
            response(429,
                     R"({"errcode":"M_LIMIT_EXCEEDED","error":"x","retry_after_ms":18446744073709551615})"),
            "[429 / M_LIMIT_EXCEEDED] x", std::chrono::hours(24), false},
        ParseCase{"NegativeWaitIsNone",
                  response(429, R"({"errcode":"M_LIMIT_EXCEEDED","error":"x","retry_after_ms":-5})"),
                  "[429 / M_LIMIT_EXCEEDED] x", std::chrono::milliseconds(0), false},
        ParseCase{"HugeHeaderIsCapped", response(429, "{}", {{"Retry-After", "9223372036854775807"}}),
                  "[429] Too Many Requests", std::chrono::hours(24), false},
        ParseCase{"HeaderPastRangeIsCapped",
                  response(429, "{}", {{"Retry-After", "99999999999999999999999"}}),
                  "[429] Too Many Requests", std::chrono::hours(24), false},
        ParseCase{"HttpDateHeader", response(429, "{}", {{"Retry-After", "Wed, 21 Oct 2026 07:28:00 GMT"}}),
                  "[429] Too Many Requests", std::nullopt, false,
                  std::chrono::system_clock::time_point(std::chrono::seconds(1'792'567'680))},
        ParseCase{"UnreadableHeaderIgnored", response(429, "{}", {{"Retry-After", "soon"}}),
                  "[429] Too Many Requests", std::nullopt, false},
        ParseCase{"SoftLogout",
                  response(401, R"({"errcode":"M_UNKNOWN_TOKEN","error":"Expired","soft_logout":true})"),
                  "[401 / M_UNKNOWN_TOKEN] Expired", std::nullopt, true},
        ParseCase{"NotJson", response(502, "<html>bad gateway</html>"), "[502] Bad Gateway", std::nullopt,
                  false},
        ParseCase{"EmptyBody", response(404, ""), "[404] Not Found", std::nullopt, false}),
    [](const auto& test_info) { return test_info.param.name; });

}  // namespace
}  // namespace brelk::matrix
