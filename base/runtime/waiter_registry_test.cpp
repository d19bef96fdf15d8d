#include "base/runtime/detail/waiter_registry.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brelk::rt::detail {
namespace {

struct Waiter final : WaiterRegistry::Entry {
  void drop() override { dropped = true; }
  bool dropped = false;
};

class Order {
 public:
  void note(std::string step) {
    std::lock_guard lock(mutex_);
    steps_.push_back(std::move(step));
  }
  std::vector<std::string> steps() {
    std::lock_guard lock(mutex_);
    return steps_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> steps_;
};

// A completion posts from a thread of its own: the handler may run, end its task and let the context
// end while that thread still holds the context's executor. The context's end begins with the
// registry's shutdown, which waits until the completion has let go of it.
TEST(WaiterRegistry, AShutdownWaitsForACompletionUnderWay) {
  auto registry = std::make_shared<WaiterRegistry>();
  Waiter waiter;
  registry->add(&waiter);
  Order order;
  std::thread ending;
  const bool completed = registry->complete(&waiter, [&] {
    order.note("posted");
    std::promise<void> started;
    ending = std::thread([&] {
      started.set_value();
      registry->shut_down();
      order.note("shut down");
    });
    started.get_future().wait();
    order.note("executor released");
  });
  ending.join();
  EXPECT_TRUE(completed);
  EXPECT_EQ(order.steps(), (std::vector<std::string>{"posted", "executor released", "shut down"}));
  EXPECT_FALSE(waiter.dropped);
}

TEST(WaiterRegistry, ACompletionAfterTheShutdownFindsNothingToPost) {
  auto registry = std::make_shared<WaiterRegistry>();
  Waiter waiter;
  registry->add(&waiter);
  registry->shut_down();
  bool posted = false;
  EXPECT_FALSE(registry->complete(&waiter, [&] { posted = true; }));
  EXPECT_FALSE(posted);
  EXPECT_TRUE(waiter.dropped);
}

// Dropping a task during the shutdown may complete another waiter on the same thread.
TEST(WaiterRegistry, ADropMayCompleteAnotherWaiterOnTheShuttingDownThread) {
  auto registry = std::make_shared<WaiterRegistry>();
  struct Completing final : WaiterRegistry::Entry {
    WaiterRegistry* registry = nullptr;
    Entry* other = nullptr;
    bool other_completed = false;
    void drop() override {
      other_completed = registry->complete(other, [] {});
    }
  };
  Waiter other;
  Completing first;
  first.registry = registry.get();
  first.other = &other;
  registry->add(&first);
  registry->add(&other);
  registry->shut_down();
  EXPECT_TRUE(first.other_completed || other.dropped);
  EXPECT_FALSE(first.other_completed && other.dropped);
}

}  // namespace
}  // namespace brelk::rt::detail
