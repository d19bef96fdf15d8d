#include "testing/mediaserver/session.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

namespace brelk::mediaserver {

void Session::send(const wire::SignalResponse& response) {
  if (closed_) {
    return;
  }
  outbox_.push_back(response.SerializeAsString());
  if (!writing_) {
    writing_ = true;
    asio::co_spawn(ws_.get_executor(), write_loop(shared_from_this()), asio::detached);
  }
}

asio::awaitable<std::optional<wire::SignalRequest>> Session::receive() {
  beast::flat_buffer buffer;
  auto [ec, n] = co_await ws_.async_read(buffer, kTuple);
  if (ec) {
    co_return std::nullopt;
  }
  wire::SignalRequest request;
  if (!request.ParseFromArray(buffer.data().data(), static_cast<int>(n))) {
    co_return std::nullopt;
  }
  co_return request;
}

void Session::close() {
  if (closed_) {
    return;
  }
  closed_ = true;
  beast::get_lowest_layer(ws_).close();
}

void Session::close_when_sent() {
  if (!writing_) {
    close();
  } else {
    close_when_sent_ = true;
  }
}

asio::awaitable<void> Session::write_loop(std::shared_ptr<Session> self) {
  while (!self->outbox_.empty() && !self->closed_) {
    std::string bytes = std::move(self->outbox_.front());
    self->outbox_.pop_front();
    auto [ec, n] = co_await self->ws_.async_write(asio::buffer(bytes), kTuple);
    (void)n;
    if (ec) {
      break;
    }
  }
  self->outbox_.clear();
  self->writing_ = false;
  if (self->close_when_sent_) {
    self->close();
  }
}

}  // namespace brelk::mediaserver
