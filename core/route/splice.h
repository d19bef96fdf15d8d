#pragma once

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <cstddef>

#include "base/runtime/executor.h"

namespace brelk::route {

namespace detail {

template <class From, class To>
rt::Task<void> pump(From& from, To& to) {
  namespace asio = boost::asio;
  std::array<char, 16 * 1024> chunk;
  for (;;) {
    auto [read_error, size] =
        co_await from.async_read_some(asio::buffer(chunk), asio::as_tuple(asio::use_awaitable));
    if (size > 0) {
      auto [write_error, written] = co_await asio::async_write(to, asio::buffer(chunk.data(), size),
                                                               asio::as_tuple(asio::use_awaitable));
      if (write_error) {
        co_return;
      }
    }
    if (read_error) {
      co_return;
    }
  }
}

}  // namespace detail

// Copies bytes both ways between two streams until either side ends or fails; the other direction is
// then cancelled. Neither stream is looked into.
template <class A, class B>
rt::Task<void> splice(A& a, B& b) {
  namespace asio = boost::asio;
  auto executor = co_await asio::this_coro::executor;
  co_await asio::experimental::make_parallel_group(
      asio::co_spawn(executor, detail::pump(a, b), asio::deferred),
      asio::co_spawn(executor, detail::pump(b, a), asio::deferred))
      .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
}

}  // namespace brelk::route
