/*
 * Changes the outbox list inside AppState: items enter, restart, leave or are handed over for
 * sending. Nothing is sent here; the returned ids and `deliver` flags tell the caller what to
 * deliver. The connection status decides whether an item starts as queued or sending, and
 * flush_outbox later moves the queued ones on.
 */
#include "core/state/outbox_commands.h"

#include <algorithm>

#include "base/records/room_id.h"

namespace brelk::state {

bool connection_down(const AppState& state) {
  return state.sync_status &&
         (state.sync_status->state == "offline" || state.sync_status->state == "server_down");
}

Result<OutboxChange> queue_message(AppState& state, const SendRequest& request, const std::string& local_id,
                                   std::uint64_t now) {
  // Both checks come before the list is touched; a bad room id is reported even when there is no
  // client.
  if (auto room = records::RoomId::parse(request.room_id); !room) {
    return fail(room.error());
  }
  if (!state.client) {
    return fail("not logged in");
  }
  OutboxItem item;
  item.id = local_id;
  item.room = request.room_id;
  item.text = request.text;
  item.mentions = request.mentions.value_or(std::vector<std::string>{});
  item.reply_to = request.reply_to;
  item.thread = request.thread;
  item.status = connection_down(state) ? OutboxStatus::queued : OutboxStatus::sending;
  item.ts = now;
  // Read now, because the item is moved into the list next.
  const bool deliver = item.status == OutboxStatus::sending;
  state.outbox.push_back(std::move(item));
  return OutboxChange{local_id, deliver};
}

Result<OutboxChange> requeue_message(AppState& state, const std::string& id) {
  const bool down = connection_down(state);
  auto it = std::find_if(state.outbox.begin(), state.outbox.end(),
                         [&](const OutboxItem& item) { return item.id == id; });
  if (it == state.outbox.end()) {
    return fail("no such message");
  }
  it->status = down ? OutboxStatus::queued : OutboxStatus::sending;
  it->error.clear();
  it->sent = 0;
  it->total = 0;
  it->attempts = 0;
  return OutboxChange{id, !down};
}

void discard_message(AppState& state, const std::string& id) {
  std::erase_if(state.outbox, [&](const OutboxItem& item) { return item.id == id; });
}

std::vector<std::string> flush_outbox(AppState& state) {
  std::vector<std::string> ids;
  for (auto& item : state.outbox) {
    // Failed items stay as they are until requeue_message. A second flush finds nothing queued, so
    // it does not hand the same ids over again.
    if (item.status == OutboxStatus::queued) {
      item.status = OutboxStatus::sending;
      ids.push_back(item.id);
    }
  }
  return ids;
}

}  // namespace brelk::state
