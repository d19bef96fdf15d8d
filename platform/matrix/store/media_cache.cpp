/*
 * Keeps downloaded media in a database table, one row per address, and puts a download behind it
 * for what is not there. `fetch_media` asks the cache first and stores what it had to download.
 * The cache's lock is held for a single read or write and never across the download, so two
 * fetches of one address may both download it; the later `put` then replaces the row.
 */
#include "platform/matrix/store/media_cache.h"

#include <chrono>

namespace brelk::matrix::store {

namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS media(
  uri TEXT PRIMARY KEY, content_type TEXT NOT NULL, bytes BLOB NOT NULL, stored_at INTEGER NOT NULL);
)sql";

}  // namespace

Result<std::unique_ptr<MediaCache>> MediaCache::open(const std::filesystem::path& file,
                                                     std::string_view passphrase) {
  auto database = Database::open(file, passphrase, kSchema);
  if (!database)
    return fail(database.error());
  return std::unique_ptr<MediaCache>(new MediaCache(std::move(*database)));
}

Result<void> MediaCache::put(const std::string& uri, const CachedMedia& media) {
  std::lock_guard lock(mutex_);
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // The address is the primary key, so a second `put` replaces the content type, the bytes and the
  // time together.
  return db_.run("INSERT OR REPLACE INTO media(uri, content_type, bytes, stored_at) VALUES(?, ?, ?, ?)",
                 {uri, media.content_type, Blob{media.bytes}, static_cast<std::int64_t>(now)});
}

Result<std::optional<CachedMedia>> MediaCache::get(const std::string& uri) {
  std::lock_guard lock(mutex_);
  auto rows = db_.query("SELECT content_type, bytes FROM media WHERE uri = ?", {uri});
  if (!rows)
    return fail(rows.error());
  // Media that is not cached is a success with an empty optional; an error means the read itself
  // failed.
  if (rows->empty())
    return std::optional<CachedMedia>();
  return std::optional<CachedMedia>(CachedMedia{(*rows)[0][0].value_or(""), (*rows)[0][1].value_or("")});
}

Result<void> MediaCache::remove(const std::string& uri) {
  std::lock_guard lock(mutex_);
  return db_.run("DELETE FROM media WHERE uri = ?", {uri});
}

Task<Result<CachedMedia>> fetch_media(Client& client, MediaCache& cache, std::string uri,
                                      std::optional<std::size_t> max_bytes) {
  auto cached = cache.get(uri);
  if (!cached)
    co_return fail(cached.error());
  if (*cached) {
    // The limit is checked here too, because an earlier fetch may have stored the media under a
    // larger limit or none.
    if (max_bytes && (*cached)->bytes.size() > *max_bytes)
      co_return fail("the media is larger than " + std::to_string(*max_bytes) + " bytes");
    co_return std::move(**cached);
  }
  auto response = co_await client.download(uri, max_bytes);
  if (!response)
    co_return fail(response.error());
  CachedMedia media{std::string(response->header("Content-Type").value_or("application/octet-stream")),
                    std::move(response->body)};
  // A download that cannot be stored fails the whole fetch, so a success means the media was also
  // written to the cache.
  if (auto kept = cache.put(uri, media); !kept)
    co_return fail(kept.error());
  co_return media;
}

}  // namespace brelk::matrix::store
