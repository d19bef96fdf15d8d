#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>

namespace brelk::app {

// The most task commands of the page that may wait for their answers at once.
inline constexpr std::size_t kMaxCommandsInFlight = 256;

// A place taken by one call until its answer; moving hands it on, the last holder gives it back.
class InFlightSlot {
 public:
  InFlightSlot(InFlightSlot&& other) noexcept : count_(std::move(other.count_)) {}
  InFlightSlot& operator=(InFlightSlot&&) = delete;
  InFlightSlot(const InFlightSlot&) = delete;
  ~InFlightSlot() { release(); }

  // Gives the place back now; later calls do nothing.
  void release();

 private:
  friend class CommandsInFlight;
  explicit InFlightSlot(std::shared_ptr<std::atomic<std::size_t>> count) : count_(std::move(count)) {}

  std::shared_ptr<std::atomic<std::size_t>> count_;
};

// Counts the page's calls from their arrival to their answers, so a flood of calls is refused at the
// door instead of queueing work and memory without end. Places may be taken and given back on any thread.
class CommandsInFlight {
 public:
  explicit CommandsInFlight(std::size_t limit = kMaxCommandsInFlight);

  // A place, or none while `limit` calls wait for their answers.
  std::optional<InFlightSlot> try_take();

  std::size_t count() const { return count_->load(); }

 private:
  std::size_t limit_;
  std::shared_ptr<std::atomic<std::size_t>> count_;
};

}  // namespace brelk::app
