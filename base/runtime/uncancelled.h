#pragma once

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/runtime/executor.h"

namespace brelk::rt {

// The token for awaiting work spawned elsewhere that cannot be interrupted: the awaiting task's
// cancellation is not passed on. A cancelled spawned coroutine that finishes without having switched
// threads throws from its own epilogue, past every handler, and that ends the process.
inline auto await_without_cancelling() {
  return boost::asio::bind_cancellation_slot(boost::asio::cancellation_slot(), boost::asio::use_awaitable);
}

// Runs `task` to its end even when the awaiting task is cancelled meanwhile, which then ends at its
// next step. For a request the other side may already be acting on: cutting it off would not stop it
// there, only hide when it lands, so what must come after it could overtake it.
template <class T>
Task<T> run_to_completion(Task<T> task) {
  const auto executor = co_await boost::asio::this_coro::executor;
  auto on_own = boost::asio::co_spawn(executor, std::move(task), await_without_cancelling());
  co_return co_await std::move(on_own);
}

}  // namespace brelk::rt
