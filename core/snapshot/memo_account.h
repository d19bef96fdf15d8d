#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/snapshot/account_source.h"

namespace brelk::snapshot {

// One build's view of an account: each room's facts, state event and member list is read once however
// many steps ask for it. Lives for one build only, so a later build sees the store as it is then.
class MemoAccount final : public AccountSource {
 public:
  explicit MemoAccount(std::shared_ptr<AccountSource> inner) : inner_(std::move(inner)) {}

  std::string own_user_id() const override { return inner_->own_user_id(); }
  std::vector<std::string> joined_rooms() override;
  std::optional<RoomFacts> room(const std::string& room_id) override;
  rooms::StateEvent state_event(const std::string& room_id, const std::string& type,
                                const std::string& state_key) override;
  rooms::StateEvents state_events(const std::string& room_id, const std::string& type) override;
  Result<std::vector<MemberFacts>> members(const std::string& room_id,
                                           const std::vector<std::string>& memberships) override;
  bool marked_direct(const std::string& room_id) override;
  std::vector<InviteFacts> invites() override { return inner_->invites(); }
  std::string recovery_state() override { return inner_->recovery_state(); }
  rt::Task<Result<std::string>> fetch_thumbnail(std::string mxc_uri, int size) override {
    return inner_->fetch_thumbnail(std::move(mxc_uri), size);
  }

 private:
  // What was read of one room. A build asks the same few things of every room many times over, so
  // everything of a room sits behind one look-up of its id.
  struct RoomReads {
    std::optional<std::optional<RoomFacts>> facts;
    std::optional<bool> marked_direct;
    std::unordered_map<std::string, rooms::StateEvent> events;  // by type, '\n', state key
    std::unordered_map<std::string, rooms::StateEvents> event_lists;
    std::map<std::vector<std::string>, std::vector<MemberFacts>> members;
  };
  RoomReads& reads_of(const std::string& room_id);

  std::shared_ptr<AccountSource> inner_;
  std::optional<std::vector<std::string>> joined_;
  std::unordered_map<std::string, RoomReads> rooms_;
};

}  // namespace brelk::snapshot
