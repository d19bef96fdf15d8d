#include "core/audio/blocking.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/runtime/blocking.h"

namespace brelk::audio_engine {

rt::Task<void> BlockingPool::run(std::function<void()> work) {
  auto on_pool = [work = std::move(work)]() -> rt::Task<void> {
    work();
    co_return;
  };
  // Named, not a temporary inside the co_await: g++ 12 destroys such a temporary twice, and the work's
  // captures (shared owners among them) with it.
  auto spawned =
      boost::asio::co_spawn(pool_.get_executor(), std::move(on_pool), rt::await_without_cancelling());
  co_await std::move(spawned);
}

}  // namespace brelk::audio_engine
