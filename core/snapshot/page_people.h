#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/records/notify_rules.h"
#include "base/records/record.h"
#include "core/snapshot/page_common.h"

// The page's snapshot: its people (`users`), direct chats (`dms`), groups (`groups`), friend lists
// (`friends`) and the call between people (`call`).
namespace brelk::snapshot::page {

enum class FriendState { none, friend_, outgoing, incoming };

}  // namespace brelk::snapshot::page

namespace brelk::records {

template <>
struct EnumNames<snapshot::page::FriendState> {
  static constexpr std::string_view type_name = "FriendState";
  static constexpr std::array<std::string_view, 4> names{"none", "friend", "outgoing", "incoming"};
};

}  // namespace brelk::records

namespace brelk::snapshot::page {

using records::defaulted;
using records::omit_when_default;
using records::optional;
using records::required;

// A user as far as the build knows them.
struct UserView {
  std::string activity{};  // free text such as a game, from the user's presence
  std::string avatar{};    // data URL of the avatar's thumbnail
  std::string avatar_mxc{};
  std::uint32_t hue = 0;
  std::string id{};
  std::uint64_t last_active = 0;
  std::string name{};
  std::string presence{};  // online, idle, dnd or offline

  static constexpr std::string_view record_name = "UserView";
  static constexpr auto fields() {
    using U = UserView;
    return std::tuple{omit_when_default(defaulted("activity", &U::activity)),
                      omit_when_default(defaulted("avatar", &U::avatar)),
                      omit_when_default(defaulted("avatarMxc", &U::avatar_mxc)),
                      omit_when_default(defaulted("hue", &U::hue)),
                      required("id", &U::id),
                      omit_when_default(defaulted("lastActive", &U::last_active)),
                      omit_when_default(defaulted("name", &U::name)),
                      omit_when_default(defaulted("presence", &U::presence))};
  }
};

// Who is in the call of a direct chat or group the user is not in.
struct CallSummary {
  std::vector<std::string> users{};
  std::uint64_t since = 0;  // the earliest of their joins
  bool live = false;        // someone shares a screen
  bool video = false;       // someone shows a camera

  static constexpr std::string_view record_name = "CallSummary";
  static constexpr auto fields() {
    using C = CallSummary;
    return std::tuple{required("users", &C::users), required("since", &C::since), required("live", &C::live),
                      required("video", &C::video)};
  }
};

struct DmView {
  std::optional<CallSummary> call{};
  FriendState friend_state = FriendState::none;
  std::string last{};  // the newest message's preview
  bool mine = false;   // the newest message is the user's own
  bool muted = false;
  std::int64_t muted_until = 0;  // -1: until unmuted
  records::Level notify_level = records::Level::all;
  std::string peer{};  // the partner's membership
  std::string room_id{};
  std::string time{};  // the newest message's "HH:MM"
  std::uint64_t ts = 0;
  std::uint64_t unread = 0;
  std::string user_id{};
  bool verified = false;  // this account vouches for the partner's identity

  static constexpr std::string_view record_name = "DmView";
  static constexpr auto fields() {
    using D = DmView;
    return std::tuple{omit_when_default(optional("call", &D::call)),
                      required("friend", &D::friend_state),
                      required("last", &D::last),
                      omit_when_default(defaulted("mine", &D::mine)),
                      omit_when_default(defaulted("muted", &D::muted)),
                      omit_when_default(defaulted("mutedUntil", &D::muted_until)),
                      omit_when_default(defaulted("notifyLevel", &D::notify_level)),
                      required("peer", &D::peer),
                      required("roomId", &D::room_id),
                      required("time", &D::time),
                      required("ts", &D::ts),
                      required("unread", &D::unread),
                      required("userId", &D::user_id),
                      omit_when_default(defaulted("verified", &D::verified))};
  }
};

// A group chat the user has joined, the own notes room among them.
struct GroupView {
  std::string avatar{};  // data URL
  std::optional<CallSummary> call{};
  std::vector<std::string> creators{};
  std::string last{};
  std::string last_by{};  // the name of the last message's author when it is someone else
  std::vector<std::string> members{};
  bool mine = false;
  bool muted = false;
  std::int64_t muted_until = 0;  // -1: until unmuted
  std::uint64_t muted_unread = 0;
  std::string name{};
  bool named = false;
  records::Level notify_level = records::Level::all;
  std::string room_id{};
  bool saved = false;  // the own notes room
  std::string time{};  // the last message's "HH:MM"
  std::uint64_t ts = 0;
  std::uint64_t unread = 0;

