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

}  // namespace brelk::snapshot
