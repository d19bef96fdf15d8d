#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

namespace brelk::rt {

using Executor = boost::asio::any_io_executor;

// A coroutine run by the runtime. g++ 12 destroys twice a temporary initiation object with non-trivial
// members passed to async_initiate inside a co_await: name the initiation and std::move it in.
template <class T = void>
using Task = boost::asio::awaitable<T>;

}  // namespace brelk::rt
