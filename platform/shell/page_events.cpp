#include "platform/shell/page_events.h"

namespace brelk::shell {

std::vector<PageEvent> PageEvents::offer(PageEvent event) {
  if (!waiting_.empty()) {
    if (event.newest_only && waiting_.back().newest_only && waiting_.back().name == event.name) {
      waiting_.back() = std::move(event);
    } else {
      waiting_.push_back(std::move(event));
    }
    return {};
  }
  if (handing_ && event.newest_only) {
    waiting_.push_back(std::move(event));
    return {};
  }
  // Nothing waits: the web view hands the page its calls in the order they were made.
  handing_ = handing_ || event.newest_only;
  std::vector<PageEvent> now;
  now.push_back(std::move(event));
  return now;
}

std::vector<PageEvent> PageEvents::handled() {
  handing_ = false;
  return release();
}

std::vector<PageEvent> PageEvents::release() {
  std::vector<PageEvent> now;
  while (!waiting_.empty() && !handing_) {
    handing_ = waiting_.front().newest_only;
    now.push_back(std::move(waiting_.front()));
    waiting_.pop_front();
  }
  return now;
}

}  // namespace brelk::shell
