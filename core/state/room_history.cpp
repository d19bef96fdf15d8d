/*
 * Updates the per-room maps in AppState: history tokens and epochs, cached messages, pending gap
 * fills and reactions. A gap either leaves the older ids in pending_gap_fills and starts a fill,
 * or trims the cache on the spot. Slower work is spawned on session_tasks rather than awaited, and
 * without session_tasks it is not started.
 */
#include "core/state/room_history.h"

#include <algorithm>

namespace brelk::state {

void forget_room_history(AppState& state, const std::string& room) {
  state.history_tokens.erase(room);
  // A room not seen before starts at 0, so its first epoch here is 1.
  ++state.history_epochs[room];
}

bool handle_history_gap(const Brelk& brelk, AppState& state, const SessionHost& host, const std::string& room,
                        const std::optional<std::string>& batch, std::uint64_t ts) {
  ++state.history_epochs[room];
  std::set<std::string> known;
  // A fill still pending hands over its ids, and extract removes it; the cache may have changed
  // since, so it is not asked again. Otherwise the ids strictly older than `ts` are collected:
  // with messages at 100, 200 and 300 and a gap at 250, those of 100 and 200.
  if (auto pending = state.pending_gap_fills.extract(room)) {
    known = std::move(pending.mapped().known);
  } else if (auto cached = state.messages.find(room); cached != state.messages.end()) {
    for (const MessageRecord& message : cached->second) {
      if (message.ts < ts) {
        known.insert(message.id);
      }
    }
  }
  if (!known.empty()) {
    const bool watched = state.history_tokens.contains(room) || state.open_room == room;
    if (watched && state.client && state.session_tasks) {
      // Stored in the map and passed to the task, so a task from an earlier gap can be told from
      // the one now pending. The counter is shared by all rooms.
      const std::uint64_t generation = ++state.gap_generation;
      state.pending_gap_fills[room] = GapFill{std::move(known), generation};
      state.session_tasks->spawn(host.history.fill_history_gap(brelk, room, generation, batch, ts),
                                 "history gap fill");
      return false;
    }
    // The ids may have come from a pending fill, so the room need not have cached messages here.
    if (auto cached = state.messages.find(room); cached != state.messages.end()) {
      std::erase_if(cached->second, [&](const MessageRecord& message) { return message.ts < ts; });
    }
  }
  state.history_tokens.erase(room);
  // `known` is moved from only on the path that returns above, so it is still intact here.
  return !known.empty();
}

bool apply_social_event(const Brelk& brelk, AppState& state, const SessionHost& host,
                        const ClientEvent& event) {
  if (const auto* reaction = std::get_if<ReactionEvent>(&event)) {
    auto& list = state.room_reactions[reaction->room];
    if (std::ranges::any_of(list, [&](const RoomReaction& r) { return r.event_id == reaction->event_id; })) {
      return false;
    }
    list.push_back({reaction->event_id, reaction->target_id, reaction->key, reaction->sender});
    return true;
  }
  if (const auto* presence = std::get_if<PresenceEvent>(&event)) {
    // A user's first status counts as a change whatever it is; later ones count when they differ.
    auto [it, added] = state.presence.try_emplace(presence->user, presence->status);
    if (added) {
      return true;
    }
    if (it->second == presence->status) {
      return false;
    }
    it->second = presence->status;
    return true;
  }
  if (const auto* call = std::get_if<CallMembersEvent>(&event)) {
    if (state.session_tasks) {
      state.session_tasks->spawn(host.voice.check_voice_elsewhere(brelk, call->room),
                                 "voice elsewhere check");
    }
    // Nothing in the state has changed yet; the check runs later as its own task.
    return false;
  }
  return false;
}

bool forget_reaction(AppState& state, const std::string& room, const std::string& event_id) {
  auto list = state.room_reactions.find(room);
  if (list == state.room_reactions.end()) {
    return false;
  }
  // The list stays in the map even when emptied, so the number erased decides the answer.
  return std::erase_if(list->second, [&](const RoomReaction& r) { return r.event_id == event_id; }) > 0;
}

}  // namespace brelk::state
