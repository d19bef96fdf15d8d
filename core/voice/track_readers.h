#pragma once

#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "base/runtime/thread_name.h"

namespace brelk::voice {

// The readers of the call's received tracks, one thread each (the streams' waits block, and frames come
// every 10 ms); each ends with its stream, and all stop when the holder goes or `stop_all` is called.
class TrackReaders {
 public:
  TrackReaders() = default;
  ~TrackReaders() { stop_all(); }
  TrackReaders(const TrackReaders&) = delete;
  TrackReaders& operator=(const TrackReaders&) = delete;

  void start(std::string name, std::function<void(std::stop_token)> read);
  void stop_all();

 private:
  std::mutex mutex_;
  std::vector<rt::NamedThread> threads_;
};

}  // namespace brelk::voice
