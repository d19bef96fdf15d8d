#include "core/snapshot/unchanged_records.h"

namespace brelk::snapshot {

namespace {

std::uint64_t revision_of(const Snapshot& snapshot) {
  const auto rev = snapshot.record.find("rev");
  return rev != snapshot.record.end() && rev->is_number_unsigned() ? rev->get<std::uint64_t>() : 0;
}

}  // namespace

std::optional<std::string> UnchangedRecords::text_to_push(Snapshot& snapshot) {
  const std::uint64_t revision = revision_of(snapshot);
  const bool follows_last = revision != 0 && last_revision_ != 0 && revision == last_revision_ + 1;
  last_revision_ = revision;
  if (follows_last && last_pushed_) {
    // Written under the pushed record's revision, an unchanged record is the same text.
    snapshot.record["rev"] = last_pushed_->revision;
    const bool same = snapshot.text() == last_pushed_->text;
    snapshot.record["rev"] = revision;
    if (same) {
      return std::nullopt;
    }
  }
  std::string text = snapshot.text();
  last_pushed_ = Pushed{revision, text};
  return text;
}

}  // namespace brelk::snapshot
