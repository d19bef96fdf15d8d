#include "core/snapshot/memo_account.h"

namespace brelk::snapshot {

std::vector<std::string> MemoAccount::joined_rooms() {
  if (!joined_) {
    joined_ = inner_->joined_rooms();
  }
  return *joined_;
}

std::optional<RoomFacts> MemoAccount::room(const std::string& room_id) {
  auto found = rooms_.find(room_id);
  if (found == rooms_.end()) {
    found = rooms_.emplace(room_id, inner_->room(room_id)).first;
  }
  return found->second;
}

rooms::StateEvent MemoAccount::state_event(const std::string& room_id, const std::string& type,
                                           const std::string& state_key) {
  auto key = std::make_tuple(room_id, type, state_key);
  auto found = events_.find(key);
  if (found == events_.end()) {
    found = events_.emplace(std::move(key), inner_->state_event(room_id, type, state_key)).first;
  }
  return found->second;
}

rooms::StateEvents MemoAccount::state_events(const std::string& room_id, const std::string& type) {
  auto key = std::make_pair(room_id, type);
  auto found = event_lists_.find(key);
  if (found == event_lists_.end()) {
    found = event_lists_.emplace(std::move(key), inner_->state_events(room_id, type)).first;
  }
  return found->second;
}

// A failed read is not kept: a later step asks the store again.
Result<std::vector<MemberFacts>> MemoAccount::members(const std::string& room_id,
                                                      const std::vector<std::string>& memberships) {
  auto key = std::make_pair(room_id, memberships);
  auto found = members_.find(key);
  if (found == members_.end()) {
    auto read = inner_->members(room_id, memberships);
    if (!read) {
      return read;
    }
    found = members_.emplace(std::move(key), std::move(*read)).first;
  }
  return found->second;
}

}  // namespace brelk::snapshot
