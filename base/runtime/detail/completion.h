#pragma once

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "base/runtime/detail/waiter_registry.h"
#include "base/runtime/executor.h"

namespace brelk::rt::detail {

// The handler of a started operation, type-erased and move-only. Completing it posts the handler to its
// own executor, so it never runs inside the completer's locks or on the completer's thread. Until then
// the handler's executor counts the operation as outstanding work, as Asio's own operations do.
template <class... Args>
class Completion {
 public:
  Completion() = default;

  template <class Handler>
  requires(!std::is_same_v<std::decay_t<Handler>, Completion>) explicit Completion(Handler&& handler)
      : impl_(std::make_unique<Impl<std::decay_t<Handler>>>(std::forward<Handler>(handler))) {}

  explicit operator bool() const { return impl_ != nullptr; }

  // Consumes the handler; completing an empty completion does nothing.
  void complete(Args... args) {
    if (auto impl = std::move(impl_)) {
      impl->post(std::move(args)...);
    }
  }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual void post(Args... args) = 0;
  };

  template <class Handler>
  struct Impl final : Base, WaiterRegistry::Entry {
    explicit Impl(Handler&& h)
        : handler(std::move(h)),
          work(boost::asio::prefer(boost::asio::get_associated_executor(*handler),
                                   boost::asio::execution::outstanding_work.tracked)),
          registry(WaiterRegistry::of(*work)) {
      registry->add(this);
    }

    ~Impl() override { registry->remove(this); }

    void post(Args... args) override {
      // Once posted, the handler may run at once, end its task and let the context go while this
      // thread still holds the executor: posting and letting go of it happen inside the registry,
      // whose shutdown, the first step of the context's end, waits for them.
      registry->complete(this, [&] {
        Executor executor = std::move(*work);
        work.reset();
        boost::asio::post(executor, [h = std::move(*handler), ... a = std::move(args)]() mutable {
          std::move(h)(std::move(a)...);
        });
        handler.reset();
      });
    }

    void drop() override {
      // Destroying the handler can free the task that owns this entry: touch nothing after it.
      std::optional<Handler> doomed = std::move(handler);
      std::optional<Executor> released = std::move(work);
      handler.reset();
      work.reset();
      doomed.reset();
    }

    std::optional<Handler> handler;
    std::optional<Executor> work;
    const std::shared_ptr<WaiterRegistry> registry;
  };

  std::unique_ptr<Base> impl_;
};

template <class F>
class CancelHook {
 public:
  explicit CancelHook(F f) : f_(std::move(f)) {}
  void operator()(boost::asio::cancellation_type type) {
    if (type != boost::asio::cancellation_type::none) {
      f_();
    }
  }

 private:
  F f_;
};

// Calls `on_cancel` when the handler's cancellation slot is emitted (in the emitter's context: for a
// task that is its own strand). Install it before the handler is moved away.
template <class Handler, class F>
void on_cancel(Handler& handler, F on_cancel) {
  auto slot = boost::asio::get_associated_cancellation_slot(handler);
  if (slot.is_connected()) {
    slot.template emplace<CancelHook<F>>(std::move(on_cancel));
  }
}

}  // namespace brelk::rt::detail
