#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace brelk::shell {

// An event on its way to a page. A `newest_only` one is a whole record the page needs only the newest of.
struct PageEvent {
  std::string name;
  std::shared_ptr<const std::string> payload;
  bool newest_only = false;
};

// The events on their way to one page, kept in their order. While the page has not yet handled the last
// newest-only record it was handed, what comes after waits, and a newer record of the same event takes the
// place of one waiting last in line: the web view keeps every record it was handed in the program until
// the page took it, megabytes each, and the page would only replace one with the next.
class PageEvents {
 public:
  // What to hand the page now, in order; of these, a newest-only event is to be reported with handled().
  std::vector<PageEvent> offer(PageEvent event);
  // The page is done with the newest-only record handed last: what waited, up to the next such record.
  std::vector<PageEvent> handled();

 private:
  std::vector<PageEvent> release();

  bool handing_ = false;  // a newest-only record handed and not yet handled
  std::deque<PageEvent> waiting_;
};

}  // namespace brelk::shell
