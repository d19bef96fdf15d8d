#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace brelk::shell {

// An event on its way to a page. A `merged` one is a record (a JSON object's text) that the page merges
// into the one it holds key by key: each top-level key given replaces its own.
struct PageEvent {
  std::string name;
  std::shared_ptr<const std::string> payload;
  bool merged = false;
};

// The events on their way to one page, kept in their order. While the page has not yet handled the last
// merged record it was handed, what comes after waits, and a newer record of the same event is merged into
// one waiting last in line: the web view keeps every record it was handed in the program until the page
// took it, megabytes each, and the page would only merge one after the other.
class PageEvents {
 public:
  // What to hand the page now, in order; of these, a merged record is to be reported with handled().
  std::vector<PageEvent> offer(PageEvent event);
  // The page is done with the merged record handed last: what waited, up to the next such record.
  std::vector<PageEvent> handled();

 private:
  std::vector<PageEvent> release();

  bool handing_ = false;  // a merged record handed and not yet handled
  std::deque<PageEvent> waiting_;
};

}  // namespace brelk::shell
