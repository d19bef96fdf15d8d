#include "core/snapshot/unchanged_records.h"

#include <string_view>

namespace brelk::snapshot {

namespace {

std::uint64_t revision_of(const Snapshot& snapshot) {
  const auto rev = snapshot.record.find("rev");
  return rev != snapshot.record.end() && rev->is_number_unsigned() ? rev->get<std::uint64_t>() : 0;
}

// Equal texts but for the revision's digits: the same before it and the same after it.
template <class Given>
bool same_but_revision(const Given& a, const Given& b) {
  if (a.rev_size == 0 || b.rev_size == 0 || a.rev_at != b.rev_at) {
    return false;
  }
  const std::string_view left(*a.text);
  const std::string_view right(*b.text);
  return left.substr(0, a.rev_at) == right.substr(0, b.rev_at) &&
         left.substr(a.rev_at + a.rev_size) == right.substr(b.rev_at + b.rev_size);
}

}  // namespace

UnchangedRecords::Given UnchangedRecords::given(const Snapshot& snapshot) {
  Snapshot::Text written = snapshot.text_with_revision();
  return {std::make_shared<const std::string>(std::move(written.text)), written.rev_at, written.rev_size};
}

bool UnchangedRecords::note_given(std::uint64_t revision, const Given& written, bool repeat_is_left_out) {
  std::lock_guard lock(mutex_);
  if (revision == 0 || revision <= newest_revision_) {
    return false;  // older than what the page holds: it drops it
  }
  const bool follows = newest_ && revision == newest_revision_ + 1;
  newest_revision_ = revision;
  if (repeat_is_left_out && follows && same_but_revision(written, *newest_)) {
    return true;  // the page keeps the record it has, which shows the same
  }
  newest_ = written;
  return false;
}

std::shared_ptr<const std::string> UnchangedRecords::text_to_push(const Snapshot& snapshot) {
  Given written = given(snapshot);
  if (note_given(revision_of(snapshot), written, true)) {
    return nullptr;
  }
  return std::move(written.text);
}

std::string UnchangedRecords::text_to_answer(const Snapshot& snapshot) {
  const Given written = given(snapshot);
  note_given(revision_of(snapshot), written, false);
  return *written.text;  // the answer's own copy: answers are few
}

void UnchangedRecords::forget() {
  std::lock_guard lock(mutex_);
  newest_.reset();
}

}  // namespace brelk::snapshot
