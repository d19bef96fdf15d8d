#include "core/chat/message_hooks.h"

#include "core/chat/delivery.h"
#include "core/chat/desktop_notify.h"
#include "core/chat/message_view.h"
#include "core/chat/new_messages.h"

namespace brelk::chat {

bool SessionMessages::notify_new_message(state::AppState& state, const std::string& me,
                                         const state::MessageEvent& message) {
  return chat::notify_new_message(*env_, state, me, message);
}

void SessionMessages::notify_added_to_room(state::AppState& state, const std::string& room) {
  chat::notify_added_to_room(*env_, state, room);
}

nlohmann::json SessionMessages::base_message_json(const std::string& id, const std::string& author,
                                                  const std::string& text, std::uint64_t ts) {
  return chat::base_message_json(id, author, text, ts, nullptr);
}

bool SessionMessages::apply_message_edit(nlohmann::json& message, std::uint64_t edit_ts,
                                         const std::string& text) {
  return chat::apply_message_edit(message, edit_ts, text);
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
  if (brelk != env_->brelk) {
    auto other = std::make_shared<Env>(*env_);
    other->brelk = brelk;
    env = other;
  }
  spawn_task(env, deliver_outbox_items(env, std::move(ids)), "outbox flush");
}

}  // namespace brelk::chat
