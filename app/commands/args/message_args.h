/*
 * Declares the argument structs of the message and room commands. A struct holds the values of one
 * call, a constant row with the command's name and flags, an answer alias for the type of its
 * reply, and fields(), which ties JSON keys to the members they fill. The structs have no
 * behaviour of their own; MessageCommandList at the end gathers them, and a new struct joins the
 * set only by being named there. The key strings are what callers depend on, so a member can be
 * renamed freely while a key cannot. The codec for poll drafts stands ahead of the struct that
 * needs it.
 */
#pragma once

// The commands of messages and rooms: sending, editing, reading, pins, reactions, room flags.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/commands/answers/message_answers.h"
#include "app/commands/command_record.h"
#include "base/records/account.h"
#include "base/records/poll_draft.h"
#include "core/snapshot/page_messages.h"

namespace brelk::commands {

// The members are plain strings, so the struct cannot record that a key was missing: an empty
// room_id looks the same as one sent as "".
struct DeleteArgs {
  // Four values are given and the rest of CommandRow keeps its defaults; commands with a raw body
  // or a bytes answer have to spell those out.
  static constexpr CommandRow row{"brelk_delete", 4, Mode::task, kState};
  using answer = void;
  std::string room_id;
  std::string event_id;
  // Keys and members are paired by hand. Both members are std::string, so swapping the two
  // pointers would still compile and would put the event id in the room's place.
  static constexpr auto fields() {
    return std::tuple{field("roomId", &DeleteArgs::room_id), field("eventId", &DeleteArgs::event_id)};
  }
};

// Works on a bare id without a room, as RetrySendArgs does, whereas DeleteArgs names its target by
// room and event.
struct DiscardArgs {
  static constexpr CommandRow row{"brelk_discard", 4, Mode::task, kApp | kState};
  using answer = void;
  std::string id;
  static constexpr auto fields() { return std::tuple{field("id", &DiscardArgs::id)}; }
};

// Has no place for mentions, a reply or a thread, so an edit cannot pass on what SendArgs can.
struct EditArgs {
  static constexpr CommandRow row{"brelk_edit", 4, Mode::task, kState};
  using answer = void;
  std::string room_id;
  std::string event_id;
  std::string text;
  static constexpr auto fields() {
    return std::tuple{field("roomId", &EditArgs::room_id), field("eventId", &EditArgs::event_id),
                      field("text", &EditArgs::text)};
  }
};

// The caller gets no new id back from a retry, unlike from SendArgs.
struct RetrySendArgs {
  static constexpr CommandRow row{"brelk_retry_send", 4, Mode::task, kApp | kState};
  using answer = void;
  std::string id;
  static constexpr auto fields() { return std::tuple{field("id", &RetrySendArgs::id)}; }
};

// The answer is an outbox id, not an event id, so it does not belong in the eventId of the other
// commands.
struct SendArgs {
  static constexpr CommandRow row{"brelk_send", 4, Mode::task, kApp | kState};
  using answer = std::string;  // the outbox id of the message
  std::string room_id;
  std::string text;
  std::optional<std::string> reply_to;
  // Three states are possible: no value, an empty list and a filled list. Turning this into a
  // plain vector would merge the first two, and a caller that says nothing about mentions would
  // look like one that names nobody.
  std::optional<std::vector<std::string>> mentions;
  std::optional<std::string> thread;
  static constexpr auto fields() {
    return std::tuple{field("roomId", &SendArgs::room_id), field("text", &SendArgs::text),
                      field("replyTo", &SendArgs::reply_to), field("mentions", &SendArgs::mentions),
                      field("thread", &SendArgs::thread)};
  }
};

struct ClearHistoryArgs {
  static constexpr CommandRow row{"brelk_clear_history", 9, Mode::task, kApp | kState};
  using answer = void;
  std::string room_id;
  static constexpr auto fields() { return std::tuple{field("roomId", &ClearHistoryArgs::room_id)}; }
};

// The reply is a place on disk and not the content; FileBytesArgs is the command that answers with
// bytes.
struct DownloadArgs {
  static constexpr CommandRow row{"brelk_download", 9, Mode::task, kApp | kState};
  using answer = std::string;  // where the file was saved
  std::string room_id;
  std::string event_id;
  static constexpr auto fields() {
    return std::tuple{field("roomId", &DownloadArgs::room_id), field("eventId", &DownloadArgs::event_id)};
  }
};

struct ForwardArgs {
  static constexpr CommandRow row{"brelk_forward", 9, Mode::task, kState};
  using answer = void;
  std::string room_id;
  std::string event_id;
  // One call can name several targets. The type itself allows an empty list and repeated entries.
  std::vector<std::string> to;
  // No value and "" stay distinct here, so test for presence before reading the text.
  std::optional<std::string> text;
  static constexpr auto fields() {
    return std::tuple{field("roomId", &ForwardArgs::room_id), field("eventId", &ForwardArgs::event_id),
                      field("to", &ForwardArgs::to), field("text", &ForwardArgs::text)};
  }
};

// Answers nothing, while HistoryMoreArgs takes the same single argument and hands back a
// HistoryMore value.
struct HistoryArgs {
  static constexpr CommandRow row{"brelk_history", 9, Mode::task, kApp | kState};
  using answer = void;
  std::string room_id;
  static constexpr auto fields() { return std::tuple{field("roomId", &HistoryArgs::room_id)}; }
};

struct HistoryMoreArgs {
  static constexpr CommandRow row{"brelk_history_more", 9, Mode::task, kApp | kState};
  using answer = HistoryMore;
  std::string room_id;
  static constexpr auto fields() { return std::tuple{field("roomId", &HistoryMoreArgs::room_id)}; }
};

// Names only the room; ReadArgs is the command that can also carry an event and the public flag.
struct MarkReadArgs {
  static constexpr CommandRow row{"brelk_mark_read", 9, Mode::task, kApp | kState};
  using answer = void;
  std::string room_id;
  static constexpr auto fields() { return std::tuple{field("roomId", &MarkReadArgs::room_id)}; }
};

// Needs an event besides the room, so it is not the plain mirror of MarkReadArgs.
struct MarkUnreadArgs {
  static constexpr CommandRow row{"brelk_mark_unread", 9, Mode::task, kApp | kState};
  using answer = void;
  std::string room_id;
  std::string event_id;
  static constexpr auto fields() {
    return std::tuple{field("roomId", &MarkUnreadArgs::room_id), field("eventId", &MarkUnreadArgs::event_id)};
  }
};

struct PinArgs {
  static constexpr CommandRow row{"brelk_pin", 9, Mode::task, kApp | kState};
  using answer = void;
  std::string room_id;
  std::string event_id;
  // The flag gives the direction, so setting and clearing a pin share one command. A default-built
  // value has it off.
  bool on = false;
  static constexpr auto fields() {
    return std::tuple{field("roomId", &PinArgs::room_id), field("eventId", &PinArgs::event_id),
                      field("on", &PinArgs::on)};
  }
};

// One letter away from PinArgs, but this one answers with a list of messages and takes no event or
// flag.
struct PinsArgs {
  static constexpr CommandRow row{"brelk_pins", 9, Mode::task, kState};
  using answer = std::vector<snapshot::page::MessageView>;  // the pinned messages, written as the snapshot's
  std::string room_id;
  static constexpr auto fields() { return std::tuple{field("roomId", &PinsArgs::room_id)}; }
};

struct ReactArgs {
  static constexpr CommandRow row{"brelk_react", 9, Mode::task, kApp | kState};
  using answer = void;
  std::string room_id;
  // The JSON key is target, not eventId as in the neighbouring commands, so a caller that sends
  // eventId does not fill this member.
  std::string target;
  std::string key;
  static constexpr auto fields() {
    return std::tuple{field("roomId", &ReactArgs::room_id), field("target", &ReactArgs::target),
                      field("key", &ReactArgs::key)};
  }
};

struct ReadArgs {
  static constexpr CommandRow row{"brelk_read", 9, Mode::task, kApp | kState};
  using answer = void;
  std::string room_id;
  std::optional<std::string> event_id;
  // The key is "public", a C++ keyword, so the member needs another name. The optional has three
  // states, and a bare if (is_public) is true even when it holds false; check for presence first,
  // then read the value.
  std::optional<bool> is_public;
  static constexpr auto fields() {
    return std::tuple{field("roomId", &ReadArgs::room_id), field("eventId", &ReadArgs::event_id),
                      field("public", &ReadArgs::is_public)};
  }
};

struct ReadByArgs {
  static constexpr CommandRow row{"brelk_read_by", 9, Mode::task, kState};
  using answer = std::vector<std::string>;  // the ids of who has read it
  std::string room_id;
  std::string event_id;
  static constexpr auto fields() {
    return std::tuple{field("roomId", &ReadByArgs::room_id), field("eventId", &ReadByArgs::event_id)};
  }
};

struct ReportArgs {
  static constexpr CommandRow row{"brelk_report", 9, Mode::task, kState};
  using answer = void;
  std::string room_id;
  std::string event_id;
  std::string reason;
  static constexpr auto fields() {
    return std::tuple{field("roomId", &ReportArgs::room_id), field("eventId", &ReportArgs::event_id),
                      field("reason", &ReportArgs::reason)};
  }
};

struct RoomPermsArgs {
  static constexpr CommandRow row{"brelk_room_perms", 9, Mode::task, kState};
  using answer = records::RoomPerms;
  std::string room_id;
  static constexpr auto fields() { return std::tuple{field("roomId", &RoomPermsArgs::room_id)}; }
};

// Any value reads as a poll: only what a draft keeps is taken from it.
template <>
struct ArgCodec<records::PollDraft> {
  // Lets JSON of any kind through to read(), so a string or a number is not turned away by its
  // type. The specialization has to be declared before the first use that would instantiate
  // ArgCodec for PollDraft, hence its place above SendPollArgs.
  static constexpr ArgType type = ArgType::any;
  // The place of the argument has no name because the body does not use it.
  static std::expected<records::PollDraft, std::string> read(const ArgPlace&, const nlohmann::json& value) {
    return records::read_poll_draft(value);
  }
};

struct SendPollArgs {
  static constexpr CommandRow row{"brelk_send_poll", 9, Mode::task, kApp | kState};
  using answer = void;
  std::string room_id;
  // Filled through the codec above, from one nested value under "poll" and not from keys beside
  // roomId.
  records::PollDraft poll;
  static constexpr auto fields() {
    return std::tuple{field("roomId", &SendPollArgs::room_id), field("poll", &SendPollArgs::poll)};
  }
};

struct SetArchivedArgs {
  static constexpr CommandRow row{"brelk_set_archived", 9, Mode::task, kApp | kState};
  using answer = void;
  std::string room_id;
  bool on = false;
  static constexpr auto fields() {
    return std::tuple{field("roomId", &SetArchivedArgs::room_id), field("on", &SetArchivedArgs::on)};
  }
};

struct SetFavouriteArgs {
  static constexpr CommandRow row{"brelk_set_favourite", 9, Mode::task, kApp | kState};
  using answer = void;
  std::string room_id;
  bool on = false;
  // Zero is a number like any other here: test the optional for presence, not the order against 0.
  std::optional<double> order;
  static constexpr auto fields() {
    return std::tuple{field("roomId", &SetFavouriteArgs::room_id), field("on", &SetFavouriteArgs::on),
                      field("order", &SetFavouriteArgs::order)};
  }
};

struct TypingArgs {
  static constexpr CommandRow row{"brelk_typing", 9, Mode::task, kState};
  using answer = void;
  std::string room_id;
  bool on = false;
  static constexpr auto fields() {
    return std::tuple{field("roomId", &TypingArgs::room_id), field("on", &TypingArgs::on)};
  }
};

struct ViewArgs {
  static constexpr CommandRow row{"brelk_view", 9, Mode::task, kApp | kState};
  using answer = void;
  // Without a value the call names no room. focused is a separate member, so either state of it
  // can come with or without a room.
  std::optional<std::string> room_id;
  bool focused = false;
  static constexpr auto fields() {
    return std::tuple{field("roomId", &ViewArgs::room_id), field("focused", &ViewArgs::focused)};
  }
};

using MessageCommandList =
    CommandList<DeleteArgs, DiscardArgs, EditArgs, RetrySendArgs, SendArgs, ClearHistoryArgs, DownloadArgs,
                ForwardArgs, HistoryArgs, HistoryMoreArgs, MarkReadArgs, MarkUnreadArgs, PinArgs, PinsArgs,
                ReactArgs, ReadArgs, ReadByArgs, ReportArgs, RoomPermsArgs, SendPollArgs, SetArchivedArgs,
                SetFavouriteArgs, TypingArgs, ViewArgs>;

}  // namespace brelk::commands
