#pragma once

#include <map>
#include <memory>
#include <tuple>
#include <utility>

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
  bool marked_direct(const std::string& room_id) override { return inner_->marked_direct(room_id); }
  std::vector<InviteFacts> invites() override { return inner_->invites(); }
  std::string recovery_state() override { return inner_->recovery_state(); }
  rt::Task<Result<std::string>> fetch_thumbnail(std::string mxc_uri, int size) override {
    return inner_->fetch_thumbnail(std::move(mxc_uri), size);
  }

 private:
  std::shared_ptr<AccountSource> inner_;
  std::optional<std::vector<std::string>> joined_;
  std::map<std::string, std::optional<RoomFacts>> rooms_;
  std::map<std::tuple<std::string, std::string, std::string>, rooms::StateEvent> events_;
  std::map<std::pair<std::string, std::string>, rooms::StateEvents> event_lists_;
  std::map<std::pair<std::string, std::vector<std::string>>, std::vector<MemberFacts>> members_;
};

}  // namespace brelk::snapshot
