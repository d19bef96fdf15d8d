#include "core/snapshot/memo_account.h"

namespace brelk::snapshot {

MemoAccount::RoomReads& MemoAccount::reads_of(const std::string& room_id) {
  return rooms_.try_emplace(room_id).first->second;
}

std::vector<std::string> MemoAccount::joined_rooms() {
  if (!joined_) {
    joined_ = inner_->joined_rooms();
  }
  return *joined_;
}

std::optional<RoomFacts> MemoAccount::room(const std::string& room_id) {
  RoomReads& reads = reads_of(room_id);
  if (!reads.facts) {
    reads.facts = inner_->room(room_id);
  }
  return *reads.facts;
}

bool MemoAccount::marked_direct(const std::string& room_id) {
  RoomReads& reads = reads_of(room_id);
  if (!reads.marked_direct) {
    reads.marked_direct = inner_->marked_direct(room_id);
  }
  return *reads.marked_direct;
}

rooms::StateEvent MemoAccount::state_event(const std::string& room_id, const std::string& type,
                                           const std::string& state_key) {
  RoomReads& reads = reads_of(room_id);
  std::string key;
  key.reserve(type.size() + 1 + state_key.size());
  key.append(type).append(1, '\n').append(state_key);
  auto found = reads.events.find(key);
  if (found == reads.events.end()) {
    found = reads.events.emplace(std::move(key), inner_->state_event(room_id, type, state_key)).first;
  }
  return found->second;
}

rooms::StateEvents MemoAccount::state_events(const std::string& room_id, const std::string& type) {
  RoomReads& reads = reads_of(room_id);
  auto found = reads.event_lists.find(type);
  if (found == reads.event_lists.end()) {
    found = reads.event_lists.emplace(type, inner_->state_events(room_id, type)).first;
  }
  return found->second;
}

// A failed read is not kept: a later step asks the store again.
Result<std::vector<MemberFacts>> MemoAccount::members(const std::string& room_id,
                                                      const std::vector<std::string>& memberships) {
  RoomReads& reads = reads_of(room_id);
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

}  // namespace brelk::snapshot
