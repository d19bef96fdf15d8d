#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/state/app_state.h"

// The snapshot's `messages`: per room the cached messages with their delivery marks, then the user's
// pending sends, each with its reactions and the preview of the message it answers.
namespace brelk::snapshot {

struct ReactionSummary {
  std::string emoji{};
  std::uint64_t count = 0;
  bool mine = false;
  std::vector<std::string> who{};  // the first 20 distinct senders
};

// The message a reply answers: its author and the start of its text, or, when it is not among the
// room's messages, "an earlier message" with no author.
struct ReplyPreview {
  std::string id{};
  std::string author{};
  std::optional<std::string> text{};
};

struct MessageView {
  state::MessageRecord message{};
  std::optional<std::string> status{};  // own messages: sent or read; pending sends: their outbox word
  bool local = false;                   // a pending send
  std::string error{};                  // the pending send's last failure
  std::optional<double> progress{};     // the share of the pending send's file uploaded
  std::vector<ReactionSummary> reactions{};
  std::optional<ReplyPreview> reply{};
};

// One room's list (state lock held): its cached messages, then the user's pending sends to it.
std::vector<MessageView> room_message_views(const state::AppState& state, const std::string& room,
                                            const std::string& own_user_id);

// The message as the page reads it: the record's object and the view's own keys.
nlohmann::json message_view_json(const MessageView& view);

// One room's list as compact JSON text, keys in byte order.
std::string room_messages_text(const std::vector<MessageView>& views);

}  // namespace brelk::snapshot
