/*
 * Limits concurrent calls through one atomic counter shared by the limiter and its slots, so a
 * slot can outlive the limiter.
 */
#include "app/shell/commands_in_flight.h"

namespace brelk::app {

void InFlightSlot::release() {
  if (auto count = std::move(count_)) {
    count->fetch_sub(1);
  }
}

CommandsInFlight::CommandsInFlight(std::size_t limit)
    : limit_(limit), count_(std::make_shared<std::atomic<std::size_t>>(0)) {}

std::optional<InFlightSlot> CommandsInFlight::try_take() {
  std::size_t now = count_->load();
  // A failed exchange reloads `now`, so the limit is checked again.
  do {
    if (now >= limit_) {
      return std::nullopt;
    }
  } while (!count_->compare_exchange_weak(now, now + 1));
  return InFlightSlot(count_);
}

}  // namespace brelk::app
