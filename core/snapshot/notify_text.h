#pragma once

#include "base/records/text_writer.h"
#include "core/notify/room_notify_state.h"

// A room's notification keys as the typed entries of the record write them.
namespace brelk::snapshot {

// `muted` and `mutedUntil` (-1 for no end), when the room is muted.
void write_muted(records::TextWriter& out, const notify::RoomNotifyState& state);
// `notifyLevel`, when it is not the default "all".
void write_notify_level(records::TextWriter& out, const notify::RoomNotifyState& state);

}  // namespace brelk::snapshot
