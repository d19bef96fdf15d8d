/*
 * Runs one io_context on several threads, which a work guard keeps alive while idle, until the
 * destructor stops it.
 */
#include "base/runtime/blocking.h"

namespace brelk::rt {

BlockingPool::BlockingPool(unsigned threads) : work_(boost::asio::make_work_guard(io_)) {
  for (unsigned i = 0; i < threads; ++i) {
    threads_.emplace_back("brelk-blocking", [this] { io_.run(); });
  }
}

BlockingPool::~BlockingPool() {
  work_.reset();
  io_.stop();
  threads_.clear();  // joins
}

}  // namespace brelk::rt
