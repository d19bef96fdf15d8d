#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/snapshot/snapshot_record.h"

namespace brelk::snapshot {

// Leaves out a record that would show the page nothing new: one equal, but for its revision, to the newest
// record the page was given, pushed or answered to its own call, with no build between the two that this
// side was not told of. Such a build (a build that failed, one whose record went elsewhere) may have shown
// the page something else meanwhile, so the record after it always goes out. The page keeps the record of
// the highest revision it got, so an older record given late changes nothing the comparison rests on.
class UnchangedRecords {
 public:
  // The text to push for `snapshot`, shared with this, which compares the next record with it; none when it
  // repeats the newest record given.
  std::shared_ptr<const std::string> text_to_push(const Snapshot& snapshot);
  // The text of a record answered to the page's call, which the page holds from then on.
  std::string text_to_answer(const Snapshot& snapshot);
  // A build failed: what the page holds is no longer known.
  void forget();

 private:
  struct Given {
    std::shared_ptr<const std::string> text;
    std::size_t rev_at = 0;  // where the value of `rev` stands in it (nowhere: both 0)
    std::size_t rev_size = 0;
  };
  static Given given(const Snapshot& snapshot);

  // Notes `written` as given to the page unless a newer record was; true when it repeats the newest
  // given and follows it.
  bool note_given(std::uint64_t revision, const Given& written, bool repeat_is_left_out);

  std::mutex mutex_;                   // a command's answer comes from its own task
  std::optional<Given> newest_;        // the text of the newest record given
  std::uint64_t newest_revision_ = 0;  // of the newest record given or left out
};

}  // namespace brelk::snapshot
