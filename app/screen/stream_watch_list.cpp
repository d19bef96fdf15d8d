/*
 * Keeps a mutex-guarded list of watches by call and window. Calls are held weakly, so the list
 * keeps none alive. Stopping a window takes its entries out under the lock and calls `unwatch`
 * after releasing it.
 */
#include "app/screen/stream_watch_list.h"

#include <algorithm>

namespace brelk::app {

void StreamWatchList::add(const std::shared_ptr<voice::VoiceSession>& session, std::uint64_t id,
                          std::string window) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [](const Entry& entry) { return entry.session.expired(); });
  entries_.push_back({session, id, std::move(window)});
}

void StreamWatchList::remove(const std::shared_ptr<voice::VoiceSession>& session, std::uint64_t id) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const Entry& entry) {
    // Neither pointer ordering before the other means both share one owner; this needs no `lock()`
    // and also works for an entry whose call has ended.
    return entry.id == id && !entry.session.owner_before(session) && !session.owner_before(entry.session);
  });
}

std::size_t StreamWatchList::stop_window(const std::string& window) {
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

}  // namespace brelk::app
