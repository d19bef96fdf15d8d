#include "base/runtime/runtime.h"

#include <algorithm>
#include <exception>
#include <thread>

#include "base/log/log.h"

namespace brelk::rt {
namespace {

constexpr std::string_view kLogTarget = "brelk_core::runtime";

// The runtime whose worker is the calling thread.
thread_local const Runtime* t_worker_of = nullptr;

unsigned resolve_workers(unsigned requested) {
  if (requested != 0) {
    return requested;
  }
  return std::max(1U, std::thread::hardware_concurrency());
}

}  // namespace

Runtime::Runtime(unsigned workers)
    : workers_(resolve_workers(workers)),
      io_(static_cast<int>(workers_)),
      work_(boost::asio::make_work_guard(io_)) {
  threads_.reserve(workers_);
  for (unsigned i = 0; i < workers_; ++i) {
    threads_.emplace_back("brelk-worker", [this] { run_worker(); });
  }
  LOG_DEBUG("runtime: started {} workers", workers_);
}

Runtime::~Runtime() {
  stop();
}

Executor Runtime::executor() {
  return io_.get_executor();
}

void Runtime::stop() {
  io_.stop();
  if (t_worker_of == this) {
    return;  // The other workers end by themselves; the owner joins them.
  }
  std::lock_guard lock(stop_mutex_);
  for (auto& thread : threads_) {
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) {
      thread.join();
    }
  }
}

void Runtime::run_worker() {
  // Task failures are caught where the task ends; this only guards against a throwing handler so one
  // fault does not take the worker, and with it the process, down.
  t_worker_of = this;
  for (;;) {
    try {
      io_.run();
      return;
    } catch (const std::exception& error) {
      LOG_ERROR("runtime: a handler failed: {}", error.what());
    } catch (...) {
      LOG_ERROR("runtime: a handler failed with an unknown exception");
    }
  }
}

}  // namespace brelk::rt
