#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "core/chat/env.h"

namespace brelk::chat {

// A file from the page, its headers read and decoded.
struct FileUpload {
  std::string room;
  std::string name;  // never empty: "file" when the page gave none
  std::string mime;  // as sent; may be empty
  std::optional<json> extra;
  std::optional<std::string> reply;  // an event id
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
};

// "image", "video" or "audio" by the start of the type as sent (letter case counts), else "file".
std::string file_kind(const std::string& mime);

// `brelk_send_file`: describes the file, refuses one above the server's upload limit ("file too large:
// <n> > <limit> bytes"; an unknown limit skips the check), queues it ("queued" while the connection is
// down, else "sending"), shows it and starts its delivery; answers the local id. The limit is asked
// without the state lock, so a slow server holds up no other command.
rt::Task<Result<std::string>> send_file(EnvPtr env, FileUpload upload);

// `brelk_upload_limit`: the server's limit in bytes, 0 when it cannot be had; "not logged in".
rt::Task<Result<std::uint64_t>> upload_limit(EnvPtr env);

inline constexpr std::size_t kMediaUploadCap = 12'582'912;

// `brelk_media_upload`: puts the bytes into the media repository in the clear (sticker images, banners,
// join sounds) and answers the mxc URI. A type that does not parse is "application/octet-stream".
// Fails with "not logged in", the coded `file_too_large` above 12 MiB, or "upload: ...".
rt::Task<Result<std::string>> upload_media(EnvPtr env, std::string mime, std::vector<std::uint8_t> bytes);

}  // namespace brelk::chat
