/*
 * Creates the shared state record and takes it through the end of a session. Signing out hands the
 * client and voice session to the caller, stops the background work, swaps in a fresh record and
 * then runs the session reset on it.
 */
#include "core/state/app_state.h"

#include "core/state/tray_refresh.h"
#include "platform/matrix/client.h"

namespace brelk::state {

std::unique_ptr<AppState> new_app_state() {
  return std::make_unique<AppState>();
}

Brelk make_brelk() {
  return std::make_shared<rt::AsyncMutex<AppState>>();
}

std::uint64_t now_ms(std::chrono::system_clock::time_point now) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

// The answer shares ownership, so the client outlives the lock and a sign-out in between.
rt::Task<Result<std::shared_ptr<matrix::Client>>> logged_in_client(Brelk brelk) {
  auto state = co_await brelk->lock();
  if (!state->client) {
    co_return fail("not logged in");
  }
  co_return state->client;
}

// Leaves the client, message cache and profiles alone; sign-out drops those by replacing the
// record.
void reset_session_state(AppState& state) {
  if (state.session_tasks) {
    state.session_tasks->end();
    state.session_tasks.reset();
  }
  state.client_events.reset();
  if (state.sync_task) {
    state.sync_task->task.abort();
    state.sync_task.reset();
  }
  state.outbox.clear();
  state.voice_conn = {};
  state.new_devices.clear();
  state.sync_status.reset();
  state.open_room.reset();
  state.pending_open_room.reset();
  state.unread.clear();
  state.read_up_to.clear();
  state.read_by.clear();
  state.session_started_ms = 0;
  state.tray_signature.set("");
  state.outbox_files->reset();
  state.share_count = 0;
  state.window_focused = false;
  // Comes last so that it sees the cleared unread table.
  update_unread_badge(state);
}

void save_outbox(AppState& state) {
  if (!state.client) {
    return;
  }
  auto session = state.client->session();
  if (!session) {
    return;
  }
  state.outbox_files->save(session->user_id, session->device_id, state.outbox);
}

// Ending a voice session must happen without the state lock, so it is returned, not ended here.
SignedOut sign_out_state(AppState& state) {
  SignedOut taken{std::move(state.client), std::move(state.voice)};
  // Must precede the replacement: the fresh record has no tasks, so the reset below would find
  // none to stop.
  if (state.session_tasks) {
    state.session_tasks->end();
  }
  if (state.sync_task) {
    state.sync_task->task.abort();
  }
  auto fresh = new_app_state();
  fresh->tray = std::move(state.tray);
  fresh->prefs = std::move(state.prefs);
  fresh->ui_prefs = state.ui_prefs;
  fresh->badge = std::move(state.badge);
  fresh->join_gen = state.join_gen + 1;
  state = std::move(*fresh);
  reset_session_state(state);
  return taken;
}

}  // namespace brelk::state
