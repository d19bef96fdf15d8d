/*
 * Builds the error text for the page and, for a rate limit, appends the wait in milliseconds,
 * whichever form the error holds it in.
 */
#include "base/error/coded.h"

#include <fmt/format.h>

namespace brelk {
namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

constexpr long long kNoWaitGivenMs = 30000;
constexpr long long kWaitAlreadyPassedMs = 1000;

struct WaitInMs {
  std::chrono::system_clock::time_point now;

  long long operator()(std::monostate) const { return kNoWaitGivenMs; }
  long long operator()(std::chrono::nanoseconds delay) const {
    // Cuts off fractions: 2.345678999 s gives 2345.
    return duration_cast<milliseconds>(delay).count();
  }
  long long operator()(std::chrono::system_clock::time_point until) const {
    // A moment equal to now counts as passed too, and gives 1000, never 0.
    if (until <= now) {
      return kWaitAlreadyPassedMs;
    }
    return duration_cast<milliseconds>(until - now).count();
  }
};

}  // namespace

std::string coded_error(std::string_view code, std::string_view sentence) {
  return fmt::format("code:{}: {}", code, sentence);
}

std::string ui_error_text(const Error& error, std::chrono::system_clock::time_point now) {
  std::string text = error.chain_text();
  // Starts at the error itself and stops at the first wait, so inner ones are ignored.
  for (const Error* link = &error; link != nullptr; link = link->cause()) {
    if (link->retry_after()) {
      text += fmt::format(" retry_after_ms={}", std::visit(WaitInMs{now}, *link->retry_after()));
      break;
    }
  }
  return text;
}

}  // namespace brelk
