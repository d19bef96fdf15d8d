// A participant of the room tests that speaks only the signalling, for requests our media-room client
// does not make (a subscription by size, a simulated scenario) and for what the server answers them.
#pragma once

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <future>
#include <thread>

#include "platform/mediaroom/signal/signal_client.h"

namespace brelk::mediaserver {

class SignalOnlyClient {
 public:
  SignalOnlyClient() : thread_([this] { io_.run(); }) {}
  ~SignalOnlyClient() {
    work_.reset();
    io_.stop();
  }

  Result<mediaroom::SignalConnected> connect(std::string server_url, mediaroom::SignalUrlParams params) {
    return run(mediaroom::SignalClient::connect(
        io_.get_executor(), {.server_url = std::move(server_url), .params = std::move(params)}));
  }

  // The next message; an error once the socket closed, or when nothing came for 20 s (the socket is then
  // closed, so a test waiting for a close that never comes fails instead of hanging).
  Result<mediaroom::wire::SignalResponse> receive(mediaroom::SignalClient& client) {
    auto next = boost::asio::co_spawn(io_, client.receive(), boost::asio::use_future);
    if (next.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) {
      client.close();
      next.wait();
      return fail("signalling: nothing came for 20 s");
    }
    return next.get();
  }

  // The next message of one case, skipping the others; an error once the socket closed before it came.
  Result<mediaroom::wire::SignalResponse> next(mediaroom::SignalClient& client,
                                               mediaroom::wire::SignalResponse::MessageCase wanted) {
    for (;;) {
      auto got = receive(client);
      if (!got || got->message_case() == wanted)
        return got;
    }
  }

 private:
  template <class T>
  T run(boost::asio::awaitable<T> task) {
    return boost::asio::co_spawn(io_, std::move(task), boost::asio::use_future).get();
  }

  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_ =
      boost::asio::make_work_guard(io_);
  std::jthread thread_;
};

}  // namespace brelk::mediaserver
