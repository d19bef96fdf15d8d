#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/error/error.h"
#include "core/chat/env.h"

namespace brelk::chat {

// Sets the room's marked-unread flag (room account data "m.marked_unread"). Fails with "unknown room <id>"
// or the context "marked unread".
rt::Task<Result<void>> set_room_marked_unread(std::shared_ptr<matrix::Client> client,
                                              std::shared_ptr<RoomDirectory> rooms, std::string room,
                                              bool unread);

// Unread messages of the room from `event` on (itself included), skipping the user's own and deleted ones;
// at least one. Mentions: the message's mention mark or its text naming the user (lock held).
state::UnreadCounts count_unread_from(const state::AppState& state, const std::string& room,
                                      const std::string& event, const std::string& me);

// `brelk_mark_unread`: marks the room unread from `event` locally (a room on screen keeps its mark while
// the user looks at it), pushes the update, then sets the server's flag; the flag's failure is dropped.
// Fails with the room id parser's text or "not logged in".
rt::Task<Result<void>> mark_unread(EnvPtr env, std::string room, std::string event);

// The message work the session's other code asks of this area: markdown and clearing a room's server-side
// marked-unread flag after the user wrote or read there.
class MessageSeams final : public MessageNeighbours {
 public:
  explicit MessageSeams(std::shared_ptr<RoomSource> rooms) : rooms_(std::move(rooms)) {}

  std::optional<std::string> markdown_to_html(const std::string& text) override;
  // Starts the clearing as a session task when the client knows the room and saw its flag set.
  void spawn_clear_marked_unread(state::AppState& state, const std::string& room) override;

 private:
  std::shared_ptr<RoomSource> rooms_;
};

}  // namespace brelk::chat
