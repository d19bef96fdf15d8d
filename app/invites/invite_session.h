#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/invite_links/own_invite.h"
#include "core/invite_links/upkeep.h"
#include "core/state/session_hooks.h"

namespace brelk::app {

// The session's side of invitations: the link-join watcher with the servers' upkeep, and the user's own
// invitations as they arrive.
class InviteSession final : public state::InvitesLink {
 public:
  InviteSession(state::ShellOutlet& shell, state::Publisher& publisher, rt::Clock& clock,
                invite_links::FriendFacts& friends, std::optional<std::string> link_service_user)
      : shell_(shell),
        publisher_(publisher),
        clock_(clock),
        friends_(friends),
        link_service_user_(std::move(link_service_user)) {}

  // A pass every 8 s while the session that started it lasts: the first also repairs the call state and
  // gives the link service account its level; every pass lifts expired time-outs, welcomes new members
  // into their channels and lets in those who knock with a link.
  rt::Task<void> run_invites_task(state::Brelk brelk) override;

  rt::Task<void> handle_own_invite(std::shared_ptr<matrix::Client> client, std::string room,
                                   nlohmann::json event,
                                   rt::UnboundedSender<state::ClientEvent> events) override;

  // What the session's first pass knows more: the room of the call the user is in at that moment.
  struct FirstPass {
    std::optional<std::string> voice_room;
  };
  // One pass of the watcher; `first` for the session's first. `welcomed` lives as long as the session.
  rt::Task<void> watcher_pass(std::shared_ptr<matrix::Client> client, std::optional<FirstPass> first,
                              invite_links::HandledWelcomes& welcomed);

 private:
  state::ShellOutlet& shell_;
  state::Publisher& publisher_;
  rt::Clock& clock_;
  invite_links::FriendFacts& friends_;
  std::optional<std::string> link_service_user_;
};

}  // namespace brelk::app
