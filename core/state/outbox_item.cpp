/*
 * Turns outbox statuses into words and back, and makes and checks the ids messages carry from
 * their creation. new_local_id() only supplies the clock and a random number; the overload with
 * two arguments does the formatting, so its result depends on nothing else.
 */
#include "core/state/outbox_item.h"

#include <fmt/format.h>

#include <chrono>
#include <random>

namespace brelk::state {

std::string_view status_word(OutboxStatus status) {
  switch (status) {
    case OutboxStatus::queued:
      return "queued";
    case OutboxStatus::sending:
      return "sending";
    case OutboxStatus::failed:
      return "failed";
  }
  // Reached for a value outside the enum, such as one made by a cast; the switch itself covers the
  // named ones.
  return "failed";
}

// Compares against status_word, so the spelling lives in one place. A new status must also join
// this list, or its word cannot be read back.
std::optional<OutboxStatus> status_from_word(std::string_view word) {
  for (auto status : {OutboxStatus::queued, OutboxStatus::sending, OutboxStatus::failed}) {
    if (status_word(status) == word) {
      return status;
    }
  }
  return std::nullopt;
}

std::string new_local_id(std::int64_t now_ms, std::uint64_t random) {
  return fmt::format("brelk{:x}{:016x}", now_ms > 0 ? static_cast<std::uint64_t>(now_ms) : 0, random);
}

bool is_local_id(std::string_view id) {
  constexpr std::string_view kPrefix = "brelk";
  if (!id.starts_with(kPrefix)) {
    return false;
  }
  const std::string_view digits = id.substr(kPrefix.size());
  // The time (1 to 16 hex digits) and 16 hex digits of chance.
  return digits.size() >= 17 && digits.size() <= 32 &&
         digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::string new_local_id() {
  // One generator per thread needs no lock; it is seeded on the thread's first call.
  thread_local std::mt19937_64 generator{std::random_device{}()};
  auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count();
  return new_local_id(now, generator());
}

}  // namespace brelk::state
