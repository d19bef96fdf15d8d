#include "core/snapshot/memo_account.h"

#include <algorithm>
#include <functional>

namespace brelk::snapshot {

void KeptReads::forget() {
  std::lock_guard lock(mutex_);
  rooms_.clear();
  assemblies_.clear();
  keep_joined(nullptr);
  others_.clear();
  invites_.reset();
  account_.reset();
}

void KeptReads::keep_joined(std::shared_ptr<const std::vector<std::string>> joined) {
  joined_ = std::move(joined);
  joined_places_.clear();
  if (joined_) {
    joined_places_.reserve(joined_->size());
    for (std::size_t i = 0; i < joined_->size(); ++i) {
      joined_places_.emplace((*joined_)[i], i);
    }
  }
}

MemoAccount::MemoAccount(std::shared_ptr<AccountSource> inner, KeptReads& kept)
    : inner_(std::move(inner)),
      turn_(kept.mutex_, std::try_to_lock),
      alone_(turn_.owns_lock() ? nullptr : std::make_unique<KeptReads>()),
      kept_(alone_ ? *alone_ : kept),
      build_(++kept_.builds_) {
  if (kept_.account_.lock() != inner_) {
    kept_.rooms_.clear();  // another account's, or none yet
    kept_.assemblies_.clear();
    kept_.keep_joined(nullptr);
    kept_.others_.clear();
    kept_.invites_.reset();
    kept_.account_ = inner_;
    kept_.written_point_ = 0;
    ++kept_.accounts_;
  }
  account_series_ = kept_.accounts_;
  // Asked before any room is read: a write after it shows in the next build's answer.
  RoomsWritten written = inner_->rooms_written_since(kept_.written_point_);
  kept_.written_point_ = written.now;
  if (!written.everything) {
    written_.emplace(std::make_move_iterator(written.rooms.begin()),
                     std::make_move_iterator(written.rooms.end()));
  }
}

// Rooms neither joined nor read by this build (left, forgotten, an invitation gone) are not kept for later
// ones; nor is what this build did not assemble. While the joined list stays, only the rooms outside it
// can have gone.
MemoAccount::~MemoAccount() {
  for (KeptReads::RoomReads* reads : read_events_) {
    reads->events.clear();
    reads->event_lists.clear();
  }
  const auto gone = [&](const std::string& room_id, const KeptReads::RoomReads& reads) {
    return reads.checked_in != build_ && !kept_.joined_places_.contains(room_id);
  };
  if (!joined_ || joined_changed_ || !written_) {
    std::erase_if(kept_.rooms_, [&](const auto& entry) { return gone(entry.first, entry.second); });
  } else {
    for (const std::string& room_id : kept_.others_) {
      if (auto found = kept_.rooms_.find(room_id);
          found != kept_.rooms_.end() && gone(room_id, found->second)) {
        kept_.rooms_.erase(found);
      }
    }
  }
  kept_.others_ = std::move(others_);
  std::erase_if(kept_.assemblies_,
                [&](const KeptReads::Assembly& kept) { return kept.checked_in != build_; });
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

void MemoAccount::note_events_read(KeptReads::RoomReads& reads) {
  if (reads.events.empty() && reads.event_lists.empty())
    read_events_.push_back(&reads);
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
  shared_joined_rooms();  // first: whether the room is one of the list's
  auto& entry = *kept_.rooms_.try_emplace(room_id).first;
  last_ = &entry;
  KeptReads::RoomReads& reads = entry.second;
  if (reads.checked_in != build_) {
    if (!kept_.joined_places_.contains(room_id)) {
      others_.push_back(room_id);
    }
    // A room the last build did not check (its value kept in what was assembled) may have been written
    // before that build's point.
    if (reads.checked_in == 0 || reads.checked_in + 1 != build_ || !written_ || written_->contains(room_id)) {
      const std::uint64_t revision = inner_->room_revision(room_id);
      if (revision != reads.revision) {
        std::vector<KeptReads::RoomReads::WorkedOut> earlier = std::move(reads.worked_out);
        reads = KeptReads::RoomReads();
        reads.revision = revision;
        reads.earlier = std::move(earlier);
      }
    }
    reads.checked_in = build_;
  }
  return reads;
}

// Whether every room written since the last build is joined exactly when the last build's list holds it.
bool MemoAccount::memberships_stand() {
  return std::ranges::all_of(*written_, [&](const std::string& room_id) {
    const std::optional<bool> joined = inner_->joined(room_id);
    return joined && *joined == kept_.joined_places_.contains(room_id);
  });
}

// The list changes only with a write of a room's membership: when no room written since the last build read
// it changed its membership, that build's list stands. A list equal to the last one read is that one, so
// what was assembled of it can stay.
std::shared_ptr<const std::vector<std::string>> MemoAccount::shared_joined_rooms() {
  if (joined_) {
    return joined_;
  }
  const bool stands =
      kept_.joined_ && kept_.joined_checked_in_ + 1 == build_ && written_ && memberships_stand();
  auto joined = stands ? kept_.joined_ : inner_->shared_joined_rooms();
  if (kept_.joined_ && joined != kept_.joined_ && *joined == *kept_.joined_) {
    joined = kept_.joined_;
  }
  if (joined != kept_.joined_) {
    joined_changed_ = true;
    kept_.keep_joined(joined);
  }
  kept_.joined_checked_in_ = build_;
  joined_ = std::move(joined);
  joined_reads_.assign(joined_->size(), nullptr);
  return joined_;
}

// Kept, only the rooms written since the last build are asked again for their values.
std::shared_ptr<const void> MemoAccount::assembled(Reading reading, const std::string& within,
                                                   const PerRoom& per_room, const Assemble& assemble) {
  const auto joined = shared_joined_rooms();
  auto found = std::ranges::find(kept_.assemblies_, reading, &KeptReads::Assembly::reading);
  if (found == kept_.assemblies_.end()) {
    found = kept_.assemblies_.insert(found, KeptReads::Assembly{.reading = reading});
  }
  const std::size_t at = static_cast<std::size_t>(found - kept_.assemblies_.begin());
  const bool follows = found->complete && found->checked_in != 0 && found->checked_in + 1 == build_ &&
                       found->joined == joined && found->within == within && written_;
  bool failed = false;
  Values values;
  bool changed = !follows;
  if (follows) {
    values = std::move(found->values);  // per_room may keep other readings meanwhile
    for (const std::string& room_id : *written_) {
      auto place = kept_.joined_places_.find(room_id);
      if (place == kept_.joined_places_.end()) {
        continue;
      }
      auto value = per_room((*joined)[place->second], failed);
      if (value.get() != values[place->second].get()) {
        values[place->second] = std::move(value);
        changed = true;
      }
    }
  } else {
    values.reserve(joined->size());
    for (const std::string& room_id : *joined) {
      values.push_back(per_room(room_id, failed));
    }
  }
  KeptReads::Assembly& kept = kept_.assemblies_[at];
  if (changed) {
    kept.made = assemble(*joined, values);
  }
  kept.values = std::move(values);
  kept.joined = joined;
  kept.within = within;
  kept.checked_in = build_;
  kept.complete = !failed;
  return kept.made;
}

// A build with kept reads of its own alone starts no series.
std::optional<AccountSource::BuildWrites> MemoAccount::build_writes() {
  if (alone_ || !written_) {
    return std::nullopt;
  }
  return BuildWrites{.stamp = {.series = &kept_, .account = account_series_, .build = build_},
                     .rooms = &*written_};
}

// The invitations change only with a write to a room that is or becomes one: a room written since the last
// build read them that is joined now and was not among them leaves them as they were.
std::vector<InviteFacts> MemoAccount::invites() {
  const auto stands = [&] {
    if (kept_.invites_checked_in_ == build_) {
      return true;
    }
    return kept_.invites_checked_in_ + 1 == build_ && written_ &&
           std::ranges::all_of(*written_, [&](const std::string& room_id) {
             return inner_->joined(room_id) == std::optional(true) &&
                    std::ranges::find(*kept_.invites_, room_id, &InviteFacts::room_id) ==
                        kept_.invites_->end();
           });
  };
  if (!kept_.invites_ || !stands()) {
    kept_.invites_ = inner_->invites();
  }
  kept_.invites_checked_in_ = build_;
  return *kept_.invites_;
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
    note_events_read(reads);
    found = reads.events.emplace(key_, inner_->state_event(room_id, type, state_key)).first;
  }
  return found->second;
}

rooms::StateEvents MemoAccount::state_events(const std::string& room_id, const std::string& type) {
  KeptReads::RoomReads& reads = reads_of(room_id);
  auto found = reads.event_lists.find(type);
  if (found == reads.event_lists.end()) {
    note_events_read(reads);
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
// kept (and no element of the room's reads is held across it).
std::shared_ptr<const void> MemoAccount::worked_out(const std::string& room_id, Reading reading,
                                                    const std::function<std::shared_ptr<const void>()>& work,
                                                    SameValue same) {
  using WorkedOut = KeptReads::RoomReads::WorkedOut;
  {
    auto& kept = reads_of(room_id).worked_out;
    if (auto found = std::ranges::find(kept, reading, &WorkedOut::first); found != kept.end()) {
      return found->second;
    }
  }
  std::shared_ptr<const void> value = work();
  if (!value) {
    return value;
  }
  KeptReads::RoomReads& reads = reads_of(room_id);
  if (same != nullptr) {
    if (auto before = std::ranges::find(reads.earlier, reading, &WorkedOut::first);
        before != reads.earlier.end() && same(before->second.get(), value.get())) {
      value = before->second;
    }
  }
  reads.worked_out.emplace_back(reading, value);
  return value;
}

}  // namespace brelk::snapshot
