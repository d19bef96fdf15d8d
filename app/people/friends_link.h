#pragma once

#include "core/invite_links/own_invite.h"
#include "core/people/invite_policies.h"
#include "core/state/session_hooks.h"

namespace brelk::app {

// The session's people side: the invite policy each account records, the app status as the homeserver's
// presence, and the direct-message rooms the invitation rules ask about.
class FriendsLink final : public state::PeopleLink, public invite_links::FriendFacts {
 public:
  explicit FriendsLink(people::InvitePolicies& policies) : policies_(policies) {}

  void set_invite_policy(const std::string& user_id, records::InvitePolicy policy) override {
    policies_.set(user_id, policy);
  }
  // "invisible" is offline without a message, "dnd" online with the message "dnd", anything else online;
  // a failure reads "presence: " and its cause.
  rt::Task<Result<void>> set_presence_status(std::shared_ptr<matrix::Client> client,
                                             std::string status) override;

  records::InvitePolicy invite_policy(const std::string& user_id) override { return policies_.of(user_id); }
  std::vector<rooms::DmRoomEntry> dm_rooms(matrix::Client& client) override;

 private:
  people::InvitePolicies& policies_;
};

}  // namespace brelk::app
