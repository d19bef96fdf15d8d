// GET /media/v1/preview_url: the OpenGraph data of a page, its image stored as media of this server.
// Offline as it is, the double fetches only the pages of its own site (/site/<name>).

#include <algorithm>
#include <cctype>

#include "testing/homeserver/handlers.h"

namespace brelk::homeserver {

namespace {

constexpr int kMaxRedirects = 5;

// Changes bytes one for one, so the length stays the same; open_graph() uses offsets found in the
// lowered copy on the original text. The unsigned char parameter matters because tolower is
// undefined for negative values.
std::string lower(std::string text) {
  std::ranges::transform(text, text.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string decode_entities(std::string text) {
  static const std::pair<std::string_view, std::string_view> entities[] = {
      {"&quot;", "\""}, {"&#39;", "'"}, {"&apos;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
  // The ampersand entity comes last so that text is decoded once only: "&amp;lt;" becomes "&lt;"
  // and not "<". The search resumes after the inserted character for the same reason.
  for (const auto& [entity, plain] : entities) {
    for (auto at = text.find(entity); at != std::string::npos; at = text.find(entity, at + plain.size()))
      text.replace(at, entity.size(), plain);
  }
  return text;
}

// The attributes of one tag's text ("meta property=... content=..."), names in lower case.
std::map<std::string, std::string> attributes(std::string_view tag) {
  std::map<std::string, std::string> found;
  std::size_t i = 0;
  auto skip_space = [&] {
    while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i])))
      ++i;
  };
  while (i < tag.size() && !std::isspace(static_cast<unsigned char>(tag[i])))
    ++i;  // the tag's name
  while (i < tag.size()) {
    skip_space();
    const std::size_t name_start = i;
    while (i < tag.size() && tag[i] != '=' && tag[i] != '/' &&
           !std::isspace(static_cast<unsigned char>(tag[i])))
      ++i;
    std::string name = lower(std::string(tag.substr(name_start, i - name_start)));
    skip_space();
    if (i >= tag.size() || tag[i] != '=') {
      // A stray "/", as in a self-closing tag, gives an empty name without moving forward, so it
      // is stepped over here to keep the loop from standing still. An attribute without a value is
      // dropped.
      if (name.empty())
        ++i;
      continue;
    }
    ++i;
    skip_space();
    std::string value;
    if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
      const char quote = tag[i++];
      const std::size_t end = tag.find(quote, i);
      // When the closing quote is missing, the value takes the rest of the tag and the loop ends.
      value = std::string(tag.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
      i = end == std::string_view::npos ? tag.size() : end + 1;
    } else {
      const std::size_t value_start = i;
      while (i < tag.size() && !std::isspace(static_cast<unsigned char>(tag[i])))
        ++i;
      value = std::string(tag.substr(value_start, i - value_start));
    }
    found[name] = decode_entities(value);
  }
  return found;
}

// og:* (and twitter:*) meta tags, with the title and description as fallbacks.
json open_graph(const std::string& html) {
  json result = json::object();
  // Tags are searched for in the lowered copy, but values are cut from the original html, so their
  // letter case survives.
  const std::string folded = lower(html);
  std::string description;
  for (auto at = folded.find("<meta"); at != std::string::npos; at = folded.find("<meta", at + 5)) {
    const auto end = folded.find('>', at);
    if (end == std::string::npos)
      break;
    auto attrs = attributes(std::string_view(html).substr(at + 1, end - at - 1));
    const std::string key = attrs.contains("property") ? attrs["property"] : attrs["name"];
    if (!attrs.contains("content") || key.empty())
      continue;
    // The first tag for a given og: key wins; for a plain description the last one does.
    if (key.starts_with("og:") && !result.contains(key))
      result[key] = attrs["content"];
    if (key == "description")
      description = attrs["content"];
  }
  if (!result.contains("og:title")) {
    const auto open = folded.find("<title");
    // A failed search passes npos down the chain, so one test at the end is enough. For
    // "<title>Hi</title>", start is 6 and close is 9, which cuts out the two characters from 7.
    const auto start = open == std::string::npos ? open : folded.find('>', open);
    const auto close = start == std::string::npos ? start : folded.find("</title>", start);
    if (close != std::string::npos)
      result["og:title"] = decode_entities(html.substr(start + 1, close - start - 1));
  }
  if (!result.contains("og:description") && !description.empty())
    result["og:description"] = description;
  return result;
}

}  // namespace

Reply Handlers::preview_url() {
  auto asked = call_.query.find("url");
  if (asked == call_.query.end() || asked->second.empty())
    return error_reply(400, "M_MISSING_PARAM", "Missing url");
  std::string url = asked->second;
  if (!url.starts_with("http://") && !url.starts_with("https://"))
    return error_reply(400, "M_INVALID_PARAM", "Only http and https URLs can be previewed");

  const std::string site = w_.base_url_ + "/site/";
  const SitePage* page = nullptr;
  // Allows six lookups, the first page and five redirects. If the sixth is a redirect as well,
  // page is left null and the request ends in a 502.
  for (int hop = 0; hop <= kMaxRedirects; ++hop) {
    // A URL outside this server's site gives an empty name and so counts as a failed download,
    // which also covers redirects that lead elsewhere.
    std::string name = url.starts_with(site) ? url.substr(site.size()) : std::string();
    name = name.substr(0, name.find_first_of("?#"));
    auto found = name.empty() ? w_.site_pages_.end() : w_.site_pages_.find(name);
    if (found == w_.site_pages_.end())
      return error_reply(502, "M_UNKNOWN", "Failed to download content");
    page = &found->second;
    if (page->status < 300 || page->status >= 400 || page->location.empty())
      break;
    url = page->location.starts_with("/") ? w_.base_url_ + page->location : page->location;
    page = nullptr;
  }
  if (!page || page->status < 200 || page->status >= 300)
    return error_reply(502, "M_UNKNOWN", "Failed to download content");

  // An image is its own preview; a page's image is fetched the same way, and left out when it cannot be.
  auto store_image = [&](const SitePage& image, json& into) {
    const std::string id = "m" + std::to_string(++w_.counter_);
    w_.media_[id] = Media{*image.content_type, image.body, ""};
    into["og:image"] = "mxc://" + w_.server_name_ + "/" + id;
    into["og:image:type"] = *image.content_type;
    into["matrix:image:size"] = image.body.size();
  };
  const std::string type = lower(page->content_type.value_or(""));
  json preview = json::object();
  // A prefix is compared because a content type may carry parameters, as in "text/html;
  // charset=utf-8". A page with neither kind of type, or none, gets an empty preview rather than
  // an error.
  if (type.starts_with("image/")) {
    store_image(*page, preview);
    return Reply{.body = preview};
  }
  if (!type.starts_with("text/html"))
    return Reply{.body = preview};
  preview = open_graph(page->body);
  if (preview.contains("og:image")) {
    std::string image_url = preview["og:image"];
    // Removed before the lookup so that the page's own URL never reaches the client. If the image
    // cannot be stored, the preview goes out without og:image; otherwise store_image() sets it to
    // the mxc URI.
    preview.erase("og:image");
    if (image_url.starts_with("/"))
      image_url = w_.base_url_ + image_url;
    if (image_url.starts_with(site)) {
      auto image = w_.site_pages_.find(image_url.substr(site.size()));
      if (image != w_.site_pages_.end() && image->second.status == 200 &&
          lower(image->second.content_type.value_or("")).starts_with("image/"))
        store_image(image->second, preview);
    }
  }
  return Reply{.body = preview};
}

}  // namespace brelk::homeserver
