#pragma once

#include <boost/asio/thread_pool.hpp>
#include <cstddef>
#include <functional>

#include "base/runtime/executor.h"

namespace brelk::audio_engine {

// Where device work runs so that async workers and the window thread never wait on the sound server.
class Blocking {
 public:
  virtual ~Blocking() = default;
  virtual rt::Task<void> run(std::function<void()> work) = 0;
};

// A small pool of threads of its own.
class BlockingPool final : public Blocking {
 public:
  explicit BlockingPool(std::size_t threads = 2) : pool_(threads) {}
  ~BlockingPool() override { pool_.join(); }
  rt::Task<void> run(std::function<void()> work) override;

 private:
  boost::asio::thread_pool pool_;
};

// Runs the work on the caller's thread (tests with a scripted sound server, which never blocks).
class InlineBlocking final : public Blocking {
 public:
  rt::Task<void> run(std::function<void()> work) override {
    work();
    co_return;
  }
};

}  // namespace brelk::audio_engine
