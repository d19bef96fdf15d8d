#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "base/runtime/executor.h"
#include "platform/http/client.h"

namespace brelk::matrix {
class Client;
}

namespace brelk::attachments {

inline constexpr std::size_t kGifQueryLength = 80;
inline constexpr std::size_t kGifFileLimit = 15'728'640;
inline constexpr std::size_t kGifCacheLimit = 67'108'864;

// The GIF media hosts the program loads animations from: exact names, and every "media…" host of the
// provider domain. The page recognises GIF links by the same list.
struct GifHosts {
  std::vector<std::string> hosts;
  std::string provider_domain;

  // After removing trailing dots and lower-casing; an IP address never passes.
  bool allows(std::string_view host) const;
};

// The hosts of the product's GIF providers.
GifHosts product_gif_hosts();

// Recent GIF files by the URL the page asked for, oldest leaving first once they take more than 64 MiB.
class GifCache {
 public:
  std::optional<std::string> find(const std::string& url) const;
  void add(const std::string& url, std::string bytes);
  std::size_t bytes() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> entries_;  // oldest first
  std::size_t total_ = 0;
};

// `brelk_gif_search`: the maker's GIF service of the signed-in homeserver, searched (or its trending
// list for an empty query) one page at a time; the service's reply as it came. Fails with "not logged
// in", the coded `gifs_off` (404, 503) or `gifs_rate` (429), or "gif search: <status>".
rt::Task<Result<nlohmann::json>> gif_search(http::Sender& http, std::shared_ptr<matrix::Client> client,
                                            std::string query, std::optional<std::string> pos);

// `brelk_gif_fetch`: one animation from an allowed host over HTTPS, following at most two redirects
// between allowed hosts, 15 MiB at most; no credentials. Fails with "not a gif host", "gif: <status>",
// "gif too large" or the transport's text.
rt::Task<Result<std::string>> gif_fetch(http::Sender& http, const GifHosts& hosts, GifCache& cache,
                                        std::string url);

}  // namespace brelk::attachments
