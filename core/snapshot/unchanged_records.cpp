#include "core/snapshot/unchanged_records.h"

#include <algorithm>
#include <string_view>

namespace brelk::snapshot {

namespace {

constexpr std::string_view kRevision = "rev";
// Answers held apart between two pushes at the most: past them the next push goes out whole rather than
// compared with each.
constexpr std::size_t kMostAnswered = 8;

std::uint64_t revision_of(const Snapshot& snapshot) {
  const auto rev = snapshot.record.find(kRevision);
  return rev != snapshot.record.end() && rev->is_number_unsigned() ? rev->get<std::uint64_t>() : 0;
}

// Adds the keys of `now`'s members whose texts differ from `before`'s to `changed`, the revision left out.
// A member `before` had and `now` lacks is not told: a page keeps a key that a record lacks.
void add_changed_keys(const records::RecordParts& before, const records::RecordParts& now,
                      std::vector<std::string_view>& changed) {
  for (const auto& member : now.members()) {
    if (member.key == kRevision || std::ranges::find(changed, member.key) != changed.end()) {
      continue;
    }
    const auto* was = before.find(member.key);
    if (was == nullptr || !records::same_text(*was, member)) {
      changed.push_back(member.key);
    }
  }
}

}  // namespace

bool UnchangedRecords::follows(std::uint64_t revision) const {
  return held_known_ && revision == newest_revision_ + 1;
}

void UnchangedRecords::forget_held() {
  pushed_.reset();
  answered_.clear();
  held_known_ = false;
}

std::shared_ptr<const std::string> UnchangedRecords::text_to_push(const Snapshot& snapshot) {
  records::RecordParts parts = snapshot.parts();
  const std::uint64_t revision = revision_of(snapshot);
  std::lock_guard lock(mutex_);
  if (revision == 0 || revision <= newest_revision_) {
    // Older than what a window holds: it drops it. Whole, as it may be the first record of a window.
    return std::make_shared<const std::string>(parts.text());
  }
  const bool after_held = follows(revision) && (pushed_ || !answered_.empty());
  newest_revision_ = revision;
  std::shared_ptr<const std::string> text;
  if (after_held) {
    std::vector<std::string_view> changed;
    if (pushed_) {
      add_changed_keys(*pushed_, parts, changed);
    }
    for (const records::RecordParts& answered : answered_) {
      add_changed_keys(answered, parts, changed);
    }
    if (changed.empty()) {
      return nullptr;  // every window keeps the record it has, which shows the same
    }
    text = std::make_shared<const std::string>(parts.text_of([&](const records::RecordParts::Member& member) {
      return member.key == kRevision || std::ranges::find(changed, member.key) != changed.end();
    }));
  } else {
    text = std::make_shared<const std::string>(parts.text());
  }
  pushed_ = std::move(parts);
  answered_.clear();
  held_known_ = true;
  return text;
}

std::string UnchangedRecords::text_to_answer(const Snapshot& snapshot) {
  records::RecordParts parts = snapshot.parts();
  std::string text = parts.text();
  const std::uint64_t revision = revision_of(snapshot);
  std::lock_guard lock(mutex_);
  if (revision != 0 && revision > newest_revision_) {
    if (follows(revision) && answered_.size() < kMostAnswered) {
      answered_.push_back(std::move(parts));
    } else {
      forget_held();
    }
    newest_revision_ = revision;
  }
  return text;
}

void UnchangedRecords::forget() {
  std::lock_guard lock(mutex_);
  forget_held();
}

}  // namespace brelk::snapshot
