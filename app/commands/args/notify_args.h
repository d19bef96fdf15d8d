/*
 * Describes the commands for notification rules, preferences and hotkeys as structs of arguments,
 * with a constant row and an answer type beside them. A struct that takes arguments also has
 * fields(), which maps JSON keys to members; records such as PrefsPatch and Hotkeys arrive nested
 * under a single key. NotifyCommandList gathers the structs into one type.
 */
#pragma once

// The commands of notifications, preferences and push-to-talk keys.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <tuple>

#include "app/commands/command_record.h"
#include "base/records/connection.h"
#include "base/records/notify_rules.h"
#include "base/records/settings_args.h"

namespace brelk::commands {

struct CorePrefsArgs {
  static constexpr CommandRow row{"brelk_core_prefs", 22, Mode::task, kApp | kState};
  using answer = void;
  records::PrefsPatch prefs;
  static constexpr auto fields() { return std::tuple{field("prefs", &CorePrefsArgs::prefs)}; }
};

// Takes no arguments and so has no fields(); the same holds for TakeOpenRoomArgs.
struct GetNotifyPrefsArgs {
  static constexpr CommandRow row{"brelk_get_notify_prefs", 22, Mode::task, kState};
  using answer = records::NotifyPrefs;
};

struct NotifyResetArgs {
  static constexpr CommandRow row{"brelk_notify_reset", 22, Mode::task, kApp | kState};
  using answer = void;
  // A reset can be asked for without a room, whereas NotifySetArgs keeps its room in a plain
  // string.
  std::optional<std::string> room_id;
  static constexpr auto fields() { return std::tuple{field("roomId", &NotifyResetArgs::room_id)}; }
};

struct NotifySetArgs {
  static constexpr CommandRow row{"brelk_notify_set", 22, Mode::task, kApp | kState};
  using answer = records::RoomNotifyRule;
  std::string room_id;
  // This and the next two members are optional one by one: {"roomId": "!r", "muteMin": 0} carries
  // an unmute and gives no level and no suppressEveryone.
  std::optional<records::Level> level;
  // Minutes; 0 unmutes, a negative number mutes until the user unmutes.
  std::optional<std::int64_t> mute_min;
  // A held false differs from no value, so check for presence before reading it.
  std::optional<bool> suppress_everyone;
  static constexpr auto fields() {
    return std::tuple{field("roomId", &NotifySetArgs::room_id), field("level", &NotifySetArgs::level),
                      field("muteMin", &NotifySetArgs::mute_min),
                      field("suppressEveryone", &NotifySetArgs::suppress_everyone)};
  }
};

// An answer without a value means there is no room to give.
struct TakeOpenRoomArgs {
  static constexpr CommandRow row{"brelk_take_open_room", 22, Mode::task, kState};
  using answer = std::optional<std::string>;
};

struct TestNotificationArgs {
  // The one row in this list without kState.
  static constexpr CommandRow row{"brelk_test_notification", 22, Mode::task, kApp};
  using answer = void;
  std::string title;
  std::string body;
  static constexpr auto fields() {
    return std::tuple{field("title", &TestNotificationArgs::title),
                      field("body", &TestNotificationArgs::body)};
  }
};

struct HotkeysArgs {
  static constexpr CommandRow row{"brelk_hotkeys", 24, Mode::task, kApp | kState};
  using answer = std::optional<std::string>;
  records::Hotkeys keys;
  static constexpr auto fields() { return std::tuple{field("keys", &HotkeysArgs::keys)}; }
};

struct PttArgs {
  static constexpr CommandRow row{"brelk_ptt", 24, Mode::task, kState};
  // The mode now in force: 0 with a key, 255 without one.
  using answer = std::uint8_t;
  // A call without a key is a valid request, the one that the answer 255 belongs to.
  std::optional<std::string> key;
  static constexpr auto fields() { return std::tuple{field("key", &PttArgs::key)}; }
};

using NotifyCommandList = CommandList<CorePrefsArgs, GetNotifyPrefsArgs, NotifyResetArgs, NotifySetArgs,
                                      TakeOpenRoomArgs, TestNotificationArgs, HotkeysArgs, PttArgs>;

}  // namespace brelk::commands
