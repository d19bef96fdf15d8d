#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "base/runtime/executor.h"

namespace brelk::matrix {
class Client;
}

namespace brelk::chat {

class RoomDirectory;
using json = nlohmann::json;

using UploadProgress = std::function<void(std::uint64_t sent, std::uint64_t total)>;

struct FileMessage {
  std::string room_id;
  std::string name;
  std::string mime;
  std::shared_ptr<const std::vector<std::uint8_t>> content{};
  json kind = nullptr;  // the nested extras: {voice: {...}}, {note: {...}}, {album: id} or null
  std::optional<std::string> reply_to{};
};

// Whether a file for the room must travel encrypted. The device's encryption knows the room or reads its
// state from the server; a session without encryption reads the state itself and refuses an encrypted
// room, whose message it could not encrypt. A state that cannot be learnt is a failure: a file never
// goes out in the clear on a guess.
rt::Task<Result<bool>> file_needs_encryption(std::shared_ptr<matrix::Client> client, std::string room_id);

// Uploads the bytes: encrypted (the ciphertext as "application/octet-stream", no file name) giving
// {"file": the encrypted-file record}, or in the clear with its type giving {"url": mxc}. `progress` hears
// the bytes sent while they travel.
rt::Task<Result<json>> upload_attachment(std::shared_ptr<matrix::Client> client,
                                         std::shared_ptr<const std::vector<std::uint8_t>> content,
                                         std::string mime, std::string name, bool encrypted,
                                         UploadProgress progress);

// The content of a file message around its upload ({"url"} or {"file"}). Without extras and reply it is
// the standard message of its type (body = name, info = type and size); with either it also names the
// file, carries the voice, video-note or album marks of the extras and the reply.
json file_message_content(const FileMessage& message, const json& upload, std::uint64_t size);

// Uploads the file (encrypted in an encrypted room) and sends its message under `transaction_id`.
// Fails with "unknown room <id>", "file too large: <n> > <limit> bytes" before any upload, "upload: ..."
// or "send: ...". Reports (0, total) before the upload, the bytes sent while it runs, and (total, total)
// after it.
rt::Task<Result<std::string>> send_file_message(std::shared_ptr<matrix::Client> client,
                                                std::shared_ptr<RoomDirectory> rooms, FileMessage message,
                                                UploadProgress progress, std::string transaction_id);

}  // namespace brelk::chat
