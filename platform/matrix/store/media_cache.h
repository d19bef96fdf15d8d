#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/matrix/client.h"
#include "platform/matrix/store/database.h"

namespace brelk::matrix::store {

struct CachedMedia {
  std::string content_type;
  std::string bytes;
};

// Downloaded media by its mxc:// address.
class MediaCache {
 public:
  static Result<std::unique_ptr<MediaCache>> open(const std::filesystem::path& file,
                                                  std::string_view passphrase);

  Result<void> put(const std::string& uri, const CachedMedia& media);
  Result<std::optional<CachedMedia>> get(const std::string& uri);
  Result<void> remove(const std::string& uri);

 private:
  explicit MediaCache(Database database) : db_(std::move(database)) {}
  std::mutex mutex_;
  Database db_;
};

// The media from the cache, else downloaded and kept. Media larger than `max_bytes` is refused, cached
// or not.
Task<Result<CachedMedia>> fetch_media(Client& client, MediaCache& cache, std::string uri,
                                      std::optional<std::size_t> max_bytes = {});

}  // namespace brelk::matrix::store
