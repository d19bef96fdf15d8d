/*
 * Puts room events into the reader's queue, where an event that tells a whole state replaces a
 * waiting one with the same key and any other event is simply added.
 */
#include "platform/mediaroom/room/state_events.h"

namespace brelk::mediaroom {

std::optional<std::string> state_key(const RoomEvent& event) {
  if (std::holds_alternative<event::ActiveSpeakersChanged>(event))
    return "speakers";
  // The identity is part of the key, so one participant's update never replaces another's.
  if (const auto* quality = std::get_if<event::ConnectionQualityChanged>(&event))
    return "quality " + quality->participant_identity;
  return std::nullopt;
}

void queue_room_event(BlockingQueue<RoomEvent>& queue, RoomEvent event) {
  if (auto key = state_key(event)) {
    // A queued event without a key gives nullopt, which never equals the set key, so ordinary
    // events are not replaced.
    queue.push_superseding(std::move(event),
                           [&](const RoomEvent& queued) { return state_key(queued) == key; });
    return;
  }
  queue.push(std::move(event));
}

}  // namespace brelk::mediaroom
