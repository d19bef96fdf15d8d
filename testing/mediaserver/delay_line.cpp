/*
 * Callers and one worker thread share a queue under a mutex. A push stamps the packet with its due
 * time and wakes the worker, which sleeps until the earliest one is due and hands it to its feed.
 */
#include "testing/mediaserver/delay_line.h"

namespace brelk::mediaserver {

DelayLine::DelayLine(std::chrono::milliseconds most)
    : most_(most), thread_([this](std::stop_token stop) { run(stop); }) {}

DelayLine::~DelayLine() {
  thread_.request_stop();
  wake_.notify_all();
}

void DelayLine::push(std::shared_ptr<mediaroom::LocalRtpFeed> feed, std::span<const std::uint8_t> packet) {
  {
    std::lock_guard lock(mutex_);
    const auto delay = std::chrono::microseconds(
        std::uniform_int_distribution<std::int64_t>(0, std::chrono::microseconds(most_).count())(draws_));
    held_.push({Clock::now() + delay, given_++, std::move(feed), {packet.begin(), packet.end()}});
  }
  wake_.notify_all();
}

void DelayLine::run(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    if (held_.empty()) {
      wake_.wait(lock, stop, [&] { return !held_.empty(); });
      continue;
    }
    const auto due = held_.top().due;
    if (Clock::now() < due) {
      // Only this thread pops, so the top stays valid while waiting; a packet due sooner ends the
      // wait early.
      wake_.wait_until(lock, stop, due, [&] { return held_.top().due < due; });
      continue;
    }
    Held next = held_.top();
    held_.pop();
    // Unlocked during the feed's push, so a slow feed does not hold up callers.
    lock.unlock();
    next.feed->push(next.packet);
    lock.lock();
  }
}

}  // namespace brelk::mediaserver
