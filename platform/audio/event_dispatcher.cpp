/*
 * Queues device events under one mutex and lets a worker thread hand them to the subscribers
 * registered at that moment. The state sits in a shared block that the worker co-owns and that
 * subscriptions reach through a weak pointer. Where both locks are held, `delivering` is taken
 * before `mutex`.
 */
#include "platform/audio/event_dispatcher.h"

#include <vector>

namespace brelk::audio {

EventDispatcher::EventDispatcher(std::string thread_name)
    : thread_(std::move(thread_name), [shared = shared_] { run(shared); }) {}

EventDispatcher::~EventDispatcher() {
  {
    std::lock_guard lock(shared_->mutex);
    // Set under the mutex so the worker cannot miss the wake-up between testing the flag and going
    // to sleep.
    shared_->stopping = true;
  }
  shared_->wake.notify_all();
  thread_.join();
}

Subscription EventDispatcher::subscribe(std::function<void(const DeviceEvent&)> on_event) {
  std::lock_guard lock(shared_->mutex);
  std::uint64_t id = shared_->next_id++;
  shared_->subscribers.emplace(id, std::move(on_event));
  return Subscription([weak = std::weak_ptr<Shared>(shared_), id] {
    if (auto shared = weak.lock()) {
      cancel(*shared, id);
    }
  });
}

void EventDispatcher::cancel(Shared& shared, std::uint64_t id) {
  // Waiting on `delivering` makes sure the callback is not running once this returns; it is recursive
  // so that a callback may drop its own subscription.
  std::lock_guard delivering(shared.delivering);
  // Declared before the lock on `mutex`, so the callback's captures are destroyed after that lock
  // is released and their destructors may take it again.
  std::function<void(const DeviceEvent&)> dropped;
  std::lock_guard lock(shared.mutex);
  auto it = shared.subscribers.find(id);
  if (it != shared.subscribers.end()) {
    dropped = std::move(it->second);
    shared.subscribers.erase(it);
  }
}

void EventDispatcher::post(DeviceEvent event) {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->queue.push_back(std::move(event));
  }
  shared_->wake.notify_one();
}

void EventDispatcher::run(const std::shared_ptr<Shared>& shared) {
  std::vector<std::uint64_t> ids;
  for (;;) {
    DeviceEvent event;
    {
      std::unique_lock lock(shared->mutex);
      shared->wake.wait(lock, [&] { return shared->stopping || !shared->queue.empty(); });
      // Tested before the queue is read, so events still waiting at shutdown are dropped.
      if (shared->stopping) {
        return;
      }
      event = std::move(shared->queue.front());
      shared->queue.pop_front();
      ids.clear();
      for (const auto& entry : shared->subscribers) {
        ids.push_back(entry.first);
      }
    }
    for (std::uint64_t id : ids) {
      std::lock_guard delivering(shared->delivering);
      std::function<void(const DeviceEvent&)> callback;
      {
        // Looked up again for each id, since an earlier callback or another thread may have
        // cancelled it after the ids were collected.
        std::lock_guard lock(shared->mutex);
        auto it = shared->subscribers.find(id);
        if (it == shared->subscribers.end()) {
          continue;
        }
        callback = it->second;  // a copy: the callback may cancel its own entry
      }
      callback(event);
    }
  }
}

}  // namespace brelk::audio
