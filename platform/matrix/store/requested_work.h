#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <utility>

#include "base/runtime/thread_name.h"

namespace brelk::matrix::store {

// Work run on a thread of its own each time it is asked for, while the one asking goes on; requests made
// while it runs are served by one more run. `start` runs first on the thread (what the work needs and is
// slow to make); where it fails, requests are ignored. `work` answers whether a run did all it was for.
class RequestedWork {
 public:
  RequestedWork(std::string thread_name, std::function<bool()> start, std::function<bool()> work)
      : start_(std::move(start)), work_(std::move(work)) {
    thread_ = rt::NamedThread(std::move(thread_name), [this](std::stop_token stop) { run(std::move(stop)); });
  }
  ~RequestedWork() { stop(); }
  RequestedWork(const RequestedWork&) = delete;
  RequestedWork& operator=(const RequestedWork&) = delete;

  void request() {
    {
      std::lock_guard lock(mutex_);
      if (!serving_)
        return;
      requested_ = true;
    }
    wake_.notify_one();
  }

  // Returns once the start is over and no run is asked for or running.
  void wait_until_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !requested_ && !running_; });
  }

  // Runs so far that did all they were for.
  std::uint64_t done() {
    std::lock_guard lock(mutex_);
    return done_;
  }

  // Ends the thread once a run in progress is over; nothing runs after it returns.
  void stop() {
    if (!thread_.joinable())
      return;
    thread_.request_stop();
    thread_.join();
    std::lock_guard lock(mutex_);
    serving_ = false;
    requested_ = false;
    running_ = false;
    idle_.notify_all();
  }

 private:
  void run(std::stop_token stop) {
    const bool started = start_();
    std::unique_lock lock(mutex_);
    running_ = false;
    serving_ = started;
    if (!started)
      requested_ = false;
    idle_.notify_all();
    if (!started)
      return;
    while (wake_.wait(lock, stop, [this] { return requested_; })) {
      requested_ = false;
      running_ = true;
      lock.unlock();
      const bool all_done = work_();
      lock.lock();
      running_ = false;
      if (all_done)
        ++done_;
      idle_.notify_all();
    }
  }

  const std::function<bool()> start_;
  const std::function<bool()> work_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::condition_variable idle_;
  bool serving_ = true;
  bool requested_ = false;
  bool running_ = true;  // until the start is over
  std::uint64_t done_ = 0;
  rt::NamedThread thread_;  // last: it ends before the members it uses
};

}  // namespace brelk::matrix::store
