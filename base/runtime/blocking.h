#pragma once

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/runtime/executor.h"
#include "base/runtime/thread_name.h"
#include "base/runtime/uncancelled.h"

namespace brelk::rt {

// Threads for work that waits on something outside the program (a display server, a sound server, a
// disk) so that it never holds one of the runtime's workers. Dropping it runs no further work and joins
// the threads once their current work ends.
class BlockingPool {
 public:
  explicit BlockingPool(unsigned threads = 4);
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  Executor executor() { return io_.get_executor(); }

 private:
  boost::asio::io_context io_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
  std::vector<NamedThread> threads_;
};

namespace detail {

// The work lives in the coroutine's frame, not in a lambda's captures that a spawn may copy or drop.
template <class F>
Task<std::invoke_result_t<F>> call_work(F work) {
  co_return work();
}

}  // namespace detail

// Runs `work` on the pool and resumes the awaiting task on its own executor with the result (or the
// exception `work` threw). `work` is a named object that this takes over: g++ 12 destroys a temporary
// with non-trivial members twice when it is an argument inside a co_await.
template <class F>
Task<std::invoke_result_t<F>> run_blocking(BlockingPool& pool, F& work) {
  // Named, not a temporary inside the co_await (see Task).
  auto on_pool =
      boost::asio::co_spawn(pool.executor(), detail::call_work(std::move(work)), await_without_cancelling());
  co_return co_await std::move(on_pool);
}

}  // namespace brelk::rt
