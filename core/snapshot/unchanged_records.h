#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/records/record_parts.h"
#include "core/snapshot/snapshot_record.h"

namespace brelk::snapshot {

// What of a record the windows are to be pushed. Pushes reach every window in their order; an answer to a
// window's own call reaches that window alone, and a window holds the record of the highest revision it
// got. So each window holds the newest record pushed or one answered since (or, newly opened, none, and
// asks for one): a push that carries the keys in which it differs from any of those, with its revision,
// brings each window to it, as a page merges a record key by key; of a list or map laid out alike in all of
// them, the pieces that changed (records::kChangedParts). A push that differs from none of them is left out.
// That holds while no build came between the records given that this side was not told of (a build that
// failed, one whose record went elsewhere may have shown a window something else): the push after such a
// build goes out whole, and what is pushed whole is what the windows hold from then on.
class UnchangedRecords {
 public:
  // The text to push for `snapshot`: the whole record, or the keys that changed and its revision; none
  // when it shows no window anything new.
  std::shared_ptr<const std::string> text_to_push(const Snapshot& snapshot);
  // The text of a record answered to a window's call, which that window holds from then on.
  std::string text_to_answer(const Snapshot& snapshot);
  // A build failed: what the windows hold is no longer known.
  void forget();

 private:
  // Whether `revision` comes right after the newest record given or left out, with what the windows hold
  // known.
  bool follows(std::uint64_t revision) const;
  void forget_held();
  // The text of a push of the `changed` members of `parts`, with its revision.
  std::string changed_text(const records::RecordParts& parts,
                           const std::vector<std::string_view>& changed) const;
  // The records a window may hold: the newest pushed and those answered since.
  std::vector<const records::RecordParts*> held_records() const;

  std::mutex mutex_;  // a command's answer comes from its own task
  // What the windows hold: the newest record pushed, and those answered since. Not known after a build
  // this side was not told of.
  std::optional<records::RecordParts> pushed_;
  std::vector<records::RecordParts> answered_;
  bool held_known_ = true;             // before anything is given, windows hold nothing
  std::uint64_t newest_revision_ = 0;  // of the newest record given or left out
};

}  // namespace brelk::snapshot
