#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/records/account.h"
#include "base/records/attachment.h"
#include "base/records/connection.h"

// What the session's Matrix handlers and tasks report to the application state, one value at a time
// over the session's client event channel. All ids are Matrix ids as text; times are milliseconds since
// the Unix epoch.
namespace brelk::state {

// A new message of a room's timeline, its content already read for the UI.
struct MessageEvent {
  std::string room;
  std::string event_id;
  std::string sender;
  std::uint64_t ts = 0;
  std::optional<std::string> transaction_id;  // set on messages this device sent
  std::optional<std::string> reply_to;
  std::optional<std::string> thread;
  std::vector<std::string> mentions;  // at most 500
  std::optional<std::string> forwarded_from;
  std::optional<nlohmann::json> poll;
  std::string text;                       // body without the quoted reply fallback
  std::string msgtype;                    // "m.text", "m.image", ... or a custom type
  std::optional<records::FileMeta> file;  // extra: the media details for the UI
  nlohmann::json content = nullptr;       // the event's content as it came, for what the above leaves out
  bool encrypted = false;
};

struct MediaKeyEvent {
  std::string room;
  std::string sender;
  std::string device_id;
  std::string member_id;
  std::int32_t index = 0;
  std::string key;  // base64 of 32 bytes, unchecked
};

struct AddedToRoomEvent {
  std::string room;
};

struct ConnectionEvent {
  records::SyncStatus status;
};

struct UndecryptableEvent {
  std::string room;
  std::string event_id;
  std::string sender;
  std::uint64_t ts = 0;
  bool final = false;  // decryption given up for good
};

struct MessageEditedEvent {
  std::string room;
  std::string event_id;              // the edited message
  std::string text;                  // body of the new content
  nlohmann::json content = nullptr;  // the new content
  std::string sender;
  std::uint64_t ts = 0;
};

// A room's timeline came with a gap before its new events.
struct RoomActivityEvent {
  std::string room;
  std::optional<std::string> prev_batch;
  std::uint64_t ts = 0;
};

struct RedactedEvent {
  std::string room;
  std::string event_id;
};

struct ReceiptEvent {
  std::string room;
  std::string event_id;
  std::string user;
};

struct NewSignInEvent {
  std::string device_id;
  std::string display_name;  // "" when none
};

struct InviteJoinedRoomEvent {
  std::string room;
};

struct InviteJoinedServerEvent {
  std::string room;
};

// An invitation left for the user to answer, and one the user's rules declined.
struct InvitePendingEvent {
  std::string room;
};
struct InviteDeclinedEvent {
  std::string room;
};

struct TypingEvent {
  std::string room;
  std::vector<std::string> users;  // without the signed-in user
};

// A device-verification flow for `brelk://verify`.
struct VerificationEvent {
  records::VerificationFlow flow;
};

struct ReactionEvent {
  std::string room;
  std::string event_id;   // the reaction
  std::string target_id;  // the reacted-to message
  std::string key;
  std::string sender;
};

struct PresenceEvent {
  std::string user;
  std::string status;  // online, idle, dnd, offline
};

struct CallMembersEvent {
  std::string room;
};

// The room's pinned messages or the user's tags of it (favourite, archived) changed: the page shows them.
struct RoomMarksEvent {
  std::string room;
};

using ClientEvent = std::variant<MessageEvent, MediaKeyEvent, AddedToRoomEvent, ConnectionEvent,
                                 UndecryptableEvent, MessageEditedEvent, RoomActivityEvent, RedactedEvent,
                                 ReceiptEvent, NewSignInEvent, InviteJoinedRoomEvent, InviteJoinedServerEvent,
                                 TypingEvent, VerificationEvent, ReactionEvent, PresenceEvent,
                                 CallMembersEvent, RoomMarksEvent, InvitePendingEvent, InviteDeclinedEvent>;

}  // namespace brelk::state