  static constexpr std::string_view record_name = "GroupView";
  static constexpr auto fields() {
    using G = GroupView;
    return std::tuple{omit_when_default(defaulted("avatar", &G::avatar)),
                      omit_when_default(optional("call", &G::call)),
                      required("creators", &G::creators),
                      required("last", &G::last),
                      required("lastBy", &G::last_by),
                      required("members", &G::members),
                      required("mine", &G::mine),
                      omit_when_default(defaulted("muted", &G::muted)),
                      omit_when_default(defaulted("mutedUntil", &G::muted_until)),
                      omit_when_default(defaulted("mutedUnread", &G::muted_unread)),
                      required("name", &G::name),
                      required("named", &G::named),
                      omit_when_default(defaulted("notifyLevel", &G::notify_level)),
                      required("roomId", &G::room_id),
                      required("saved", &G::saved),
                      required("time", &G::time),
                      required("ts", &G::ts),
                      required("unread", &G::unread)};
  }
};

struct FriendEntry {
  std::string user_id{};
  std::string room_id{};

  static constexpr std::string_view record_name = "FriendEntry";
  static constexpr auto fields() {
    return std::tuple{required("userId", &FriendEntry::user_id), required("roomId", &FriendEntry::room_id)};
  }
};

struct OutgoingRequest {
  std::string user_id{};
  std::string room_id{};
  std::uint64_t ts = 0;

  static constexpr std::string_view record_name = "OutgoingRequest";
  static constexpr auto fields() {
    using O = OutgoingRequest;
    return std::tuple{required("userId", &O::user_id), required("roomId", &O::room_id),
                      required("ts", &O::ts)};
  }
};

// A friend request, an invitation to a direct chat (`chat`) or to a group (`group`, its name).
struct IncomingRequest {
  std::string user_id{};  // empty for a group invitation whose inviter is not known
  std::string room_id{};
  bool invite = false;  // the user has not joined the room
  std::uint64_t ts = 0;
  bool chat = false;
  std::string group{};

  static constexpr std::string_view record_name = "IncomingRequest";
  static constexpr auto fields() {
    using I = IncomingRequest;
    return std::tuple{required("userId", &I::user_id),
                      required("roomId", &I::room_id),
                      required("invite", &I::invite),
                      required("ts", &I::ts),
                      omit_when_default(defaulted("chat", &I::chat)),
                      omit_when_default(defaulted("group", &I::group))};
  }
};

struct FriendsView {
  std::vector<FriendEntry> friends{};
  std::vector<IncomingRequest> incoming{};
  std::vector<OutgoingRequest> outgoing{};

  static constexpr std::string_view record_name = "FriendsView";
  static constexpr auto fields() {
    using F = FriendsView;
    return std::tuple{required("friends", &F::friends), required("incoming", &F::incoming),
                      required("outgoing", &F::outgoing)};
  }
};

// The call ringing or running between the user and a friend or a group.
struct CallView {
  std::string room_id{};
  std::string peer{};
  bool incoming = false;  // the other party started it
  std::uint64_t since = 0;
  std::optional<std::string> group{};  // the group's name; null for a call between two people
  bool video = false;
  bool encrypted = false;  // the room's encryption, and so the call's frames, are end to end

  static constexpr std::string_view record_name = "CallView";
  static constexpr auto fields() {
    using C = CallView;
    return std::tuple{required("roomId", &C::room_id),     required("peer", &C::peer),
                      required("incoming", &C::incoming),  required("since", &C::since),
                      optional("group", &C::group),        required("video", &C::video),
                      required("encrypted", &C::encrypted)};
  }
};

}  // namespace brelk::snapshot::page
