#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/state/app_state.h"

namespace brelk::chat {

// An edit whose message was not among the events it came with.
struct EditRecord {
  std::string target{};
  std::string text{};
  std::string sender{};
  std::uint64_t ts = 0;
  bool operator==(const EditRecord&) const = default;
};

// What a list of fetched events holds for a room's caches.
struct HistoryBatch {
  std::vector<state::MessageRecord> messages{};  // oldest first
  std::vector<state::RoomReaction> reactions{};  // in the order fetched
  std::vector<EditRecord> edits{};               // by time, then target
  std::size_t count = 0;                         // events that were JSON objects
};

// Decodes fetched room events (a backward page lists the newest first; each event is the clear one when it
// could be decrypted): messages, undecryptable placeholders (call-key events aside, and those near a call
// membership change), reactions that stand, and edits; edits of messages of the same list by their author
// are applied at once.
HistoryBatch events_to_batch(const std::vector<nlohmann::json>& events);

// Merges a batch into the room's caches (lock held): new messages (with their waiting edits), readable
// versions of undecryptable ones, deletions, edits by the author, and reactions once by event id. True when
// the UI must refresh.
bool collect_room_messages(state::AppState& state, const std::string& room, const HistoryBatch& batch);

// The oldest cached message with a server event id.
std::optional<std::string> oldest_event_id(const state::AppState& state, const std::string& room);

}  // namespace brelk::chat
