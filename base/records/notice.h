#pragma once

// Notices (`brelk://notice` {code, args}): short, passing messages the page turns into a toast, a sound
// or a change of scene. The back end sends only the code and its arguments; the page chooses the text.
// Every code is declared here with the arguments it carries, and sent through `emit_notice`:
//
//   records::emit_notice<NoticeCode::invited>(shell, {.room = room, .name = name});

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "base/records/page_event.h"
#include "base/records/record.h"
#include "base/records/tagged_union.h"

namespace brelk::records {

enum class NoticeCode {
  back_online,
  invited,
  message,
  message_sound,
  route,
  sfu_fallback,
  mic_missing,
  out_missing,
  no_mic,
  mic_gone,
  out_gone,
  voice_elsewhere,
  voice_back,
  voice_ended,
  server_muted,
  server_unmuted,
  left_alone,
  camera_lost,
  voice_moving,
  voice_moved,
  friend_request,
  call_ring,
  call_missed,
  call_declined,
  call_declined_one,
  call_no_answer,
  call_ended,
  channel_deleted,
  space_deleted,
};

template <>
struct EnumNames<NoticeCode> {
  static constexpr std::string_view type_name = "NoticeCode";
  static constexpr std::array<std::string_view, 29> names{
      "back_online",    "invited",         "message",         "message_sound", "route",
      "sfu_fallback",   "mic_missing",     "out_missing",     "no_mic",        "mic_gone",
      "out_gone",       "voice_elsewhere", "voice_back",      "voice_ended",   "server_muted",
      "server_unmuted", "left_alone",      "camera_lost",     "voice_moving",  "voice_moved",
      "friend_request", "call_ring",       "call_missed",     "call_declined", "call_declined_one",
      "call_no_answer", "call_ended",      "channel_deleted", "space_deleted",
  };
};

// ---- arguments, one record per shape ----

struct NoNoticeArgs {
  static constexpr std::string_view record_name = "NoNoticeArgs";
  static constexpr auto fields() { return std::tuple{}; }
  bool operator==(const NoNoticeArgs&) const = default;
};

// A room and its name: the room the user was added to, or a deleted channel or server.
struct RoomNoticeArgs {
  std::string room{};
  std::string name{};
  static constexpr std::string_view record_name = "RoomNoticeArgs";
  static constexpr auto fields() {
    return std::tuple{required("room", &RoomNoticeArgs::room), required("name", &RoomNoticeArgs::name)};
  }
  bool operator==(const RoomNoticeArgs&) const = default;
};

// A message in another room while the window is focused; `place` is empty in a direct conversation.
struct MessageNoticeArgs {
  std::string room{};
  std::string who{};
  std::string place{};
  bool mention = false;
  static constexpr std::string_view record_name = "MessageNoticeArgs";
  static constexpr auto fields() {
    using A = MessageNoticeArgs;
    return std::tuple{required("room", &A::room), required("who", &A::who), required("place", &A::place),
                      required("mention", &A::mention)};
  }
  bool operator==(const MessageNoticeArgs&) const = default;
};

// The sound that goes with a desktop notification of a message.
struct MessageSoundNoticeArgs {
  bool mention = false;
  static constexpr std::string_view record_name = "MessageSoundNoticeArgs";
  static constexpr auto fields() { return std::tuple{required("mention", &MessageSoundNoticeArgs::mention)}; }
  bool operator==(const MessageSoundNoticeArgs&) const = default;
};

// The connection router took another path to the homeserver (`detour`), or the direct one again.
struct RouteNoticeArgs {
  bool detour = false;
  static constexpr std::string_view record_name = "RouteNoticeArgs";
  static constexpr auto fields() { return std::tuple{required("detour", &RouteNoticeArgs::detour)}; }
  bool operator==(const RouteNoticeArgs&) const = default;
};

// The media servers by host: the one that failed and the one the call went to.
struct SfuFallbackNoticeArgs {
  std::string from{};
  std::string to{};
  static constexpr std::string_view record_name = "SfuFallbackNoticeArgs";
  static constexpr auto fields() {
    return std::tuple{required("from", &SfuFallbackNoticeArgs::from),
                      required("to", &SfuFallbackNoticeArgs::to)};
  }
  bool operator==(const SfuFallbackNoticeArgs&) const = default;
};

// A device by the name the user knows it by ("" when it has none).
struct DeviceNoticeArgs {
  std::string name{};
  static constexpr std::string_view record_name = "DeviceNoticeArgs";
  static constexpr auto fields() { return std::tuple{required("name", &DeviceNoticeArgs::name)}; }
  bool operator==(const DeviceNoticeArgs&) const = default;
};

// A device that disappeared, and the default the sound now goes to or comes from ("" when none).
struct DeviceGoneNoticeArgs {
  std::string name{};
  std::string now{};
  static constexpr std::string_view record_name = "DeviceGoneNoticeArgs";
  static constexpr auto fields() {
    return std::tuple{required("name", &DeviceGoneNoticeArgs::name),
                      required("now", &DeviceGoneNoticeArgs::now)};
  }
  bool operator==(const DeviceGoneNoticeArgs&) const = default;
};

// The voice channel ("voice:" and its room id) that this device left, none when it was in none.
struct VoiceElsewhereNoticeArgs {
  std::optional<std::string> room{};
  static constexpr std::string_view record_name = "VoiceElsewhereNoticeArgs";
  static constexpr auto fields() { return std::tuple{optional("room", &VoiceElsewhereNoticeArgs::room)}; }
  bool operator==(const VoiceElsewhereNoticeArgs&) const = default;
};

// Why the voice session ended ("server", "network", "other", "kicked", …), and the moderator's name when
// one removed the user.
struct VoiceEndedNoticeArgs {
  std::string reason{};
  std::optional<std::string> by{};
  static constexpr std::string_view record_name = "VoiceEndedNoticeArgs";
  static constexpr auto fields() {
    return std::tuple{required("reason", &VoiceEndedNoticeArgs::reason),
                      omit_when_default(optional("by", &VoiceEndedNoticeArgs::by))};
  }
  bool operator==(const VoiceEndedNoticeArgs&) const = default;
};

// Muted for everyone in the voice channel; `by` is "moderator" when a moderator's mute was seen.
struct ServerMutedNoticeArgs {
  std::optional<std::string> by{};
  static constexpr std::string_view record_name = "ServerMutedNoticeArgs";
  static constexpr auto fields() {
    return std::tuple{omit_when_default(optional("by", &ServerMutedNoticeArgs::by))};
  }
  bool operator==(const ServerMutedNoticeArgs&) const = default;
};

// A moderator (`by`) is moving the user to the voice channel named `name`.
struct VoiceMovingNoticeArgs {
  std::string by{};
  std::string name{};
  static constexpr std::string_view record_name = "VoiceMovingNoticeArgs";
  static constexpr auto fields() {
    return std::tuple{required("by", &VoiceMovingNoticeArgs::by),
                      required("name", &VoiceMovingNoticeArgs::name)};
  }
  bool operator==(const VoiceMovingNoticeArgs&) const = default;
};

// The move is done; `to` is "voice:" and the target room id.
struct VoiceMovedNoticeArgs {
  std::string by{};
  std::string to{};
  std::string name{};
  static constexpr std::string_view record_name = "VoiceMovedNoticeArgs";
  static constexpr auto fields() {
    using A = VoiceMovedNoticeArgs;
    return std::tuple{required("by", &A::by), required("to", &A::to), required("name", &A::name)};
  }
  bool operator==(const VoiceMovedNoticeArgs&) const = default;
};

// A person by display name and the room of the call or request.
struct PeerNoticeArgs {
  std::string room{};
  std::string who{};
  static constexpr std::string_view record_name = "PeerNoticeArgs";
  static constexpr auto fields() {
    return std::tuple{required("room", &PeerNoticeArgs::room), required("who", &PeerNoticeArgs::who)};
  }
  bool operator==(const PeerNoticeArgs&) const = default;
};

// An incoming call: in a group `group` is its title.
struct CallRingNoticeArgs {
  std::string room{};
  std::string who{};
  std::optional<std::string> group{};
  bool video = false;
  static constexpr std::string_view record_name = "CallRingNoticeArgs";
  static constexpr auto fields() {
    using A = CallRingNoticeArgs;
    return std::tuple{required("room", &A::room), required("who", &A::who), optional("group", &A::group),
                      required("video", &A::video)};
  }
  bool operator==(const CallRingNoticeArgs&) const = default;
};

// The voice room of a call that ended.
struct CallEndedNoticeArgs {
  std::string room{};
  static constexpr std::string_view record_name = "CallEndedNoticeArgs";
  static constexpr auto fields() { return std::tuple{required("room", &CallEndedNoticeArgs::room)}; }
  bool operator==(const CallEndedNoticeArgs&) const = default;
};

// ---- the notice ----

struct NoticeKeys {
  static constexpr std::string_view type_name = "Notice";
  static constexpr std::string_view tag_key = "code";
  static constexpr std::string_view body_key = "args";
};

// clang-format off
using Notice = TaggedUnion<
    NoticeKeys,
    Case<NoticeCode::back_online, NoNoticeArgs>,
    Case<NoticeCode::invited, RoomNoticeArgs>,
    Case<NoticeCode::message, MessageNoticeArgs>,
    Case<NoticeCode::message_sound, MessageSoundNoticeArgs>,
    Case<NoticeCode::route, RouteNoticeArgs>,
    Case<NoticeCode::sfu_fallback, SfuFallbackNoticeArgs>,
    Case<NoticeCode::mic_missing, DeviceNoticeArgs>,
    Case<NoticeCode::out_missing, DeviceNoticeArgs>,
    Case<NoticeCode::no_mic, DeviceNoticeArgs>,
    Case<NoticeCode::mic_gone, DeviceGoneNoticeArgs>,
    Case<NoticeCode::out_gone, DeviceGoneNoticeArgs>,
    Case<NoticeCode::voice_elsewhere, VoiceElsewhereNoticeArgs>,
    Case<NoticeCode::voice_back, NoNoticeArgs>,
    Case<NoticeCode::voice_ended, VoiceEndedNoticeArgs>,
    Case<NoticeCode::server_muted, ServerMutedNoticeArgs>,
    Case<NoticeCode::server_unmuted, NoNoticeArgs>,
    Case<NoticeCode::left_alone, NoNoticeArgs>,
    Case<NoticeCode::camera_lost, DeviceNoticeArgs>,
    Case<NoticeCode::voice_moving, VoiceMovingNoticeArgs>,
    Case<NoticeCode::voice_moved, VoiceMovedNoticeArgs>,
    Case<NoticeCode::friend_request, PeerNoticeArgs>,
    Case<NoticeCode::call_ring, CallRingNoticeArgs>,
    Case<NoticeCode::call_missed, PeerNoticeArgs>,
    Case<NoticeCode::call_declined, PeerNoticeArgs>,
    Case<NoticeCode::call_declined_one, PeerNoticeArgs>,
    Case<NoticeCode::call_no_answer, PeerNoticeArgs>,
    Case<NoticeCode::call_ended, CallEndedNoticeArgs>,
    Case<NoticeCode::channel_deleted, RoomNoticeArgs>,
    Case<NoticeCode::space_deleted, RoomNoticeArgs>>;
// clang-format on

template <NoticeCode C>
using NoticeArgs = Notice::body<C>;

template <NoticeCode C>
Notice notice(NoticeArgs<C> args) {
  return Notice::make<C>(std::move(args));
}

struct NoticeEvent {
  static constexpr std::string_view name = "brelk://notice";
  using payload = Notice;
};

// Lost when no window is there to receive it: notices are neither queued nor repeated. Callable with or
// without the state lock.
template <class Outlet>
void emit_notice(Outlet& outlet, const Notice& notice) {
  emit_event<NoticeEvent>(outlet, notice);
}

template <NoticeCode C, class Outlet>
void emit_notice(Outlet& outlet, NoticeArgs<C> args) {
  emit_event<NoticeEvent>(outlet, Notice::make<C>(std::move(args)));
}

}  // namespace brelk::records
