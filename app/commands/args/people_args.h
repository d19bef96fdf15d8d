/*
 * Declares the arguments and replies of the commands for friends, direct messages, groups and
 * calls. The structs are plain data: a constant row names the command, answer gives the reply
 * type, and fields() ties JSON keys to members where there are arguments. Some commands find their
 * target by room id, others by user id or by a who string, and since these are all std::string the
 * compiler cannot catch one used for another. PeopleCommandList gathers the structs into one type.
 */
#pragma once

// The commands of friends, direct messages, groups and calls.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/commands/answers/people_answers.h"
#include "app/commands/command_record.h"

namespace brelk::commands {

// The action is kept as text and not as an enum, so another action needs no change to this struct.
struct CallArgs {
  static constexpr CommandRow row{"brelk_call", 18, Mode::task, kApp | kState};
  using answer = void;
  std::string room_id;
  std::string action;  // ring, answer, decline, cancel: written as given
  // Travels with every action, not only with ring, and is false in a default-built value.
  bool video = false;
  static constexpr auto fields() {
    return std::tuple{field("roomId", &CallArgs::room_id), field("action", &CallArgs::action),
                      field("video", &CallArgs::video)};
  }
};

// Takes who where DmOpenArgs takes userId; both answer with a room id, but their JSON keys are not
// interchangeable.
struct DmArgs {
  static constexpr CommandRow row{"brelk_dm", 18, Mode::task, kApp | kState};
  using answer = std::string;  // the room's id
  std::string who;
  static constexpr auto fields() { return std::tuple{field("who", &DmArgs::who)}; }
};

struct DmOpenArgs {
  static constexpr CommandRow row{"brelk_dm_open", 18, Mode::task, kApp | kState};
  using answer = std::string;  // the room's id
  std::string user_id;
  static constexpr auto fields() { return std::tuple{field("userId", &DmOpenArgs::user_id)}; }
};

// Accepting, declining and cancelling identify the request by its room, not by the other user's
// id.
struct FriendAcceptArgs {
  static constexpr CommandRow row{"brelk_friend_accept", 18, Mode::task, kApp | kState};
  using answer = void;
  std::string room_id;
  static constexpr auto fields() { return std::tuple{field("roomId", &FriendAcceptArgs::room_id)}; }
};

// The reply is a FriendAdded record and not a bare room id as in DmArgs.
struct FriendAddArgs {
  static constexpr CommandRow row{"brelk_friend_add", 18, Mode::task, kApp | kState};
  using answer = FriendAdded;
  std::string who;
  static constexpr auto fields() { return std::tuple{field("who", &FriendAddArgs::who)}; }
};

// Has the same shape as FriendDeclineArgs, so the command name alone tells the two apart.
struct FriendCancelArgs {
  static constexpr CommandRow row{"brelk_friend_cancel", 18, Mode::task, kApp | kState};
  using answer = void;
  std::string room_id;
  static constexpr auto fields() { return std::tuple{field("roomId", &FriendCancelArgs::room_id)}; }
};

struct FriendDeclineArgs {
  static constexpr CommandRow row{"brelk_friend_decline", 18, Mode::task, kApp | kState};
  using answer = void;
  std::string room_id;
  static constexpr auto fields() { return std::tuple{field("roomId", &FriendDeclineArgs::room_id)}; }
};

// Works by user id, unlike the accept, decline and cancel commands; a room id put here would still
// fit the type.
struct FriendRemoveArgs {
  static constexpr CommandRow row{"brelk_friend_remove", 18, Mode::task, kApp | kState};
  using answer = void;
  std::string user_id;
  static constexpr auto fields() { return std::tuple{field("userId", &FriendRemoveArgs::user_id)}; }
};

// The id in the answer tells the caller which user the who string led to.
struct GroupAddArgs {
  static constexpr CommandRow row{"brelk_group_add", 18, Mode::task, kApp | kState};
  using answer = std::string;  // the invited user's id
  std::string room_id;
  std::string who;
  static constexpr auto fields() {
    return std::tuple{field("roomId", &GroupAddArgs::room_id), field("who", &GroupAddArgs::who)};
  }
};

struct GroupCreateArgs {
  static constexpr CommandRow row{"brelk_group_create", 18, Mode::task, kApp | kState};
  using answer = std::string;  // the new room's id
  // A list, so a group can start with several people; the type also allows an empty list and
  // repeated ids.
  std::vector<std::string> users;
  // No value means the caller gave no name, which is not the same as "". GroupRenameArgs holds its
  // name in a plain string and cannot make that distinction.
  std::optional<std::string> name;
  static constexpr auto fields() {
    return std::tuple{field("users", &GroupCreateArgs::users), field("name", &GroupCreateArgs::name)};
  }
};

struct GroupLeaveArgs {
  static constexpr CommandRow row{"brelk_group_leave", 18, Mode::task, kApp | kState};
  using answer = void;
  std::string room_id;
  static constexpr auto fields() { return std::tuple{field("roomId", &GroupLeaveArgs::room_id)}; }
};

struct GroupRenameArgs {
  static constexpr CommandRow row{"brelk_group_rename", 18, Mode::task, kApp | kState};
  using answer = void;
  std::string room_id;
  std::string name;
  static constexpr auto fields() {
    return std::tuple{field("roomId", &GroupRenameArgs::room_id), field("name", &GroupRenameArgs::name)};
  }
};

// The one row in this list that sets neither kApp nor kState.
struct RingTestArgs {
  static constexpr CommandRow row{"brelk_ring_test", 18, Mode::task, kNone};
  using answer = void;
  // Unsigned, so a negative volume cannot be held. A volume of 0 is a given value and differs from
  // none, so test for presence and not for zero.
  std::optional<std::uint32_t> volume;
  static constexpr auto fields() { return std::tuple{field("volume", &RingTestArgs::volume)}; }
};

// Needs no arguments and has no fields(); the reply is the only data that passes.
struct SavedRoomArgs {
  static constexpr CommandRow row{"brelk_saved_room", 18, Mode::task, kApp | kState};
  using answer = std::string;  // the notes room's id
};

// Takes the same who key as FriendAddArgs, but its row asks for kState alone and the reply is a
// UserLookup record.
struct UserLookupArgs {
  static constexpr CommandRow row{"brelk_user_lookup", 18, Mode::task, kState};
  using answer = UserLookup;
  std::string who;
  static constexpr auto fields() { return std::tuple{field("who", &UserLookupArgs::who)}; }
};

using PeopleCommandList =
    CommandList<CallArgs, DmArgs, DmOpenArgs, FriendAcceptArgs, FriendAddArgs, FriendCancelArgs,
                FriendDeclineArgs, FriendRemoveArgs, GroupAddArgs, GroupCreateArgs, GroupLeaveArgs,
                GroupRenameArgs, RingTestArgs, SavedRoomArgs, UserLookupArgs>;

}  // namespace brelk::commands
