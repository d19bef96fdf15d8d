/*
 * Searches GIFs through the signed-in homeserver and downloads GIF files from a fixed set of media
 * hosts. The search sends the account's token to the homeserver, while the download carries no
 * credentials and checks the host before the first request and before each redirect it follows. A
 * finished download goes into the shared cache under the URL first asked for, so a repeat needs no
 * network. The cache locks itself; the other functions keep no state between calls.
 */
#include "core/attachments/gifs.h"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <chrono>

#include "base/error/coded.h"
#include "base/text/text.h"
#include "core/attachments/web_fetch.h"
#include "platform/matrix/client.h"

namespace brelk::attachments {
namespace {

constexpr std::chrono::seconds kSearchTimeout{10};
// Applies per request, so a fetch through two redirects may use this allowance three times.
constexpr std::chrono::seconds kFetchTimeout{20};
constexpr int kVisitedLimit = 3;  // the requested URL and two redirects

bool is_ip_literal(std::string_view host) {
  // A colon can't occur in a host name, so it marks an IPv6 literal, with or without brackets.
  if (host.find(':') != std::string_view::npos) {
    return true;
  }
  auto parsed = boost::urls::parse_authority(host);
  return parsed && parsed->host_type() == boost::urls::host_type::ipv4;
}

}  // namespace

bool GifHosts::allows(std::string_view host) const {
  std::string name(host);
  while (!name.empty() && name.back() == '.') {
    name.pop_back();
  }
  // Only the asked host is lower-cased; entries in `hosts` and `provider_domain` must already be
  // lower case to match.
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  if (name.empty() || is_ip_literal(name)) {
    return false;
  }
  for (const auto& allowed : hosts) {
    if (name == allowed) {
      return true;
    }
  }
  // The dot put before the domain keeps "mediagiphy.com" out, while "media3.giphy.com" passes. An
  // empty provider domain turns this rule off.
  return !provider_domain.empty() && name.starts_with("media") && name.ends_with("." + provider_domain);
}

GifHosts product_gif_hosts() {
  // The same list the page recognises GIF links by.
  return GifHosts{.hosts = {"static.klipy.com", "media.klipy.com", "media.tenor.com", "c.tenor.com",
                            "i.giphy.com", "media.giphy.com", "i.imgur.com"},
                  .provider_domain = "giphy.com"};
}

// Returns a copy made under the lock, so a later eviction can't touch the caller's bytes.
std::optional<std::string> GifCache::find(const std::string& url) const {
  std::lock_guard lock(mutex_);
  for (const auto& [key, bytes] : entries_) {
    if (key == url) {
      return bytes;
    }
  }
  return std::nullopt;
}

// Does not look for an existing entry: adding a URL twice stores and counts both, and `find`
// returns the older one.
void GifCache::add(const std::string& url, std::string bytes) {
  std::lock_guard lock(mutex_);
  total_ += bytes.size();
  entries_.emplace_back(url, std::move(bytes));
  // Four files of 20 MiB make 80 MiB, so the first leaves and 60 MiB stay. `total_` must change
  // together with `entries_`, or the limit drifts.
  while (total_ > kGifCacheLimit && !entries_.empty()) {
    total_ -= entries_.front().second.size();
    entries_.erase(entries_.begin());
  }
}

std::size_t GifCache::bytes() const {
  std::lock_guard lock(mutex_);
  return total_;
}

rt::Task<Result<nlohmann::json>> gif_search(http::Sender& http, std::shared_ptr<matrix::Client> client,
                                            std::string query, std::optional<std::string> pos) {
  auto session = client ? client->session() : std::nullopt;
  if (!session || session->access_token.empty()) {
    co_return fail("not logged in");
  }
  std::string base = client->homeserver();
  while (base.ends_with('/')) {
    base.pop_back();
  }
  // Trimmed before cutting, so leading blanks don't use up the length; a blank query becomes empty
  // and selects the trending list.
  const std::string words(text::first_scalars(text::trim_white_space(query), kGifQueryLength));
  const std::string endpoint = base + "/_zorv/gifs/" + (words.empty() ? "trending" : "search");
  auto parsed = boost::urls::parse_uri(endpoint);
  if (!parsed) {
    co_return fail(parsed.error().message());
  }
  // The parse result is only a view into `endpoint`; this owning copy can be extended, and its
  // parameter calls do the percent-encoding.
  boost::urls::url url = *parsed;
  if (!words.empty()) {
    url.params().append({"q", words});
  }
  if (pos && !pos->empty()) {
    url.params().append({"pos", *pos});
  }
  http::Request request{.url = std::string(url.buffer()),
                        .headers = {{"Authorization", "Bearer " + session->access_token}},
                        .timeout = kSearchTimeout};
  auto response = co_await http.send(std::move(request));
  if (!response) {
    co_return fail(response.error().chain_text());
  }
  const int status = response->status;
  if (status >= 200 && status <= 299) {
    // With exceptions turned off, bad JSON comes back as a discarded value instead of throwing.
    auto body = nlohmann::json::parse(response->body, nullptr, false);
    if (body.is_discarded()) {
      co_return fail("error decoding response body");
    }
    co_return body;
  }
  if (status == 404 || status == 503) {
    co_return fail(coded_error("gifs_off", "Поиск GIF на сервере Brelk ещё не подключён"));
  }
  if (status == 429) {
    co_return fail(coded_error("gifs_rate", "Слишком часто — подождите немного"));
  }
  co_return fail("gif search: " + status_text(status));
}

// `http`, `hosts` and `cache` are held by reference across suspensions and must outlive the task.
rt::Task<Result<std::string>> gif_fetch(http::Sender& http, const GifHosts& hosts, GifCache& cache,
                                        std::string url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) {
    co_return fail(parsed.error().message());
  }
  // Stands before the cache lookup, so a URL that isn't allowed gets the same error whatever the
  // cache holds.
  if (parsed->scheme() != "https" || !parsed->has_authority() || !hosts.allows(parsed->host())) {
    co_return fail("not a gif host");
  }
  if (auto cached = cache.find(url)) {
    co_return std::move(*cached);
  }
  std::string current = url;
  http::Response response;
  for (int visited = 1;; ++visited) {
    http::Request request{.url = current,
                          .timeout = kFetchTimeout,
                          .follow_redirects = false,
                          .max_body = kGifFileLimit,
                          .cut_body = true};
    auto answer = co_await http.send(std::move(request));
    if (!answer) {
      co_return fail(answer.error().chain_text());
    }
    response = std::move(*answer);
    const std::string next = redirect_target(response, current);
    // Stopping here leaves the redirect itself as the response, so a third redirect or one to
    // another host surfaces below as "gif: 302 Found".
    if (next.empty() || visited >= kVisitedLimit || !hosts.allows(url_host(next))) {
      break;
    }
    current = next;
  }
  if (response.status < 200 || response.status > 299) {
    co_return fail("gif: " + status_text(response.status));
  }
  if (response.truncated) {
    co_return fail("gif too large");
  }
  // Keyed by the requested URL, not `current`, since the lookup above uses the requested one. The
  // body is copied here and moved out only afterwards.
  cache.add(url, response.body);
  co_return std::move(response.body);
}

}  // namespace brelk::attachments
