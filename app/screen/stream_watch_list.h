#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/voice/voice_session.h"

namespace brelk::app {

// Which window started which watch, so the watches of a window that closed can be stopped although its
// page never unwatched them. A watch is (session, id): ids of different calls may repeat.
class StreamWatchList {
 public:
  // Forgets the watches of calls that ended, then records this one.
  void add(const std::shared_ptr<voice::VoiceSession>& session, std::uint64_t id, std::string window);
  void remove(const std::shared_ptr<voice::VoiceSession>& session, std::uint64_t id);
  // Stops the watches the window started in calls still running; answers how many.
  std::size_t stop_window(const std::string& window);

 private:
  struct Entry {
    std::weak_ptr<voice::VoiceSession> session;
    std::uint64_t id = 0;
    std::string window;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace brelk::app
