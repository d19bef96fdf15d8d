#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace brelk::app {

// Which window started which watch, so the watches of a window that closed can be stopped although its
// page never unwatched them. A watch is (session, id): ids of different calls may repeat. `Session` is the
// call, whose `streams().unwatch(id)` stops a watch.
template <class Session>
class StreamWatchList {
 public:
  // Forgets the watches of calls that ended, then records this one.
  void add(const std::shared_ptr<Session>& session, std::uint64_t id, std::string window) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [](const Entry& entry) { return entry.session.expired(); });
    entries_.push_back({session, id, std::move(window)});
  }

  void remove(const std::shared_ptr<Session>& session, std::uint64_t id) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const Entry& entry) {
      return entry.id == id && !entry.session.owner_before(session) && !session.owner_before(entry.session);
    });
  }

  // Stops the watches the window started in calls still running; answers how many.
  std::size_t stop_window(const std::string& window) {
    std::vector<Entry> taken;
    {
      std::lock_guard lock(mutex_);
      auto rest = std::stable_partition(entries_.begin(), entries_.end(),
                                        [&](const Entry& entry) { return entry.window != window; });
      taken.assign(std::make_move_iterator(rest), std::make_move_iterator(entries_.end()));
      entries_.erase(rest, entries_.end());
    }
    std::size_t stopped = 0;
    for (const auto& entry : taken) {
      if (auto session = entry.session.lock()) {
        session->streams().unwatch(entry.id);
        ++stopped;
      }
    }
    return stopped;
  }

 private:
  struct Entry {
    std::weak_ptr<Session> session;
    std::uint64_t id = 0;
    std::string window;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace brelk::app
