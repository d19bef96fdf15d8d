#include "core/snapshot/dm_view.h"

#include "core/snapshot/notify_text.h"

namespace brelk::snapshot {

void write_dm_view(records::TextWriter& out, const DmView& view) {
  out.begin_object();
  if (view.call) {
    out.key("call");
    out.value(*view.call);
  }
  out.key("friend");
  out.string(view.friend_state);
  out.key("last");
  out.string(view.last);
  if (view.mine) {
    out.key("mine");
    out.boolean(true);
  }
  write_muted(out, view.notify);
  write_notify_level(out, view.notify);
  out.key("peer");
  out.string(view.peer);
  out.key("roomId");
  out.string(view.room_id);
  out.key("time");
  out.string(view.time);
  out.key("ts");
  out.u64(view.ts);
  out.key("unread");
  out.u64(view.unread);
  out.key("userId");
  out.string(view.user_id);
  if (view.verified) {
    out.key("verified");
    out.boolean(true);
  }
  out.end_object();
}

}  // namespace brelk::snapshot
