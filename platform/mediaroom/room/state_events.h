#pragma once

#include <optional>
#include <string>

#include "platform/mediaroom/media_room.h"
#include "platform/mediaroom/room/event_queue.h"

namespace brelk::mediaroom {

// For an event that tells a state whole (the speakers, one participant's connection quality), which
// state it tells: a newer event of the same key makes a queued one stale. nullopt for any other event.
std::optional<std::string> state_key(const RoomEvent& event);

// Queues a room's event for its reader. A server may send state updates faster than they are read:
// only the newest of each state waits, so a flood of them holds one item.
void queue_room_event(BlockingQueue<RoomEvent>& queue, RoomEvent event);

}  // namespace brelk::mediaroom
