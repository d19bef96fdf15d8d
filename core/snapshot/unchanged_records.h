#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/records/record_parts.h"
#include "core/snapshot/snapshot_record.h"

namespace brelk::snapshot {

// What of a record the page is to be given, against the newest record it was given, pushed or answered to
// its own call, with no build between the two that this side was not told of. Such a build (a build that
// failed, one whose record went elsewhere) may have shown the page something else meanwhile, so the record
// after it always goes out whole. A record equal to the newest but for its revision shows the page nothing
// new and is left out. One that follows a pushed record goes out as the members that changed and its
// revision: every window got that push (pushes reach the windows in their order, and a window opened since
// holds no record until it asks for one), and the page merges a record key by key. After an answer, which
// only the asking window got, the next push goes out whole. The page keeps the record of the highest
// revision it got, so an older record given late changes nothing the comparison rests on.
class UnchangedRecords {
 public:
  // The text to push for `snapshot`: the whole record, or the members that changed and its revision; none
  // when it repeats the newest record given.
  std::shared_ptr<const std::string> text_to_push(const Snapshot& snapshot);
  // The text of a record answered to the page's call, which the page holds from then on.
  std::string text_to_answer(const Snapshot& snapshot);
  // A build failed: what the page holds is no longer known.
  void forget();

 private:
  struct Given {
    records::RecordParts parts;
    bool pushed = false;
  };

  std::mutex mutex_;                   // a command's answer comes from its own task
  std::optional<Given> newest_;        // the newest record given
  std::uint64_t newest_revision_ = 0;  // of the newest record given or left out
};

}  // namespace brelk::snapshot
