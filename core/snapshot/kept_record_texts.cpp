/*
 * Lends the kept texts of a record's pieces to one writing at a time and counts the pieces
 * written. A Writing tries the mutex without waiting: if it gets it, it opens a pass over the
 * channel lists and hands out the kept stores, otherwise it hands out null.
 */
#include "core/snapshot/kept_record_texts.h"

namespace brelk::snapshot {

bool SameServer::operator()(const ServerEntry& a, const ServerEntry& b) const {
  return a.kept == b.kept && a.listed == b.listed && a.pictures == b.pictures &&
         records::writes_same(a.own, b.own);
}

bool SameDmView::operator()(const DmView& a, const DmView& b) const {
  // Comparing has_value first means that both calls exist when they are dereferenced.
  return a == b && a.call.has_value() == b.call.has_value() &&
         (!a.call || records::writes_same(*a.call, *b.call));
}

void KeptRecordTexts::forget() {
  std::lock_guard lock(mutex_);
  // Added up before the lists go, so that the total does not fall.
  lists_.for_each([&](const std::unique_ptr<Entries>& list) { dropped_entries_written_ += list->written(); });
  lists_.clear();
  servers_.clear();
  dms_.clear();
  users_.clear();
}

std::uint64_t KeptRecordTexts::entries_written() const {
  std::lock_guard lock(mutex_);
  std::uint64_t written = dropped_entries_written_;
  lists_.for_each([&](const std::unique_ptr<Entries>& list) { written += list->written(); });
  return written;
}

std::uint64_t KeptRecordTexts::pieces_written() const {
  // Takes the mutex itself, so it has to run before the lock below; std::mutex cannot be locked
  // twice by one thread.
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
    lists_.emplace(kept_->lists_);
  }
}

// The lists this writing did not write are dropped, what they wrote counted.
KeptRecordTexts::Writing::~Writing() {
  // Needs the pass still open. Members are destroyed in reverse order, so the pass then ends
  // before turn_ releases the mutex.
  if (lists_) {
    lists_->for_each_unasked(
        [&](const std::unique_ptr<Entries>& list) { kept_->dropped_entries_written_ += list->written(); });
  }
}

KeptRecordTexts::Entries* KeptRecordTexts::Writing::entries(std::string_view list_id) {
  if (!lists_) {
    return nullptr;
  }
  std::unique_ptr<Entries>& list = lists_->at(list_id);
  if (!list) {
    list = std::make_unique<Entries>();
  }
  return list.get();
}

}  // namespace brelk::snapshot
