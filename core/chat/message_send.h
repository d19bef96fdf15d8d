#pragma once

#include <cstdint>
#include <functional>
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

using UploadProgress = std::function<void(std::uint64_t sent, std::uint64_t total)>;

struct FileMessage {
  std::string room_id;
  std::string name;
  std::string mime;
  std::shared_ptr<const std::vector<std::uint8_t>> content;
  json kind = nullptr;  // the kind marker: voice, note, album or null
  std::optional<std::string> reply_to;
};

// The m.room.message content of an uploaded file of `size` bytes at `url`.
json file_message_content(const FileMessage& message, const std::string& url, std::uint64_t size);

// Uploads the bytes (refusing "file too large: <n> > <limit> bytes" beyond the server's limit) and sends
// the message under `transaction_id`.
rt::Task<Result<std::string>> send_file_message(std::shared_ptr<matrix::Client> client,
                                                std::shared_ptr<RoomDirectory> rooms, FileMessage message,
                                                UploadProgress progress, std::string transaction_id);

}  // namespace brelk::chat
