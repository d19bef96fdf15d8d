#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/runtime/thread_name.h"
#include "platform/audio/audio.h"

namespace brelk::audio {

// Hands device events to subscribers in order on a thread of its own, so no subscriber ever runs on
// the sound server's event thread (where calling back into this layer would deadlock).
class EventDispatcher {
 public:
  explicit EventDispatcher(std::string thread_name);
  ~EventDispatcher();
  EventDispatcher(const EventDispatcher&) = delete;
  EventDispatcher& operator=(const EventDispatcher&) = delete;

  Subscription subscribe(std::function<void(const DeviceEvent&)> on_event);
  void post(DeviceEvent event);

 private:
  // Outlives the dispatcher when a subscription does.
  struct Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<DeviceEvent> queue;
    bool stopping = false;
    std::uint64_t next_id = 1;
    std::map<std::uint64_t, std::function<void(const DeviceEvent&)>> subscribers;
    std::recursive_mutex delivering;  // held while a callback runs; cancel waits on it
  };

  static void run(const std::shared_ptr<Shared>& shared);
  static void cancel(Shared& shared, std::uint64_t id);

  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  rt::NamedThread thread_;
};

}  // namespace brelk::audio
