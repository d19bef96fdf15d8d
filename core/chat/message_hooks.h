/*
 * Declares the adapter that lets code knowing just `state::MessageHooks` reach the chat functions,
 * with an `Env` as its whole state.
 */
#pragma once

#include <memory>

#include "core/chat/env.h"
#include "core/state/session_hooks.h"

namespace brelk::chat {

// The message side of one session as its client event pump calls it.
class SessionMessages final : public state::MessageHooks {
 public:
  explicit SessionMessages(EnvPtr env) : env_(std::move(env)) {}

  bool notify_new_message(state::AppState& state, const std::string& me,
                          const state::MessageEvent& message) override;
  void notify_added_to_room(state::AppState& state, const std::string& room) override;
  void show_desktop_notification(const std::string& title, const std::string& body,
                                 const std::optional<std::string>& room) override;
  bool main_window_shown() override;
  // Takes the ids by value because the delivery task it starts can outlive the call.
  void deliver_outbox(const state::Brelk& brelk, std::vector<std::string> ids) override;

 private:
  // Must not be null: the methods dereference it unchecked.
  EnvPtr env_;
};

}  // namespace brelk::chat
