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
  // The text to push for `snapshot`, or nothing when it repeats the last record pushed. `snapshot` is
  // given back as it came.
  std::optional<std::string> text_to_push(Snapshot& snapshot);

 private:
  struct Pushed {
    std::uint64_t revision = 0;
    std::string text;
  };
  std::optional<Pushed> last_pushed_;
  std::uint64_t last_revision_ = 0;  // of the last record given, pushed or not
};

}  // namespace brelk::snapshot
