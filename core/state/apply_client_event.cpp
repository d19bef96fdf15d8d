/*
 * Folds one client event at a time into the application state and answers whether the UI must
 * refresh. apply_client_event picks a handler by the type held in the variant; the handlers change
 * the message cache, profiles, receipts, device list or session, and reach the outside through the
 * host and the message hooks. Edits that arrive before their message wait in pending_edits until
 * take_pending_edit removes them. The caller holds the state for the whole call, so leaving a
 * voice call is spawned as a task of its own and not awaited here.
 */
#include "core/state/apply_client_event.h"

#include <algorithm>

#include "base/log/log.h"
#include "base/records/notice.h"
#include "base/records/session_events.h"
#include "base/runtime/task.h"
#include "core/snapshot/user_stub.h"
#include "core/state/connection_status.h"
#include "core/state/outbox_commands.h"

namespace brelk::state {

namespace {

constexpr std::string_view kLogTarget = "brelk_core::state";

bool russian(const AppState& state) {
  return state.prefs.lang == "ru";
}

// An ended session is torn down on the spot and announced by its own event and a tray refresh, and
// the answer is false. For other statuses the new one is stored and the answer is true, even when
// the state word did not change.
bool apply_connection(const Brelk& brelk, AppState& state, const SessionHost& host, MessageHooks& messages,
                      const records::SyncStatus& status) {
  if (status.state == "session_ended") {
    LOG_WARN("session ended — back to sign-in");
    state.client.reset();
    state.client_events.reset();
    // Aborting needs the handle that sync_task holds, so it comes before the reset.
    if (state.sync_task) {
      state.sync_task->task.abort();
      state.sync_task.reset();
    }
    // The generation moves on as it does at sign-out, so a number remembered during the old
    // session no longer matches.
    ++state.join_gen;
    state.voice_pending.reset();
    // The handle leaves the state whether or not a leave task can be started. This step has to
    // come before session_tasks is ended and reset below, because the spawn takes its executor
    // from there.
    if (auto voice = std::move(state.voice); voice && state.session_tasks) {
      // The call is left on its own; the session's other tasks end now.
      rt::spawn(state.session_tasks->executor(), host.voice.leave_voice(std::move(voice)), "leave voice");
    }
    if (state.session_tasks) {
      state.session_tasks->end();
      state.session_tasks.reset();
    }
    state.voice_room.reset();
    state.sync_status = status;
    records::emit_event<records::SessionEndedEvent>(host.shell, {.soft = status.soft_logout});
    // The desktop notification is only for a main window that is not shown; the event above goes
    // out in both cases.
    if (!messages.main_window_shown()) {
      if (russian(state)) {
        messages.show_desktop_notification("Вы вышли из Brelk на этом устройстве",
                                           "Войдите снова, чтобы получать сообщения.", std::nullopt);
      } else {
        messages.show_desktop_notification("You were signed out of Brelk on this device",
                                           "Sign in again to keep getting messages.", std::nullopt);
      }
    }
    // Comes after the session fields are cleared, so the tray is refreshed from the signed-out
    // state.
    host.shell.refresh_tray(state);
    return false;
  }
  // "connecting" is a down connection the user asked to retry: coming back from it flushes too.
  const bool was_down =
      state.sync_status && (is_down(state.sync_status->state) || state.sync_status->state == "connecting");
  // was_down was read from the previous status, so it must be worked out before the assignment
  // below. Going from offline to slow counts as a return and flushes the outbox; going from slow
  // to online, or getting online as the very first status, does not.
  const bool back = was_down && (status.state == "online" || status.state == "slow");
  state.sync_status = status;
  if (back) {
    records::emit_notice<records::NoticeCode::back_online>(host.shell, {});
    if (auto ids = flush_outbox(state); !ids.empty()) {
      messages.deliver_outbox(brelk, std::move(ids));
    }
  }
  return true;
}

// A message that cannot be read yet gets a placeholder record without text, marked waiting or
// failed. A repeated event for the same id adds no second record: all it can do is turn waiting
// into failed, once `final` is set. A cached message in another decryption state is left as it is.
bool apply_undecryptable(AppState& state, const UndecryptableEvent& event) {
  add_profile_stub(state, event.sender);
  state.messages.try_emplace(event.room);
  if (auto* cached = find_cached_message(state, event.room, event.event_id)) {
    if (event.final && cached->decryption == Decryption::waiting) {
      cached->decryption = Decryption::failed;
      return true;
    }
    return false;
  }
  add_cached_message(state, event.room,
                     MessageRecord{.id = event.event_id,
                                   .author = event.sender,
                                   .ts = event.ts,
                                   .decryption = event.final ? Decryption::failed : Decryption::waiting});
  return true;
}

// An edit counts only when its sender wrote the message. For a cached message this is checked at
// once, and a stranger's edit is dropped. For one not cached yet the author is unknown, so the
// edit is stored under its sender and the answer is false, as nothing visible has changed.
bool apply_edit(AppState& state, const MessageEditedEvent& edit) {
  if (auto* cached = find_cached_message(state, edit.room, edit.event_id)) {
    return cached->author == edit.sender && apply_message_edit(*cached, edit.ts, edit.text);
  }
  store_pending_edit(state, edit.room, edit.event_id, edit.sender, edit.ts, edit.text);
  return false;
}

// Works only on a cached message; unlike an edit, a redaction is not stored to wait for its
// message.
bool apply_redaction(AppState& state, const RedactedEvent& redaction) {
  auto* cached = find_cached_message(state, redaction.room, redaction.event_id);
  if (!cached) {
    return false;
  }
  redact_message(*cached);
  return true;
}

// The receipt names an event, so its time is taken from the cached message; without that message
// the receipt is dropped. Both the user's mark and the room's mark only move forward. The answer
// follows the room's mark alone: with the room at 200, a receipt for a message of time 150 can
// raise that user's mark from 100 to 150 and still answer false.
bool apply_receipt(AppState& state, const ReceiptEvent& receipt) {
  auto* cached = find_cached_message(state, receipt.room, receipt.event_id);
  if (!cached) {
    return false;
  }
  const std::uint64_t at = cached->ts;
  auto& read = state.read_by[receipt.room][receipt.user];
  read = std::max(read, at);
  auto& up_to = state.read_up_to[receipt.room];
  if (up_to < at) {
    up_to = at;
    return true;
  }
  return false;
}

bool apply_new_sign_in(AppState& state, MessageHooks& messages, const NewSignInEvent& sign_in) {
  // The device is listed in every case; only the desktop notification below depends on the window.
  state.new_devices.emplace_back(sign_in.device_id, sign_in.display_name);
  // A device ABC named Phone is shown as "Phone (ABC)"; without a name the id stands alone.
  const std::string device = sign_in.display_name.empty()
                                 ? sign_in.device_id
                                 : sign_in.display_name + " (" + sign_in.device_id + ")";
  // A window that is shown but not focused still gets the notification, since the user may not be
  // looking at it.
  if (!(messages.main_window_shown() && state.window_focused)) {
    if (russian(state)) {
      messages.show_desktop_notification("Новый вход в ваш аккаунт Brelk",
                                         "Устройство «" + device + "». Если это не вы — откройте Brelk.",
                                         std::nullopt);
    } else {
      messages.show_desktop_notification("New sign-in to your Brelk account",
                                         "Device “" + device + "”. If it wasn’t you, open Brelk.",
                                         std::nullopt);
    }
  }
  return true;
}

}  // namespace

// Does not check whether the id is already cached, so a caller that may see an event twice has to
// search first, as apply_undecryptable does. Adding and sorting can move records, so a pointer
// from find_cached_message must not be used after this call.
void add_cached_message(AppState& state, const std::string& room, MessageRecord message) {
  auto& list = state.messages[room];
  list.push_back(std::move(message));
  std::ranges::stable_sort(list, std::less<>(), &MessageRecord::ts);
}

// Looks the room up with find rather than [], so asking about an unknown room does not create an
// empty entry. The pointer leads into the room's list and holds only until that list changes.
MessageRecord* find_cached_message(AppState& state, const std::string& room, const std::string& event_id) {
  auto list = state.messages.find(room);
  if (list == state.messages.end()) {
    return nullptr;
  }
  auto found = std::ranges::find(list->second, event_id, &MessageRecord::id);
  return found == list->second.end() ? nullptr : &*found;
}

bool apply_client_event(const Brelk& brelk, AppState& state, const SessionHost& host, MessageHooks& messages,
                        const ClientEvent& event) {
  return std::visit(
      [&](const auto& e) -> bool {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ConnectionEvent>) {
          return apply_connection(brelk, state, host, messages, e.status);
        } else if constexpr (std::is_same_v<E, UndecryptableEvent>) {
          return apply_undecryptable(state, e);
        } else if constexpr (std::is_same_v<E, MessageEditedEvent>) {
          return apply_edit(state, e);
        } else if constexpr (std::is_same_v<E, RedactedEvent>) {
          return apply_redaction(state, e);
        } else if constexpr (std::is_same_v<E, ReceiptEvent>) {
          return apply_receipt(state, e);
        } else if constexpr (std::is_same_v<E, NewSignInEvent>) {
          return apply_new_sign_in(state, messages, e);
        } else {
          // Kinds without a branch above end here, so a new kind added to ClientEvent compiles
          // without a handler and is ignored.
          return false;
        }
      },
      event);
}

