/*
 * Turns raw sync events into client events on the session's channel and runs the two longer jobs
 * behind them. An undecryptable message is reported at once as not final, then a retry task
 * fetches and decrypts it again until it can send the message or runs out of waits. A second task
 * reports joined rooms whose timeline was cut short by the sync. Handlers hold the client weakly
 * and lock it when an event needs it, while a running retry owns it.
 */
#include "core/session/live_handlers.h"

#include <algorithm>
#include <limits>

#include "base/log/log.h"
#include "base/text/json_read.h"
#include "core/session/message_content.h"
#include "core/state/app_state.h"
#include "platform/matrix/encryption.h"

namespace brelk::session {

namespace {

constexpr std::string_view kLogTarget = "brelk_core::live";

using json_read::text_at;
using matrix::EventContext;
using matrix::EventKind;
using nlohmann::json;

// A fetched event tried again with the keys the device holds now.
struct Redecrypted {
  std::optional<json> event;  // the clear event
  bool key_missing = true;    // the room key (or its message index) is not there, or was withheld
};

// These are the failures that a room key arriving later can cure. For other reasons the retry goes
// on through its waits but sends no final notice.
bool is_key_missing(matrix::crypto::DecryptionFailure reason) {
  using enum matrix::crypto::DecryptionFailure;
  return reason == missing_key || reason == withheld || reason == unknown_message_index;
}

// Without encryption on this device every key counts as missing.
rt::Task<Redecrypted> decrypt_again(std::shared_ptr<matrix::Client> client, std::string room, json event) {
  auto encryption = matrix::device_encryption(client);
  if (!encryption) {
    // The default result has no event and key_missing set, so the caller sends its final notice.
    co_return Redecrypted{};
  }
  auto clear = co_await encryption->decrypt(std::move(room), std::move(event));
  if (!clear) {
    co_return Redecrypted{.event = std::nullopt, .key_missing = is_key_missing(clear.error().reason)};
  }
  // The result is passed on as a plain event; that it was encrypted travels separately, in the
  // caller's was_encrypted.
  clear->erase("encryption_info");
  co_return Redecrypted{.event = std::move(*clear), .key_missing = false};
}

}  // namespace

bool is_call_key_relation(const json& content) {
  return text_at(content, "m.relates_to", "rel_type") == "org.zorv.brelk.call_key";
}

// Tries once after each wait in kDecryptRetryWaits and returns at the first message it can send.
// The final notice goes out at most once and does not end the loop, so a key that comes later
// still delivers the message. After the last wait the task ends without a further event. The
// strings are taken by value because they must outlive the suspensions; clock is a reference and
// has to outlive the task.
rt::Task<void> run_decrypt_retry_task(std::shared_ptr<matrix::Client> client, std::string room,
                                      std::string event_id, ClientEventSender events, rt::Clock& clock) {
  bool final_sent = false;
  for (auto wait : kDecryptRetryWaits) {
    co_await clock.sleep_for(wait);
    auto fetched = co_await client->event(room, event_id);
    // A failed fetch uses up this wait and is not reported; the next wait follows.
    if (!fetched) {
      continue;
    }
    json event = std::move(*fetched);
    const bool was_encrypted = text_at(event, "type") == "m.room.encrypted";
    Redecrypted outcome;
    if (was_encrypted) {
      // Decrypts a copy, because the final notice below still needs the sender and time of the
      // fetched event.
      outcome = co_await decrypt_again(client, room, event);
    } else {
      outcome.event = event;
    }
    if (outcome.event) {
      // An event that is readable but gives no message sends nothing, not even the notice, since
      // no key is missing.
      if (auto message = timeline_event_to_message(room, *outcome.event, was_encrypted)) {
        events.send(std::move(*message));
        co_return;
      }
      continue;
    }
    if (outcome.key_missing && !final_sent) {
      final_sent = true;
      events.send(state::UndecryptableEvent{room, event_id, text_at(event, "sender"),
                                            json_read::nonneg_i64_at(event, "origin_server_ts").value_or(0),
                                            true});
    }
  }
}

// Runs until the broadcast closes. Each limited timeline of a joined room gives one event with the
// room's prev_batch token and the earliest time among the events that did arrive.
rt::Task<void> run_room_activity_task(matrix::RoomUpdateReceiver updates, ClientEventSender events,
                                      rt::Clock& clock) {
  for (;;) {
    auto item = co_await updates.receive();
    if (std::holds_alternative<rt::BroadcastClosed>(item)) {
      co_return;
    }
    // The skipped updates are no longer available, just their number, so the loop logs it and goes
    // on with the next one.
    if (const auto* lagged = std::get_if<rt::Lagged<std::shared_ptr<const matrix::RoomUpdates>>>(&item)) {
      LOG_WARN("sync updates: {} skipped", lagged->skipped);
      continue;
    }
    const auto& update = std::get<std::shared_ptr<const matrix::RoomUpdates>>(item);
    for (const auto& [room, timeline] : update->joined) {
      if (!timeline.limited) {
        continue;
      }
      std::optional<std::uint64_t> earliest;
      for (const auto& event : timeline.events) {
        if (auto ts = json_read::nonneg_i64_at(event, "origin_server_ts")) {
          // Starting from the largest value lets the first timestamp win: 70 and then 50 give 50.
          // Events without a valid time are passed over.
          earliest = std::min(earliest.value_or(std::numeric_limits<std::uint64_t>::max()), *ts);
        }
      }
      // If no event had a usable time, or the timeline is empty, the current time stands in.
      events.send(state::RoomActivityEvent{room, timeline.prev_batch,
                                           earliest.value_or(state::now_ms(clock.system_now()))});
    }
  }
}

void register_live_handlers(const HandlerContext& context) {
  auto client = context.client.lock();
  if (!client) {
    return;
  }
  on_event(*client, EventKind::timeline, "m.room.encrypted",
           [context](const json& event, const EventContext& where) {
             // Neither a redacted event nor a call key gives a notice or starts a retry.
             if (is_redacted(event) || is_call_key_relation(json_read::at(event, "content"))) {
               return;
             }
             // The lambda is not mutable, so its captured sender is const; this copy does the
             // sending.
             auto events = context.events;
             const std::string event_id = text_at(event, "event_id");
             events.send(state::UndecryptableEvent{
                 where.room_id, event_id, text_at(event, "sender"),
                 json_read::nonneg_i64_at(event, "origin_server_ts").value_or(0), false});
             auto owner = context.client.lock();
             // The strong pointer goes into the task and keeps the client alive through all waits.
             // If the client is already gone, the notice above stays the only event.
             if (owner) {
               context.tasks->spawn(
                   run_decrypt_retry_task(owner, where.room_id, event_id, context.events, context.clock),
                   "decrypt retry");
             }
           });
  on_event(*client, EventKind::timeline, "m.room.redaction",
           [events = context.events](const json& event, const EventContext& where) mutable {
             if (is_redacted(event)) {
               return;
             }
             // Newer room versions name the event in the content; older ones at the top.
             std::string redacts = text_at(event, "content", "redacts");
             // The content takes precedence; the top level is read only when the content names
             // nothing. A redaction that names no event in either place is dropped.
             if (redacts.empty()) {
               redacts = text_at(event, "redacts");
             }
             if (!redacts.empty()) {
               events.send(state::RedactedEvent{where.room_id, redacts});
             }
           });
  // Read once here, so the user must be signed in before registration. The typing handler below
  // asks the client again for each event instead.
  const std::string me = client->user_id().value_or("");
  on_event(*client, EventKind::ephemeral, "m.receipt",
           [events = context.events, me](const json& event, const EventContext& where) mutable {
             // The content maps event id to receipt kind to user. Only "m.read" is looked up, so
             // private receipts are never sent on.
             for (const auto& [event_id, kinds] : json_read::object_at(event, "content").items()) {
               for (const auto& [user, receipt] : json_read::object_at(kinds, "m.read").items()) {
                 if (user != me) {
                   events.send(state::ReceiptEvent{where.room_id, event_id, user});
                 }
               }
             }
           });
}

void register_verification_and_typing_handlers(const HandlerContext& context) {
  auto client = context.client.lock();
  if (!client) {
    return;
  }
  context.host->verification.follow_verifications(client, context.events);
  on_event(*client, EventKind::to_device, "m.key.verification.request",
           [context](const json& event, const EventContext&) {
             auto owner = context.client.lock();
             if (!owner) {
               return;
             }
             // A missing sender or transaction id is passed on as empty text, not filtered here.
             context.host->verification.spawn_request_watch(owner, text_at(event, "sender"),
                                                            text_at(event, "content", "transaction_id"),
                                                            context.events);
           });
  on_event(*client, EventKind::ephemeral, "m.typing",
           [context](const json& event, const EventContext& where) {
             auto owner = context.client.lock();
             const std::string me = owner ? owner->user_id().value_or("") : "";
             std::vector<std::string> users;
             for (std::string& id : json_read::strings_of(json_read::at(event, "content", "user_ids"))) {
               if (id != me) {
                 users.push_back(std::move(id));
               }
             }
             auto events = context.events;
             // Sent even when no other user is left, so an emptied list reaches the receiver.
             events.send(state::TypingEvent{where.room_id, std::move(users)});
           });
}

void register_room_marks_handlers(const HandlerContext& context) {
  auto client = context.client.lock();
  if (!client) {
    return;
  }
  // Carries the room and nothing of its pins or tags, which is why one handler can serve both
  // event types.
  auto marks_changed = [events = context.events](const json&, const EventContext& where) mutable {
    events.send(state::RoomMarksEvent{where.room_id});
  };
  on_state(*client, "m.room.pinned_events", marks_changed);
  on_event(*client, EventKind::room_account_data, "m.tag", marks_changed);
}

void register_notify_rules_handler(matrix::Client& client, rt::UnboundedSender<records::Rules> rules) {
  on_event(client, EventKind::global_account_data, "",
           [rules](const json& event, const EventContext&) mutable {
             // The type is compared here, in the handler itself, so other account data such as
             // m.direct ends at this point.
             if (text_at(event, "type") != "org.zorv.brelk.notify") {
               return;
             }
             auto read = records::read_value<records::Rules>(json_read::at(event, "content"));
             // Content that does not parse, for example a number under "rooms", sends nothing at
             // all rather than empty rules.
             if (read) {
               rules.send(std::move(*read));
             }
           });
}

}  // namespace brelk::session
