#include "core/audio/blocking.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace brelk::audio_engine {

rt::Task<void> BlockingPool::run(std::function<void()> work) {
  auto on_pool = [work = std::move(work)]() -> rt::Task<void> {
    work();
    co_return;
  };
  co_await boost::asio::co_spawn(pool_.get_executor(), std::move(on_pool), boost::asio::use_awaitable);
}

}  // namespace brelk::audio_engine
