#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/records/settings_args.h"
#include "base/runtime/channel.h"
#include "core/rooms/people.h"
#include "core/servers/server_base.h"
#include "core/state/client_event.h"

// The user's own invitations, decided at once: joined, left for the user, or declined, by the kind of
// room, the user's knocks through links, the servers the user is in, friends and the invite policy.
namespace brelk::invite_links {

enum class InviteDecision { join, ask, decline };

// What the friends side knows: the user's invite policy and the direct-message rooms with their partners.
class FriendFacts {
 public:
  virtual ~FriendFacts() = default;
  virtual records::InvitePolicy invite_policy(const std::string& user_id) = 0;
  virtual std::vector<rooms::DmRoomEntry> dm_rooms(matrix::Client& client) = 0;
};

// The direct-message kind of a room ("chat", "group", "friend" or ""): the create event's mark, else the
// kind of its org.zorv.brelk.dm state; the invite state first.
std::string room_dm_kind(const matrix::Client& client, const std::string& room_id);

// The space stands in the user's knock record.
bool has_knocked(const matrix::Client& client, const std::string& room_id);

// The room is a child of a server (a space) the user has joined, as the homeserver lists them now.
rt::Task<bool> in_joined_server(matrix::Client& client, std::string room_id);

// The decision for one invitation. `member` is the user's own stripped membership event.
rt::Task<InviteDecision> decide_own_invite(servers::ServerEnv env, FriendFacts& friends, std::string room_id,
                                           nlohmann::json member);

// Acts on an invitation of the signed-in user and reports it on `events`; others' member events and rooms
// the user is not invited to are left alone.
rt::Task<void> handle_own_invite(servers::ServerEnv env, FriendFacts& friends, std::string room_id,
                                 nlohmann::json member, rt::UnboundedSender<state::ClientEvent> events);

}  // namespace brelk::invite_links
