/*
 * Passes a session's hook calls on to the chat functions of the same names, adding the shared
 * `Env`, and starts outbox deliveries as background tasks.
 */
#include "core/chat/message_hooks.h"

#include "core/chat/delivery.h"
#include "core/chat/desktop_notify.h"
#include "core/chat/new_messages.h"

namespace brelk::chat {

bool SessionMessages::notify_new_message(state::AppState& state, const std::string& me,
                                         const state::MessageEvent& message) {
  // Without `chat::` the name would find this member first.
  return chat::notify_new_message(*env_, state, me, message);
}

void SessionMessages::notify_added_to_room(state::AppState& state, const std::string& room) {
  chat::notify_added_to_room(*env_, state, room);
}

void SessionMessages::show_desktop_notification(const std::string& title, const std::string& body,
                                                const std::optional<std::string>& room) {
  chat::show_desktop_notification(*env_, title, body, room);
}

bool SessionMessages::main_window_shown() {
  return chat::main_window_shown(*env_);
}

void SessionMessages::deliver_outbox(const state::Brelk& brelk, std::vector<std::string> ids) {
  EnvPtr env = env_;
  // Another `brelk` gets its own copy of the `Env`, so holders of the shared one see no change.
  if (brelk != env_->brelk) {
    auto other = std::make_shared<Env>(*env_);
    other->brelk = brelk;
    env = other;
  }
  spawn_task(env, deliver_outbox_items(env, std::move(ids)), "outbox flush");
}

}  // namespace brelk::chat
