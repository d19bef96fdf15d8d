#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <mutex>
#include <vector>

#include "base/runtime/executor.h"
#include "base/runtime/thread_name.h"

namespace brelk::rt {

// The program's one io_context, run by a fixed set of "brelk-worker" threads until stopped. Mutexes,
// channels, clocks and task handles may outlive it. The runtime is destroyed from outside its workers.
class Runtime {
 public:
  // `workers` 0: one per logical processor.
  explicit Runtime(unsigned workers = 0);
  ~Runtime();

  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  Executor executor();
  unsigned workers() const { return workers_; }

  // Stops the io_context and joins the workers (all but the calling one when a worker calls it).
  // Idempotent. Tasks still pending are dropped when the runtime is destroyed, also those waiting in a
  // mutex, channel, clock or join; their handles then count as finished.
  void stop();

 private:
  void run_worker();

  unsigned workers_;
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::mutex stop_mutex_;
  std::vector<NamedThread> threads_;
};

}  // namespace brelk::rt
