#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/runtime/executor.h"

namespace brelk::matrix {
class Client;
}

namespace brelk::chat {

class RoomDirectory;
using json = nlohmann::json;

struct TextMessage {
  std::string room_id;
  std::string text;
  std::optional<std::string> reply_to;
  std::vector<std::string> mentions;
  std::optional<std::string> thread;
  std::optional<std::string> html;  // formatted body when the text uses markdown
};

// The summary line of a call between friends or in a group, sent as a notice and never rendered.
inline constexpr std::string_view kCallLinePrefix = "📞 Brelk call · ";
bool is_call_line(std::string_view text);

// The content of a text message: a notice when sent silently ("@silent" among the mentions) or for a call
// line, the HTML of its markdown, its reply, and the users it mentions ("@room" as the room flag).
json text_message_content(const TextMessage& message);

// Sends the text under `transaction_id`, so a repeat is the same event to the server. Fails with
// "unknown room <id>" when the directory does not know the room, else with the context "send".
rt::Task<Result<std::string>> send_text_message(std::shared_ptr<matrix::Client> client,
                                                std::shared_ptr<RoomDirectory> rooms, TextMessage message,
                                                std::string transaction_id);

}  // namespace brelk::chat
