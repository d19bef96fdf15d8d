#include "core/snapshot/unchanged_records.h"

#include <string_view>

namespace brelk::snapshot {

namespace {

std::uint64_t revision_of(const Snapshot& snapshot) {
  const auto rev = snapshot.record.find("rev");
  return rev != snapshot.record.end() && rev->is_number_unsigned() ? rev->get<std::uint64_t>() : 0;
}

// Equal texts but for the revision's digits: the same before it and the same after it.
bool same_but_revision(const Snapshot::Text& a, const Snapshot::Text& b) {
  if (a.rev_size == 0 || b.rev_size == 0 || a.rev_at != b.rev_at) {
    return false;
  }
  const std::string_view left(a.text);
  const std::string_view right(b.text);
  return left.substr(0, a.rev_at) == right.substr(0, b.rev_at) &&
         left.substr(a.rev_at + a.rev_size) == right.substr(b.rev_at + b.rev_size);
}

}  // namespace

std::optional<std::string> UnchangedRecords::text_to_push(const Snapshot& snapshot) {
  const std::uint64_t revision = revision_of(snapshot);
  const bool follows_last = revision != 0 && last_revision_ != 0 && revision == last_revision_ + 1;
  last_revision_ = revision;
  Snapshot::Text written = snapshot.text_with_revision();
  if (follows_last && last_pushed_ && same_but_revision(written, *last_pushed_)) {
    return std::nullopt;
  }
  std::string text = written.text;
  last_pushed_ = std::move(written);
  return text;
}

}  // namespace brelk::snapshot
