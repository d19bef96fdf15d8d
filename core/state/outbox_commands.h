#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "core/state/app_state.h"

namespace brelk::state {

// What the front-end's send command carries.
struct SendRequest {
  std::string room_id;
  std::string text;
  std::optional<std::string> reply_to;
  std::optional<std::vector<std::string>> mentions;
  std::optional<std::string> thread;
};

// True while the last connection status says the server cannot be reached; no status counts as up.
bool connection_down(const AppState& state);

// The outcome of a change to the outbox: the item's id and whether a delivery task should start for it
// once the UI shows the change.
struct OutboxChange {
  std::string id;
  bool deliver = false;
};

// Appends a new item ("queued" while the connection is down, else "sending"). Fails with the room id
// parser's message or "not logged in"; nothing changes then. The caller holds the lock.
Result<OutboxChange> queue_message(AppState& state, const SendRequest& request, const std::string& local_id,
                                   std::uint64_t now);
// Makes an item "queued" or "sending" again with its error and counters cleared; "no such message".
Result<OutboxChange> requeue_message(AppState& state, const std::string& id);
// Removes every item with the id; an unknown id changes nothing.
void discard_message(AppState& state, const std::string& id);
// Turns every "queued" item into "sending" and answers their ids in outbox order, for one delivery
// task that sends them one after another.
std::vector<std::string> flush_outbox(AppState& state);

}  // namespace brelk::state
