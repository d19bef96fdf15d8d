#pragma once

#include <exception>
#include <future>
#include <string>
#include <type_traits>
#include <utility>

#include "base/runtime/executor.h"
#include "base/runtime/task.h"

namespace brelk::rt {

namespace detail {

template <class T>
Task<void> fulfil(Task<T> task, std::promise<T> promise) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      promise.set_value();
    } else {
      promise.set_value(co_await std::move(task));
    }
  } catch (...) {
    promise.set_exception(std::current_exception());
  }
}

}  // namespace detail

// Runs `task` as a task of its own on `executor` and blocks the calling thread until it ends: its result,
// or its exception rethrown (std::future_error when the runtime dropped it unfinished). For the few
// places outside the runtime that must wait for it, such as the main thread during set-up; never call it
// from a thread the task needs to run.
template <class T>
T block_on(Executor executor, Task<T> task, std::string name) {
  std::promise<T> promise;
  std::future<T> result = promise.get_future();
  spawn(std::move(executor), detail::fulfil(std::move(task), std::move(promise)), std::move(name));
  return result.get();
}

}  // namespace brelk::rt
