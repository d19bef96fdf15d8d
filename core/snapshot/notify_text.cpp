/*
 * Adds a room's mute and level keys to the object the caller is writing, so an unmuted room at the
 * default level adds nothing.
 */
#include "core/snapshot/notify_text.h"

#include "base/records/notify_rules.h"
#include "base/records/record.h"

namespace brelk::snapshot {

void write_muted(records::TextWriter& out, const notify::RoomNotifyState& state) {
  if (!state.muted) {
    return;
  }
  out.key("muted");
  out.boolean(true);
  out.key("mutedUntil");
  // Tested first, since u64 would write the sentinel as an ordinary time.
  if (state.muted_until == records::kMutedForever) {
    out.i64(-1);
  } else {
    out.u64(state.muted_until);
  }
}

void write_notify_level(records::TextWriter& out, const notify::RoomNotifyState& state) {
  if (state.level != records::Level::all) {
    out.key("notifyLevel");
    out.string(records::enum_name(state.level));
  }
}

}  // namespace brelk::snapshot
