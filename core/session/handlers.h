#pragma once

#include <memory>
#include <string>

#include "base/own/shared.h"
#include "core/state/session_hooks.h"
#include "platform/matrix/client.h"
#include "platform/matrix/sync.h"

// The Matrix event handlers a session registers on its client. They never take the state lock: each
// sends what it found over a channel (or starts a session task) and returns.
namespace brelk::session {

using state::ClientEventSender;

// What the handlers of one session share.
struct HandlerContext {
  std::weak_ptr<matrix::Client> client;  // weak: the handlers live inside the client
  ClientEventSender events;
  Shared<const state::SessionHost> host;
  Shared<state::SessionTasks> tasks;
  rt::Clock& clock;
};

// Chat: new and edited messages, media keys of calls, invitations of the user.
void register_chat_handlers(const HandlerContext& context);
// Social: reactions, presence as an app status, call membership changes.
void register_reaction_handlers(const HandlerContext& context);
// Live: undecryptable messages (with their retry), redactions, other users' read receipts.
void register_live_handlers(const HandlerContext& context);
// Device-verification requests and typing.
void register_verification_and_typing_handlers(const HandlerContext& context);
// Pinned messages and the user's room tags, which the snapshot shows.
void register_room_marks_handlers(const HandlerContext& context);
// The notification rules of the account data, to the rules channel.
void register_notify_rules_handler(matrix::Client& client, rt::UnboundedSender<records::Rules> rules);

// Registration helpers.
void on_event(matrix::Client& client, matrix::EventKind kind, std::string type, matrix::EventHandler handler);
// Room state events, from the state section or the timeline.
void on_state(matrix::Client& client, std::string type, matrix::EventHandler handler);
// The event carries its redaction.
bool is_redacted(const nlohmann::json& event);

}  // namespace brelk::session
