/*
 * Lets a page hold one unhandled merged record at a time: offer() passes an event on or queues it,
 * and handled() clears handing_ so that release() can drain the queue.
 */
#include "platform/shell/page_events.h"

#include "base/records/record_parts.h"

namespace brelk::shell {

std::vector<PageEvent> PageEvents::offer(PageEvent event) {
  if (!waiting_.empty()) {
    PageEvent& last = waiting_.back();
    if (event.merged && last.merged && last.name == event.name) {
      if (auto merged = records::merged_record(*last.payload, *event.payload)) {
        // A new string, not an edit in place: emit_text gives all windows the same payload.
        last.payload = std::make_shared<const std::string>(std::move(*merged));
        return {};
      }
    }
    waiting_.push_back(std::move(event));
    return {};
  }
  if (handing_ && event.merged) {
    waiting_.push_back(std::move(event));
    return {};
  }
  // Nothing waits: the web view hands the page its calls in the order they were made.
  handing_ = handing_ || event.merged;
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
  // With e1, r3, e2 waiting, e1 and r3 leave; r3 sets handing_, so e2 stays.
  while (!waiting_.empty() && !handing_) {
    handing_ = waiting_.front().merged;
    now.push_back(std::move(waiting_.front()));
    waiting_.pop_front();
  }
  return now;
}

}  // namespace brelk::shell
