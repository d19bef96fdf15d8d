#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/error/error.h"
#include "core/chat/env.h"

namespace brelk::chat {

// Where downloads land; replaceable so tests choose the folder.
using DownloadsFolder = std::function<Result<std::filesystem::path>()>;

// The whole file of an attachment message's content: the plain media, or the encrypted file decrypted and
// checked against its hash. Fails with the client's or the decryption's error; `max_body` bounds what
// is downloaded.
rt::Task<Result<std::string>> attachment_bytes(std::shared_ptr<matrix::Client> client, nlohmann::json content,
                                               std::optional<std::size_t> max_body = std::nullopt);

// `brelk_download`: saves the attachment of the message in the downloads folder under the name its sender
// offered, made safe and numbered when taken; the full path of the new file.
rt::Task<Result<std::string>> download_attachment(EnvPtr env, DownloadsFolder folder, std::string room,
                                                  std::string event_id);

}  // namespace brelk::chat
