#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/snapshot/snapshot_record.h"

namespace brelk::snapshot {

// Leaves out a record that would show the page nothing new: one equal, but for its revision, to the
// record pushed last, with no other build between the two. Any other build (a command's answer, a build
// that failed) may have shown the page something else meanwhile, so the record after it always goes out.
class UnchangedRecords {
 public:
  // The text to push for `snapshot`, or nothing when it repeats the last record pushed.
  std::optional<std::string> text_to_push(const Snapshot& snapshot);

 private:
  std::optional<Snapshot::Text> last_pushed_;
  std::uint64_t last_revision_ = 0;  // of the last record given, pushed or not
};

}  // namespace brelk::snapshot
