/*
 * Turns events from the Matrix sync into the session's own client events and sends them down one
 * channel. The two register functions lock the client, then install handlers that each filter one
 * kind of event, pick out its fields and send the result; apart from the invite handler, which
 * starts a task, they do no further work. Most of the handlers own a copy of the channel's sender,
 * so the channel stays open for as long as they are installed.
 */
#include "base/log/log.h"
#include "base/text/json_read.h"
#include "core/session/handlers.h"
#include "core/session/message_content.h"
#include "platform/matrix/sync_context.h"

namespace brelk::session {

namespace {

constexpr std::string_view kLogTarget = "brelk_core::chat";

using json_read::text_at;
using matrix::EventContext;
using matrix::EventKind;
using nlohmann::json;

// The low 32 bits of an integer index; anything else is 0.
std::int32_t index_of(const json& value) {
  if (value.is_number_integer()) {
    // An unsigned value counts as an integer too and is read by its own type first, so that values
    // beyond the signed range wrap instead of being misread.
    const auto wide = value.is_number_unsigned() ? static_cast<std::int64_t>(value.get<std::uint64_t>())
                                                 : value.get<std::int64_t>();
    // Keeps the bit pattern, not the value: 4'294'967'301 (2^32 + 5) becomes 5, and 3'000'000'000
    // becomes -1'294'967'296.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(wide & 0xFFFFFFFF));
  }
  return 0;
}

// Matrix presence has no "do not disturb", so it travels as the status message "dnd". It counts
// only while online: "unavailable" with "dnd" is still idle, and an unknown or missing presence is
// offline.
std::string app_status(const std::string& presence, const std::string& status_msg) {
  if (presence == "unavailable") {
    return "idle";
  }
  if (presence == "online") {
    return status_msg == "dnd" ? "dnd" : "online";
  }
  return "offline";
}

}  // namespace

void on_event(matrix::Client& client, EventKind kind, std::string type, matrix::EventHandler handler) {
  // A client without a sync context gets no handler, and the caller is not told.
  if (auto sync = client.sync_context()) {
    sync->add_handler(kind, std::move(type), std::move(handler));
  }
}

void on_state(matrix::Client& client, std::string type, matrix::EventHandler handler) {
  // The type is copied here and moved only in the second registration; the other way round this
  // one would get a moved-from string.
  on_event(client, EventKind::state, type, handler);
  on_event(client, EventKind::timeline, std::move(type),
           [handler](const json& event, const EventContext& context) {
             // A sync can deliver a state change in its state section or within the timeline,
             // hence the two registrations. Having a `state_key`, even an empty one, is what marks
             // a timeline event as state.
             if (event.is_object() && event.contains("state_key")) {
               handler(event, context);
             }
           });
}

bool is_redacted(const json& event) {
  // The homeserver adds this field to an event that was already redacted when served; its content
  // is stripped by then, so callers skip it.
  return json_read::object_at(event, "unsigned").contains("redacted_because");
}

void register_chat_handlers(const HandlerContext& context) {
  auto client = context.client.lock();
  if (!client) {
    return;
  }
  on_event(*client, EventKind::timeline, "m.room.message",
           [events = context.events](const json& event, const EventContext& where) mutable {
             if (is_redacted(event)) {
               return;
             }
             if (auto message = timeline_event_to_message(where.room_id, event, where.encrypted())) {
               events.send(std::move(*message));
             }
           });
  on_event(
      *client, EventKind::timeline, "",
      [events = context.events](const json& event, const EventContext& where) mutable {
        if (text_at(event, "type") != "org.zorv.brelk.media_key") {
          return;
        }
        // A key sent in the clear could be read by the homeserver that carries it, so it is
        // dropped before it reaches the state.
        if (!where.encrypted()) {
          LOG_WARN("ignoring unencrypted media key");
          return;
        }
        const json& content = json_read::at(event, "content");
        events.send(state::MediaKeyEvent{where.room_id, text_at(event, "sender"),
                                         text_at(content, "device_id"), text_at(content, "member_id"),
                                         index_of(json_read::at(content, "index")), text_at(content, "key")});
      });
  on_event(*client, EventKind::stripped_state, "m.room.member",
           [context](const json& event, const EventContext& where) {
             // The captured context holds the client weakly. A strong pointer here would form a
             // cycle, as the client's sync context owns this handler, and neither would be freed.
             auto owner = context.client.lock();
             if (owner) {
               // The handler itself cannot wait, so the invite runs as a session task; the task is
               // given the locked client and keeps it alive meanwhile.
               context.tasks->spawn(
                   context.host->invites.handle_own_invite(owner, where.room_id, event, context.events),
                   "own invite");
             }
           });
}

void register_reaction_handlers(const HandlerContext& context) {
  auto client = context.client.lock();
  if (!client) {
    return;
  }
  on_event(*client, EventKind::timeline, "m.reaction",
           [events = context.events](const json& event, const EventContext& where) mutable {
             if (is_redacted(event)) {
               return;
             }
             const json& relation = json_read::at(event, "content", "m.relates_to");
             // Other relations, such as replies or edits, are not reactions and carry no key to
             // count.
             if (text_at(relation, "rel_type") != "m.annotation") {
               return;
             }
             events.send(state::ReactionEvent{where.room_id, text_at(event, "event_id"),
                                              text_at(relation, "event_id"), text_at(relation, "key"),
                                              text_at(event, "sender")});
           });
  on_event(*client, EventKind::presence, "",
           [events = context.events](const json& event, const EventContext&) mutable {
             const json& content = json_read::at(event, "content");
             events.send(state::PresenceEvent{
                 text_at(event, "sender"),
                 app_status(text_at(content, "presence"), text_at(content, "status_msg"))});
           });
  on_state(*client, "org.matrix.msc3401.call.member",
           [events = context.events](const json&, const EventContext& where) mutable {
             // Only the room is passed on, not the membership itself: the event says that the
             // call's members changed, not how.
             events.send(state::CallMembersEvent{where.room_id});
           });
}

}  // namespace brelk::session
