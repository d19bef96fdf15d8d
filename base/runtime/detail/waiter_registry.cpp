#include "base/runtime/detail/waiter_registry.h"

#include <boost/asio/execution/context.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/query.hpp>

namespace brelk::rt::detail {

namespace asio = boost::asio;

namespace {

class WaiterService final : public asio::execution_context::service {
 public:
  static asio::execution_context::id id;

  explicit WaiterService(asio::execution_context& context)
      : asio::execution_context::service(context), registry(std::make_shared<WaiterRegistry>()) {}

  const std::shared_ptr<WaiterRegistry> registry;

 private:
  void shutdown() override { registry->shut_down(); }
};

asio::execution_context::id WaiterService::id;

}  // namespace

std::shared_ptr<WaiterRegistry> WaiterRegistry::of(const Executor& executor) {
  asio::execution_context& context = asio::query(executor, asio::execution::context);
  return asio::use_service<WaiterService>(context).registry;
}

void WaiterRegistry::add(Entry* entry) {
  std::lock_guard lock(mutex_);
  entries_.insert(entry);
}

bool WaiterRegistry::remove(Entry* entry) {
  std::lock_guard lock(mutex_);
  return entries_.erase(entry) == 1;
}

void WaiterRegistry::shut_down() {
  // A completion under way finishes first: it may still be posting to this context.
  const std::lock_guard completing(completing_);
  // One at a time: dropping a task may destroy other entries, which then remove themselves.
  for (;;) {
    Entry* entry = nullptr;
    {
      std::lock_guard lock(mutex_);
      if (entries_.empty()) {
        return;
      }
      entry = *entries_.begin();
      entries_.erase(entries_.begin());
    }
    entry->drop();
  }
}

}  // namespace brelk::rt::detail