// A profile that is already there is never replaced by a stub.
void add_profile_stub(AppState& state, const std::string& user_id) {
  if (!state.profiles.contains(user_id)) {
    state.profiles.emplace(user_id, snapshot::user_stub(user_id));
  }
}

void store_pending_edit(AppState& state, const std::string& room, const std::string& target,
                        const std::string& sender, std::uint64_t ts, const std::string& text) {
  auto& waiting = state.pending_edits[room];
  // The sender is part of the key, so edits of one message by two users are kept apart and a
  // stranger's edit cannot push out the author's.
  auto key = std::make_pair(target, sender);
  auto stored = waiting.find(key);
  // With an edit of time 100 stored, one of time 90 is dropped, while one of time 100 or 110
  // replaces it.
  if (stored == waiting.end() || ts >= stored->second.first) {
    waiting[key] = {ts, text};
  }
}

// Asking by the author is what keeps other users' edits from being applied: they sit under another
// key and are not found.
std::optional<std::pair<std::uint64_t, std::string>> take_pending_edit(AppState& state,
                                                                       const std::string& room,
                                                                       const std::string& target,
                                                                       const std::string& author) {
  auto waiting = state.pending_edits.find(room);
  if (waiting == state.pending_edits.end()) {
    return std::nullopt;
  }
  auto edit = waiting->second.find({target, author});
  if (edit == waiting->second.end()) {
    return std::nullopt;
  }
  // Moved out before the erase, which destroys the stored pair.
  auto taken = std::move(edit->second);
  waiting->second.erase(edit);
  // A room's entry goes with its last waiting edit, so rooms do not pile up in pending_edits.
  if (waiting->second.empty()) {
    state.pending_edits.erase(waiting);
  }
  return taken;
}

}  // namespace brelk::state
