#include "core/snapshot/kept_record_texts.h"

namespace brelk::snapshot {

bool SameServer::operator()(const ServerEntry& a, const ServerEntry& b) const {
  return a.kept == b.kept && a.listed == b.listed && a.pictures == b.pictures &&
         records::writes_same(a.own, b.own);
}

bool SameDmView::operator()(const DmView& a, const DmView& b) const {
  return a == b && a.call.has_value() == b.call.has_value() &&
         (!a.call || records::writes_same(*a.call, *b.call));
}

void KeptRecordTexts::forget() {
  std::lock_guard lock(mutex_);
  for (const auto& [list_id, list] : lists_) {
    dropped_entries_written_ += list.entries.written();
  }
  lists_.clear();
  servers_.clear();
  dms_.clear();
  users_.clear();
}

std::uint64_t KeptRecordTexts::entries_written() const {
  std::lock_guard lock(mutex_);
  std::uint64_t written = dropped_entries_written_;
  for (const auto& [list_id, list] : lists_) {
    written += list.entries.written();
  }
  return written;
}

std::uint64_t KeptRecordTexts::pieces_written() const {
  const std::uint64_t entries = entries_written();
  std::lock_guard lock(mutex_);
  return entries + servers_.written() + dms_.written() + users_.written();
}

KeptRecordTexts::Writing::Writing(KeptRecordTexts* kept) {
  if (kept != nullptr) {
    turn_ = std::unique_lock(kept->mutex_, std::try_to_lock);
  }
  kept_ = turn_.owns_lock() ? kept : nullptr;
  if (kept_ != nullptr) {
    writing_ = ++kept_->writings_;
  }
}

KeptRecordTexts::Writing::~Writing() {
  if (kept_ == nullptr) {
    return;
  }
  std::erase_if(kept_->lists_, [&](const auto& list) {
    if (list.second.writing == writing_) {
      return false;
    }
    kept_->dropped_entries_written_ += list.second.entries.written();
    return true;
  });
}

KeptRecordTexts::Entries* KeptRecordTexts::Writing::entries(std::string_view list_id) {
  if (kept_ == nullptr) {
    return nullptr;
  }
  auto found = kept_->lists_.find(list_id);
  if (found == kept_->lists_.end()) {
    found = kept_->lists_.try_emplace(std::string(list_id)).first;
  }
  found->second.writing = writing_;
  return &found->second.entries;
}

}  // namespace brelk::snapshot
