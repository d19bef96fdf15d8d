#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/error/error.h"
#include "core/chat/env.h"

namespace brelk::chat {

inline constexpr std::uint64_t kImageDeclaredLimit = 52'428'800;
inline constexpr std::uint64_t kImageCacheEntryLimit = 4'194'304;
inline constexpr std::size_t kImageCacheCount = 200;
inline constexpr std::uint64_t kFilePreviewLimit = 1'048'576;
// The longest side of a picture sent to the page: its viewer shows pictures up to the size of a screen.
inline constexpr int kImageShownSide = 2560;

// The data URLs of small attachments by event id, for the account they were loaded for: a change of
// signed-in client starts it afresh, so no URL outlives its session. It is emptied whole when an
// insertion finds more than 200 entries.
class ImageCache {
 public:
  std::optional<std::string> find(const matrix::Client* client, const std::string& event_id);
  void insert(const matrix::Client* client, const std::string& event_id, std::string url);
  std::size_t size() const;

 private:
  void follow(const matrix::Client* client);

  mutable std::mutex mutex_;
  const matrix::Client* owner_ = nullptr;
  std::unordered_map<std::string, std::string> urls_;
};

struct AttachmentBytes {
  std::string mime;  // always a plain type/subtype
  std::string bytes;
};

// The attachment of one room message, downloaded (and decrypted). Refuses a declared size above
// `declared_limit` ("image too large for preview") before downloading; never downloads more than the
// server's upload limit (or `declared_limit` while that is unknown), since no upload can be larger. The
// type is the message's when it is a plain type/subtype, else what the bytes show, else the message
// kind's default.
rt::Task<Result<AttachmentBytes>> load_attachment_bytes(std::shared_ptr<matrix::Client> client,
                                                        std::shared_ptr<RoomDirectory> rooms,
                                                        std::string room, std::string event_id,
                                                        std::uint64_t declared_limit);

// `brelk_image`: "data:<type>;base64,<bytes>", from the cache or loaded; attachments up to 4 MiB are kept.
// A picture of a format read is checked by its header first (one declaring too many pixels fails with
// the reason) and scaled down to `kImageShownSide`.
rt::Task<Result<std::string>> image_data_url(EnvPtr env, ImageCache& cache, std::string room,
                                             std::string event_id);

// `brelk_file_bytes`: the bytes of an attachment of at most 1 MiB.
rt::Task<Result<std::vector<std::uint8_t>>> file_preview_bytes(EnvPtr env, std::string room,
                                                               std::string event_id);

}  // namespace brelk::chat
