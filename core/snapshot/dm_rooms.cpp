#include "core/snapshot/dm_rooms.h"

#include <algorithm>
#include <iterator>

#include "base/text/json_read.h"
#include "core/snapshot/kept_assembly.h"
#include "core/snapshot/rooms.h"

namespace brelk::snapshot {
namespace {

using nlohmann::json;

// The first member other than the own user, and that member's membership ("leave" when unreadable).
std::pair<std::string, std::string> partner_of(AccountSource& source, const std::string& room_id,
                                               const std::string& me) {
  for (const rooms::StateEvent& stored : source.state_events(room_id, "m.room.member")) {
    const nlohmann::json& event = *stored;
    const std::string user = json_read::text_at(event, "state_key");
    if (!user.empty() && user != me) {
      const std::string membership = json_read::text_at(event, "content", "membership");
      return {user, membership.empty() ? "leave" : membership};
    }
  }
  return {};
}

std::optional<rooms::DmRoomEntry> dm_entry(AccountSource& source, const std::string& room_id,
                                           const std::string& me, bool joined) {
  const std::string kind = dm_kind(source, room_id);
  if (kind == "group") {
    return std::nullopt;
  }
  auto [partner, membership] = partner_of(source, room_id, me);
  const auto own_member = source.state_event(room_id, "m.room.member", me);
  if (partner.empty() && !joined && own_member) {
    // An invitation's stripped state need not hold the inviter's member event: the inviter is the partner.
    if (auto inviter = json_read::string_at(*own_member, "sender"); inviter && *inviter != me) {
      partner = *inviter;
      membership = "join";
    }
  }
  if (partner.empty()) {
    return std::nullopt;
  }
  // The inviter chooses an invitation's whole state: only its kind says whether it asks for friendship.
  const FriendState state =
      joined ? friend_state(rooms::friend_marker(source, room_id, me),
                            rooms::friend_marker(source, room_id, partner), membership)
             : FriendState{
                   static_cast<std::uint8_t>(kind == "friend" ? 3 : 0),
                   own_member ? json_read::nonneg_i64_at(*own_member, "origin_server_ts").value_or(0) : 0};
  return rooms::DmRoomEntry{.room_id = room_id,
                            .partner = std::move(partner),
                            .membership = std::move(membership),
                            .dm_kind = kind,
                            .time = state.ts,
                            .joined = joined,
                            .relation = state.relation};
}

// A joined room's entry, for the account's own user; none for a room that is no direct chat of two.
std::optional<rooms::DmRoomEntry> read_joined_dm_entry(AccountSource& source, const std::string& room_id) {
  if (!is_dm_room(source, room_id)) {
    return std::nullopt;
  }
  return dm_entry(source, room_id, source.own_user_id(), true);
}

using KeptDmEntry = std::shared_ptr<const std::optional<rooms::DmRoomEntry>>;

KeptDmEntry joined_dm_entry(AccountSource& source, const std::string& room_id, bool&, const std::string&) {
  return rooms::kept_shared<&read_joined_dm_entry>(source, room_id);
}

DmRooms assemble_dm_rooms(const std::vector<std::string>&, const std::vector<KeptDmEntry>& rooms) {
  std::vector<rooms::DmRoomEntry> entries;
  for (const KeptDmEntry& entry : rooms) {
    if (*entry) {
      entries.push_back(**entry);
    }
  }
  return dm_rooms(std::move(entries));
}

// Places in `entries` of the picked ones.
std::vector<std::size_t> places_of(const std::vector<rooms::DmRoomEntry>& entries,
                                   const std::vector<const rooms::DmRoomEntry*>& picked) {
  std::vector<std::size_t> places;
  places.reserve(picked.size());
  for (const rooms::DmRoomEntry* entry : picked) {
    places.push_back(static_cast<std::size_t>(entry - entries.data()));
  }
  return places;
}

}  // namespace

FriendState friend_state(const std::optional<rooms::FriendMarker>& own,
                         const std::optional<rooms::FriendMarker>& partner,
                         const std::string& partner_membership) {
  const bool own_true = own && own->is_friend;
  const bool partner_true = partner && partner->is_friend;
  const std::uint64_t own_ts = own ? own->since : 0;
  if (own_true && partner_true) {
    return {1, own_ts};
  }
  if (own_true && (!partner || partner->since < own->since)) {
    const bool reachable = partner_membership == "join" || partner_membership == "invite";
    return {static_cast<std::uint8_t>(reachable ? 2 : 0), own_ts};
  }
  if (!own_true && partner_true && (!own || own->since < partner->since)) {
    return {3, partner->since};
  }
  return {0, own_ts};
}

std::string friend_state_str(std::uint8_t relation) {
  switch (relation) {
    case 1:
      return "friend";
    case 2:
      return "outgoing";
    case 3:
      return "incoming";
    default:
      return "none";
  }
}

std::vector<rooms::DmRoomEntry> dm_room_state(AccountSource& source,
                                              const std::vector<InviteFacts>& invites) {
  return shared_dm_rooms(source, invites)->entries;
}

DmRooms dm_rooms(std::vector<rooms::DmRoomEntry> entries) {
  std::vector<const rooms::DmRoomEntry*> all;
  std::vector<const rooms::DmRoomEntry*> talking;
  all.reserve(entries.size());
  talking.reserve(entries.size());
  for (const rooms::DmRoomEntry& entry : entries) {
    all.push_back(&entry);
    const bool pending_friend = entry.dm_kind == "friend" && entry.membership != "join";
    if (entry.joined && !pending_friend) {
      talking.push_back(&entry);
    }
  }
  DmRooms picked{.entries = {},
                 .talking = places_of(entries, rooms::pick_dm_per_partner(talking)),
                 .listed = places_of(entries, rooms::pick_dm_per_partner(all))};
  picked.entries = std::move(entries);
  return picked;
}

std::shared_ptr<const DmRooms> shared_dm_rooms(AccountSource& source,
                                               const std::vector<InviteFacts>& invites) {
  const std::string me = source.own_user_id();
  std::shared_ptr<const DmRooms> joined = kept_assembly<&joined_dm_entry, &assemble_dm_rooms>(source);
  std::vector<rooms::DmRoomEntry> invited;
  for (const InviteFacts& invite : invites) {
    if (!invite.is_space && (invite.is_direct || is_dm_room(source, invite.room_id))) {
      if (auto entry = dm_entry(source, invite.room_id, me, false)) {
        invited.push_back(std::move(*entry));
      }
    }
  }
  if (invited.empty()) {
    return joined;
  }
  std::vector<rooms::DmRoomEntry> entries = joined->entries;
  std::ranges::move(invited, std::back_inserter(entries));
  return std::make_shared<const DmRooms>(dm_rooms(std::move(entries)));
}

}  // namespace brelk::snapshot
