#include "core/snapshot/unchanged_records.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace brelk::snapshot {

namespace {

constexpr std::string_view kRevision = "rev";

std::uint64_t revision_of(const Snapshot& snapshot) {
  const auto rev = snapshot.record.find(kRevision);
  return rev != snapshot.record.end() && rev->is_number_unsigned() ? rev->get<std::uint64_t>() : 0;
}

// The keys of `now`'s members whose texts differ from `before`'s, the revision left out. A member `before`
// had and `now` lacks is not told: the page keeps a key that a record lacks.
std::vector<std::string_view> changed_keys(const records::RecordParts& before,
                                           const records::RecordParts& now) {
  std::vector<std::string_view> changed;
  for (const auto& member : now.members()) {
    if (member.key == kRevision) {
      continue;
    }
    const auto* was = before.find(member.key);
    if (was == nullptr || !records::same_text(*was, member)) {
      changed.push_back(member.key);
    }
  }
  return changed;
}

}  // namespace

std::shared_ptr<const std::string> UnchangedRecords::text_to_push(const Snapshot& snapshot) {
  records::RecordParts parts = snapshot.parts();
  const std::uint64_t revision = revision_of(snapshot);
  std::lock_guard lock(mutex_);
  if (revision == 0 || revision <= newest_revision_) {
    // Older than what the page holds: it drops it. Whole, as it may be the first record of a window.
    return std::make_shared<const std::string>(parts.text());
  }
  const bool follows = newest_ && revision == newest_revision_ + 1;
  newest_revision_ = revision;
  std::shared_ptr<const std::string> text;
  if (follows) {
    const std::vector<std::string_view> changed = changed_keys(newest_->parts, parts);
    if (changed.empty()) {
      return nullptr;  // the page keeps the record it has, which shows the same
    }
    if (newest_->pushed) {
      text =
          std::make_shared<const std::string>(parts.text_of([&](const records::RecordParts::Member& member) {
            return member.key == kRevision || std::ranges::find(changed, member.key) != changed.end();
          }));
    }
  }
  if (!text) {
    text = std::make_shared<const std::string>(parts.text());
  }
  newest_ = Given{std::move(parts), true};
  return text;
}

std::string UnchangedRecords::text_to_answer(const Snapshot& snapshot) {
  records::RecordParts parts = snapshot.parts();
  std::string text = parts.text();
  const std::uint64_t revision = revision_of(snapshot);
  std::lock_guard lock(mutex_);
  if (revision != 0 && revision > newest_revision_) {
    newest_revision_ = revision;
    newest_ = Given{std::move(parts), false};
  }
  return text;
}

void UnchangedRecords::forget() {
  std::lock_guard lock(mutex_);
  newest_.reset();
}

}  // namespace brelk::snapshot
