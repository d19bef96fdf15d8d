/*
 * Builds a link's card, asking the signed-in homeserver first and fetching the page directly when
 * that yields nothing. The direct way checks each URL against the address policy, follows
 * redirects itself, and then treats the answer either as a picture or as an HTML page whose
 * picture may need a second fetch. Pictures from both ways pass through the same scaling step and
 * end up as data URLs inside the card. A picture that fails costs only the picture, never the
 * card.
 */
#include "core/attachments/link_preview.h"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <chrono>

#include "base/log/log.h"
#include "base/text/base64.h"
#include "base/text/json_read.h"
#include "base/text/mime.h"
#include "base/text/text.h"
#include "base/text/utf8.h"
#include "core/attachments/preview_page.h"
#include "core/attachments/web_fetch.h"
#include "platform/matrix/client.h"
#include "platform/picture/fit.h"

namespace brelk::attachments {
namespace {

constexpr std::string_view kLogTarget = "brelk_core::links";
constexpr std::chrono::seconds kRequestTimeout{6};
constexpr std::string_view kUserAgent = "Mozilla/5.0 (compatible; ZorvBrelk link preview)";
constexpr std::size_t kServerTitle = 200;
constexpr std::size_t kServerDesc = 400;
constexpr std::size_t kServerSite = 80;
constexpr int kThumbnailSize = 640;  // the card draws its picture at most 420 px wide

std::string data_url(std::string_view type, std::string_view bytes) {
  return "data:" + std::string(type) + ";base64," + base64::encode_padded(base64::as_bytes(bytes));
}

// A preview's picture as the card draws it: checked by its header, scaled to the card; none when refused.
std::optional<std::string> card_picture(std::string_view bytes) {
  auto fitted = picture::fit_picture(bytes, kThumbnailSize);
  if (!fitted) {
    LOG_WARN("links: a preview picture is left out: {}", fitted.error().message());
    return std::nullopt;
  }
  return data_url(fitted->mime, fitted->bytes);
}

// The header's value when it is printable ASCII (tabs allowed), lower-cased; else empty.
std::string content_type_of(const http::Response& response) {
  auto value = response.header("content-type");
  if (!value) {
    return {};
  }
  std::string type;
  for (char c : *value) {
    // Where `char` is signed, bytes from 0x80 up are negative and fall under the first test; where
    // it is unsigned, the second catches them.
    if (c != '\t' && (c < 0x20 || c > 0x7E)) {
      return {};
    }
    type += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return type;
}

// A site's type enters the URL only as a bare type/subtype; otherwise the bytes must show one.
std::optional<std::string> picture_type(const std::string& content_type, std::string_view bytes) {
  // Parameters are dropped first, so "image/png; charset=x" is judged as "image/png".
  const std::string_view essence = text::mime_essence(content_type);
  if (text::is_plain_mime_type(essence)) {
    return std::string(essence);
  }
  return text::sniff_media_type(bytes);
}

struct Fetched {
  http::Response response;
  std::string url;  // the URL that answered, after redirects
};

// Judges the URL's text only: it must parse, use http or https and have a host the policy accepts.
// The address really connected to is checked separately, through `allow_address` on the request.
bool allowed_url(const AddressPolicy& policy, std::string_view url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https") || !parsed->has_authority()) {
    return false;
  }
  return policy.host(parsed->host());
}

// One GET with our own redirect loop: every hop's host and connected address go through the policy.
rt::Task<Result<Fetched>> fetch(http::Sender& http, const AddressPolicy& policy, std::string url,
                                std::optional<std::string> accept, std::size_t cap) {
  // `visited` counts requests, the first included, so with a limit of n up to n redirects are
  // followed and n + 1 requests sent. The timeout applies to each of them.
  for (int visited = 1;; ++visited) {
    http::Request request{.url = url,
                          .headers = {{"User-Agent", std::string(kUserAgent)}},
                          .timeout = kRequestTimeout,
                          .follow_redirects = false,
                          .max_body = cap,
                          .cut_body = true,
                          // Previews go direct, past the connection router and any proxy: the address
                          // check has to see the peer itself, which a proxy would choose for us.
                          .allow_address = policy.address};
    if (accept) {
      request.headers.emplace_back("Accept", *accept);
    }
    auto response = co_await http.send(std::move(request));
    if (!response) {
      co_return fail(std::move(response.error()));
    }
    const std::string next = redirect_target(*response, url);
    // A redirect that may not be followed is returned as the answer; callers see its 3xx status
    // and refuse it. Checking `next` before the loop goes on keeps a refused host from being
    // contacted.
    if (next.empty() || visited > kPreviewVisitLimit || !allowed_url(policy, next)) {
      // `url` changes only when a redirect is followed, so here it is the one that produced this
      // response.
      co_return Fetched{std::move(*response), std::move(url)};
    }
    url = next;
  }
}

std::string last_path_segment(std::string_view url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) {
    return {};
  }
  const std::string path = parsed->path();
  // Without a slash `rfind` gives npos, and npos + 1 wraps to 0, so the whole path is returned.
  // "/a/cat.png" gives "cat.png"; a path ending in a slash gives an empty title.
  return path.substr(path.rfind('/') + 1);
}

// Returns no value for any failure, which sends the caller on to the direct fetch. The address
// policy plays no part here, since this program contacts only the homeserver and not the linked
// site.
rt::Task<std::optional<LinkPreview>> from_homeserver(std::shared_ptr<matrix::Client> client,
                                                     std::string url) {
  matrix::ApiRequest request;
  request.path = {"_matrix", "client", "v1", "media", "preview_url"};
  request.query = {{"url", url}};
  auto reply = co_await client->call(std::move(request));
  if (!reply) {
    co_return std::nullopt;
  }
  // A reply that isn't an object is read as an empty one, so the fields come out empty and the
  // check below rejects it. The reference keeps the temporary alive for the rest of the coroutine.
  const nlohmann::json& og = reply->is_object() ? *reply : nlohmann::json::object();
  LinkPreview preview{
      .title = std::string(text::first_scalars(json_read::text_at(og, "og:title"), kServerTitle)),
      .desc = std::string(text::first_scalars(json_read::text_at(og, "og:description"), kServerDesc)),
      .site = std::string(text::first_scalars(json_read::text_at(og, "og:site_name"), kServerSite)),
      .image = std::nullopt};
  // A title or a description is needed; a site name or picture alone doesn't make a card.
  if (preview.title.empty() && preview.desc.empty()) {
    co_return std::nullopt;
  }
  if (auto picture = json_read::string_at(og, "og:image"); picture && picture->starts_with("mxc://")) {
    auto thumbnail = co_await client->thumbnail(*picture, kThumbnailSize, kThumbnailSize, "scale");
    if (thumbnail) {
      preview.image = card_picture(thumbnail->body);
    }
  }
  if (preview.site.empty()) {
    preview.site = site_of(url);
  }
  co_return preview;
}

rt::Task<std::optional<std::string>> page_picture(http::Sender& http, const AddressPolicy& policy,
                                                  const std::string& page_url, const std::string& address) {
  auto base = boost::urls::parse_uri(page_url);
  auto reference = boost::urls::parse_uri_reference(address);
  boost::urls::url target;
  // The policy is applied to the resolved URL, as a page on a public host can name a local one.
  if (!base || !reference || !boost::urls::resolve(*base, *reference, target) ||
      !allowed_url(policy, target.buffer())) {
    co_return std::nullopt;
  }
  auto fetched =
      co_await fetch(http, policy, std::string(target.buffer()), std::nullopt, kPreviewPictureBytes);
  if (!fetched) {
    co_return std::nullopt;
  }
  const http::Response& response = fetched->response;
  const std::string type = content_type_of(response);
  // The body must stay below the cap: one that reaches it is refused even when not marked as cut.
  // SVG is excluded by name, whatever suffix the type carries.
  if (response.status < 200 || response.status > 299 || !type.starts_with("image/") ||
      type.find("svg") != std::string::npos || response.truncated ||
      response.body.size() >= kPreviewPictureBytes) {
    co_return std::nullopt;
  }
  // Only asks whether a usable type exists; the data URL gets its type from the scaled picture.
  if (!picture_type(type, response.body)) {
    co_return std::nullopt;
  }
  co_return card_picture(response.body);
}

// The policy check on the first URL is made here, because `fetch` checks only the redirects that
// follow.
rt::Task<Result<LinkPreview>> fetched_directly(http::Sender& http, const AddressPolicy& policy,
                                               std::string url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) {
    co_return fail("bad url");
  }
  if (!allowed_url(policy, url)) {
    co_return fail("this link can't be previewed");
  }
  // A picture is read one byte past the limit, so one larger than the limit is told from one of it.
  auto fetched =
      co_await fetch(http, policy, url, "text/html,application/xhtml+xml", kPreviewPictureBytes + 1);
  if (!fetched) {
    co_return fail("fetch");
  }
  const http::Response& response = fetched->response;
  if (response.status < 200 || response.status > 299) {
    co_return fail("http " + status_text(response.status));
  }
  const std::string type = content_type_of(response);
  if (type.starts_with("image/")) {
    // A link straight to a picture has no page text, so the file name serves as title. The card is
    // returned even if the picture is too large or refused.
    LinkPreview preview{.title = last_path_segment(fetched->url),
                        .desc = "",
                        .site = site_of(fetched->url),
                        .image = std::nullopt};
    const bool whole = !response.truncated && response.body.size() <= kPreviewPictureBytes;
    if (whole && picture_type(type, response.body)) {
      preview.image = card_picture(response.body);
    }
    co_return preview;
  }
  // A missing or unprintable content type arrives as empty and is tried as HTML; only a type that
  // names something else is refused.
  if (!type.empty() && type.find("html") == std::string::npos) {
    co_return fail("not a web page");
  }
  // The download cap was set for pictures, so a page is cut to its own limit here. The cut can
  // split a multi-byte character, so it has to come before the UTF-8 step.
  const std::string_view body = std::string_view(response.body).substr(0, kPreviewPageBytes);
  const PreviewPage page = parse_preview_html(std::string(text::valid_utf8(body)));
  LinkPreview preview{.title = page.title, .desc = page.desc, .site = page.site, .image = std::nullopt};
  if (page.image) {
    preview.image = co_await page_picture(http, policy, fetched->url, *page.image);
  }
  if (preview.site.empty()) {
    preview.site = site_of(fetched->url);
  }
  co_return preview;
}

}  // namespace

std::string site_of(std::string_view url) {
  std::string host = url_host(url);
  while (host.starts_with("www.")) {
    host.erase(0, 4);
  }
  return host;
}

// `http` and `policy` are held by reference and must outlive the task.
rt::Task<Result<LinkPreview>> link_preview(http::Sender& http, const AddressPolicy& policy,
                                           std::shared_ptr<matrix::Client> client, std::string url) {
  if (client) {
    // `url` is passed as a copy, because the direct fetch still needs it if this yields nothing.
    if (auto preview = co_await from_homeserver(client, url)) {
      co_return std::move(*preview);
    }
  }
  co_return co_await fetched_directly(http, policy, std::move(url));
}

}  // namespace brelk::attachments
