#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>

namespace brelk::rt {

// Linux keeps at most 15 bytes of a thread name (16 with the terminating zero).
inline constexpr std::size_t kKernelThreadNameBytes = 15;

// The longest prefix of `full` that fits in `max_bytes` without splitting a UTF-8 sequence.
std::string truncate_thread_name(std::string_view full, std::size_t max_bytes = kKernelThreadNameBytes);

// Names the calling thread: the kernel gets the truncated form, logs get the full name.
void set_current_thread_name(std::string_view full);

// The full name given to this thread, or the kernel's name when it was never set here.
std::string_view current_thread_name();

// A std::jthread that names itself before running its function. The function may take a
// std::stop_token first, as with std::jthread.
class NamedThread : public std::jthread {
 public:
  NamedThread() noexcept = default;

  template <class F, class... Args>
  explicit NamedThread(std::string name, F&& f, Args&&... args)
      : std::jthread(
            [name = std::move(name)](std::stop_token stop, std::decay_t<F> fn, std::decay_t<Args>... a) {
              set_current_thread_name(name);
              if constexpr (std::invocable<std::decay_t<F>, std::stop_token, std::decay_t<Args>...>) {
                std::invoke(std::move(fn), std::move(stop), std::move(a)...);
              } else {
                std::invoke(std::move(fn), std::move(a)...);
              }
            },
            std::forward<F>(f), std::forward<Args>(args)...) {}
};

}  // namespace brelk::rt
