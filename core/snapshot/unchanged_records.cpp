#include "core/snapshot/unchanged_records.h"

#include <algorithm>
#include <string_view>

#include "base/records/json_text.h"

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

std::string UnchangedRecords::changed_text(const records::RecordParts& parts,
                                           const std::vector<std::string_view>& changed) const {
  // A list or map of which a few pieces changed goes as those pieces, by index or key, when every record a
  // window may hold lays it out alike: a large account's server list is megabytes, one server's entry a
  // few hundred bytes.
  const std::vector<const records::RecordParts*> records_held = held_records();
  std::string parts_text;
  std::vector<std::string_view> whole;
  for (const std::string_view key : changed) {
    std::vector<const records::RecordParts::Member*> held;
    for (const records::RecordParts* record : records_held) {
      if (const auto* was = record->find(key)) {
        held.push_back(was);
      }
    }
    auto pieces =
        held.size() == records_held.size() ? records::changed_pieces(*parts.find(key), held) : std::nullopt;
    if (!pieces) {
      whole.push_back(key);
      continue;
    }
    parts_text += parts_text.empty() ? "{" : ",";
    records::append_json_string(parts_text, key);
    parts_text.push_back(':');
    parts_text += *pieces;
  }
  // The parts go in as one member of their own, where their key falls in byte order.
  bool parts_to_place = !parts_text.empty();
  const auto place_parts = [&](records::RecordParts& push) {
    parts_text.push_back('}');
    push.add(std::string(records::kChangedParts), std::make_shared<const std::string>(std::move(parts_text)));
    parts_to_place = false;
  };
  records::RecordParts push;
  for (const records::RecordParts::Member& member : parts.members()) {
    if (parts_to_place && member.key > records::kChangedParts) {
      place_parts(push);
    }
    if (member.key == kRevision || std::ranges::find(whole, member.key) != whole.end()) {
      push.add(member);
    }
  }
  if (parts_to_place) {
    place_parts(push);
  }
  return push.text();
}

std::vector<const records::RecordParts*> UnchangedRecords::held_records() const {
  std::vector<const records::RecordParts*> held;
  if (pushed_) {
    held.push_back(&*pushed_);
  }
  for (const records::RecordParts& answered : answered_) {
    held.push_back(&answered);
  }
  return held;
}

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
    for (const records::RecordParts* held : held_records()) {
      add_changed_keys(*held, parts, changed);
    }
    if (changed.empty()) {
      return nullptr;  // every window keeps the record it has, which shows the same
    }
    text = std::make_shared<const std::string>(changed_text(parts, changed));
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
