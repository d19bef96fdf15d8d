/*
 * Shows desktop notifications and brings a click on one back to its chat room. The room id goes
 * out in the notification's extra data, notification_room reads it from there, and
 * open_room_from_notification stores it in the shared state before it sends the UI event.
 * take_open_room then hands the stored room out.
 */
#include "core/chat/desktop_notify.h"

#include <atomic>
#include <exception>

#include "base/log/log.h"
#include "base/records/session_events.h"
#include "base/text/json_read.h"
#include "platform/shell/app_handle.h"

namespace brelk::chat {
namespace {

constexpr std::string_view kLogTarget = "brelk_core::notify";

std::string next_notification_id() {
  // Counts from 1, so the first id is "brelk-1"; the atomic increment keeps ids distinct when
  // several threads notify at once.
  static std::atomic<std::uint64_t> counter{0};
  return "brelk-" + std::to_string(++counter);
}

}  // namespace

bool russian(const state::AppState& state) {
  return state.prefs.lang == "ru";
}

std::string_view localized(const state::AppState& state, std::string_view english,
                           std::string_view russian_text) {
  return russian(state) ? russian_text : english;
}

void show_desktop_notification(const Env& env, const std::string& title, const std::string& body,
                               const std::optional<std::string>& room) {
  shell::Notification notification{next_notification_id(), title, body, nlohmann::json::object()};
  if (room) {
    notification.extra["room"] = *room;
  }
  try {
    env.host->shell.show_notification(notification);
  } catch (const std::exception& error) {
    LOG_WARN("notification: {}", error.what());
  }
}

rt::Task<void> open_room_from_notification(EnvPtr env, std::optional<std::string> room) {
  // A click without a room leaves an earlier pending room in place. The lock ends with this block,
  // so it is not held while the window is focused and the event sent.
  if (room) {
    auto state = co_await env->brelk->lock();
    state->pending_open_room = *room;
  }
  env->host->shell.focus_main_window();
  if (room) {
    records::emit_event<records::OpenRoomEvent>(shell_outlet(*env), *room);
  }
}

std::optional<std::string> take_open_room(state::AppState& state) {
  return std::exchange(state.pending_open_room, std::nullopt);
}

std::optional<std::string> notification_room(const nlohmann::json& extra) {
  return json_read::string_at(extra, "room");
}

std::string notification_click_line(const std::optional<std::string>& room) {
  return room ? "brelk: notification clicked (room)" : "brelk: notification clicked (no room)";
}

}  // namespace brelk::chat
