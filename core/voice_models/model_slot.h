#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <variant>

#include "base/runtime/thread_name.h"

// A model loaded at most once, in the background, and kept: not loaded, loaded (shared, read-only) or
// failed with the load's error. A failed load is never tried again; only a thread that could not be
// started lets a later `preload` try anew.
namespace brelk::voice_models {

struct NotLoaded {};

template <class Model>
class ModelSlot {
 public:
  using Loaded = std::shared_ptr<const Model>;
  using State = std::variant<NotLoaded, Loaded, std::string>;
  using Loader = std::function<std::expected<Loaded, std::string>()>;

  ModelSlot(std::string thread_name, Loader loader)
      : thread_name_(std::move(thread_name)), loader_(std::move(loader)) {}
  ~ModelSlot() {
    std::lock_guard lock(thread_mutex_);
    thread_ = {};
  }
  ModelSlot(const ModelSlot&) = delete;
  ModelSlot& operator=(const ModelSlot&) = delete;

  // Starts the load unless it was started before.
  void preload() {
    if (started_.exchange(true)) {
      return;
    }
    std::lock_guard lock(thread_mutex_);
    try {
      thread_ = rt::NamedThread(thread_name_, [this] { load(); });
    } catch (const std::system_error&) {
      started_.store(false);
    }
  }

  // Never waits: while the loader is storing its result this reads as not loaded, so the capture thread
  // keeps its fallback for one more frame instead of waiting.
  State read() const {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock) {
      return NotLoaded{};
    }
    return state_;
  }

  // Runs the load on the calling thread (what the background thread does).
  void load() {
    {
      std::lock_guard lock(mutex_);
      if (!std::holds_alternative<NotLoaded>(state_)) {
        return;
      }
    }
    auto result = loader_();
    std::lock_guard lock(mutex_);
    if (!std::holds_alternative<NotLoaded>(state_)) {
      return;
    }
    if (result) {
      state_ = std::move(*result);
    } else {
      state_ = std::move(result.error());
    }
  }

 private:
  std::string thread_name_;
  Loader loader_;
  mutable std::mutex mutex_;
  State state_;
  std::atomic<bool> started_{false};
  std::mutex thread_mutex_;
  rt::NamedThread thread_;
};

}  // namespace brelk::voice_models
