#include "core/voice/track_readers.h"

namespace brelk::voice {

void TrackReaders::start(std::string name, std::function<void(std::stop_token)> read) {
  std::lock_guard lock(mutex_);
  threads_.emplace_back(std::move(name), std::move(read));
}

void TrackReaders::stop_all() {
  std::vector<rt::NamedThread> stopping;
  {
    std::lock_guard lock(mutex_);
    stopping.swap(threads_);
  }
  // Joined by their destructors, outside the lock.
  for (auto& thread : stopping) {
    thread.request_stop();
  }
}

}  // namespace brelk::voice
