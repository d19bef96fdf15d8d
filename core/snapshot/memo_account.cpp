#include "core/snapshot/memo_account.h"

#include <algorithm>
#include <functional>

namespace brelk::snapshot {

void KeptReads::forget() {
  std::lock_guard lock(mutex_);
  rooms_.clear();
  account_.reset();
}

MemoAccount::MemoAccount(std::shared_ptr<AccountSource> inner, KeptReads& kept)
    : inner_(std::move(inner)),
      turn_(kept.mutex_, std::try_to_lock),
      alone_(turn_.owns_lock() ? nullptr : std::make_unique<KeptReads>()),
      kept_(alone_ ? *alone_ : kept),
      build_(++kept_.builds_) {
  if (kept_.account_.lock() != inner_) {
    kept_.rooms_.clear();  // another account's, or none yet
    kept_.account_ = inner_;
    kept_.written_point_ = 0;
  }
  // Asked before any room is read: a write after it shows in the next build's answer.
  RoomsWritten written = inner_->rooms_written_since(kept_.written_point_);
  kept_.written_point_ = written.now;
  if (!written.everything) {
    written_.emplace(std::make_move_iterator(written.rooms.begin()),
                     std::make_move_iterator(written.rooms.end()));
  }
}

// Rooms this build did not read (left, forgotten) are not kept for later ones.
MemoAccount::~MemoAccount() {
  std::erase_if(kept_.rooms_, [&](const auto& entry) { return entry.second.checked_in != build_; });
}

KeptReads::RoomReads& MemoAccount::reads_of(const std::string& room_id) {
  if (KeptReads::RoomReads** slot = joined_slot(room_id)) {
    if (*slot == nullptr) {
      *slot = &look_up(room_id);
    }
    return **slot;
  }
  return look_up(room_id);
}

// The place of `room_id` in the joined list when it is one of that list's own strings: they stand, unchanged,
// for the build's whole life.
KeptReads::RoomReads** MemoAccount::joined_slot(const std::string& room_id) {
  if (!joined_ || joined_->empty()) {
    return nullptr;
  }
  const std::string* first = joined_->data();
  const std::less<const std::string*> before;
  if (before(&room_id, first) || !before(&room_id, first + joined_->size())) {
    return nullptr;
  }
  return &joined_reads_[static_cast<std::size_t>(&room_id - first)];
}

// The revision is read before anything else of the room: a write after it moves it on again, so a later
// build reads the room anew. Every room kept was checked by the last build, after that build's point of
// writes was taken: one not written since still has the revision it had then. Kept rooms are erased only at
// the end of the build, so the reads found stay where they are until then.
KeptReads::RoomReads& MemoAccount::look_up(const std::string& room_id) {
  if (last_ && last_->first == room_id) {
    return last_->second;  // the steps ask several things of one room in a row
  }
  auto& entry = *kept_.rooms_.try_emplace(room_id).first;
  last_ = &entry;
  KeptReads::RoomReads& reads = entry.second;
  if (reads.checked_in != build_) {
    if (reads.checked_in == 0 || !written_ || written_->contains(room_id)) {
      const std::uint64_t revision = inner_->room_revision(room_id);
      if (revision != reads.revision) {
        reads = KeptReads::RoomReads();
        reads.revision = revision;
      }
    }
    reads.checked_in = build_;
  }
  return reads;
}

std::shared_ptr<const std::vector<std::string>> MemoAccount::shared_joined_rooms() {
  if (!joined_) {
    joined_ = inner_->shared_joined_rooms();
    joined_reads_.assign(joined_->size(), nullptr);
  }
  return joined_;
}

std::optional<RoomFacts> MemoAccount::room(const std::string& room_id) {
  KeptReads::RoomReads& reads = reads_of(room_id);
  if (!reads.facts) {
    reads.facts = inner_->room(room_id);
  }
  return *reads.facts;
}

bool MemoAccount::marked_direct(const std::string& room_id) {
  KeptReads::RoomReads& reads = reads_of(room_id);
  if (!reads.marked_direct) {
    reads.marked_direct = inner_->marked_direct(room_id);
  }
  return *reads.marked_direct;
}

rooms::StateEvent MemoAccount::state_event(const std::string& room_id, const std::string& type,
                                           const std::string& state_key) {
  KeptReads::RoomReads& reads = reads_of(room_id);
  key_.assign(type).append(1, '\n').append(state_key);
  auto found = reads.events.find(key_);
  if (found == reads.events.end()) {
    found = reads.events.emplace(key_, inner_->state_event(room_id, type, state_key)).first;
  }
  return found->second;
}

rooms::StateEvents MemoAccount::state_events(const std::string& room_id, const std::string& type) {
  KeptReads::RoomReads& reads = reads_of(room_id);
  auto found = reads.event_lists.find(type);
  if (found == reads.event_lists.end()) {
    found = reads.event_lists.emplace(type, inner_->state_events(room_id, type)).first;
  }
  return found->second;
}

// A failed read is not kept: a later step asks the store again.
Result<std::vector<MemberFacts>> MemoAccount::members(const std::string& room_id,
                                                      const std::vector<std::string>& memberships) {
  KeptReads::RoomReads& reads = reads_of(room_id);
  auto found = reads.members.find(memberships);
  if (found == reads.members.end()) {
    auto read = inner_->members(room_id, memberships);
    if (!read) {
      return read;
    }
    found = reads.members.emplace(memberships, std::move(*read)).first;
  }
  return found->second;
}

// The work may read the room again and keep other readings of it meanwhile, so it runs before its own is
// kept (and no element of `kept` is held across it).
std::shared_ptr<const void> MemoAccount::worked_out(
    const std::string& room_id, Reading reading, const std::function<std::shared_ptr<const void>()>& work) {
  auto& kept = reads_of(room_id).worked_out;
  if (auto found = std::ranges::find(kept, reading, &KeptReads::RoomReads::WorkedOut::first);
      found != kept.end()) {
    return found->second;
  }
  std::shared_ptr<const void> value = work();
  if (value) {
    kept.emplace_back(reading, value);
  }
  return value;
}

}  // namespace brelk::snapshot
