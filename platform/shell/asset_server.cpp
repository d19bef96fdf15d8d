/*
 * Serves front-end files from an asset table and gives each HTML page its content security policy.
 * `AssetServer::serve` turns a request path into a table key, tries fallbacks, and picks the
 * content type from the key that matched. For HTML, `apply_policy` writes nonces into the page and
 * the same nonces into the policy text, so the body and the policy of one answer belong together
 * and cannot be mixed with those of another.
 */
#include "platform/shell/asset_server.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "base/log/log.h"
#include "platform/shell/text.h"

namespace brelk::shell {
namespace {

constexpr std::string_view kLogTarget = "brelk_shell::assets";

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

// Only the space character separates words; tabs and line breaks stay inside them.
std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') {
      ++i;
    }
    std::size_t start = i;
    while (i < text.size() && text[i] != ' ') {
      ++i;
    }
    if (i > start) {
      words.emplace_back(text.substr(start, i - start));
    }
  }
  return words;
}

// Splits on semicolons and drops blank parts, so "a b; ; c" gives `a` with source `b`, and `c`
// with no sources. Order and repeated directives are kept.
std::vector<Directive> parse_policy(std::string_view policy) {
  std::vector<Directive> directives;
  while (!policy.empty()) {
    std::size_t end = policy.find(';');
    // Without a further semicolon `end` is npos, and `substr` then takes the whole remainder.
    auto words = split_words(policy.substr(0, end));
    if (!words.empty()) {
      directives.push_back({words.front(), {words.begin() + 1, words.end()}});
    }
    policy = end == std::string_view::npos ? std::string_view() : policy.substr(end + 1);
  }
  return directives;
}

std::string write_policy(const std::vector<Directive>& directives) {
  std::string text;
  for (const auto& directive : directives) {
    if (!text.empty()) {
      text += "; ";
    }
    text += directive.name;
    for (const auto& source : directive.sources) {
      text += ' ';
      text += source;
    }
  }
  return text;
}

// Replaces every placeholder with a fresh nonce; returns the nonces in page order.
std::vector<std::uint64_t> replace_nonces(std::string& page, std::string_view placeholder,
                                          const AssetServer::NonceSource& nonces) {
  std::vector<std::uint64_t> made;
  std::size_t at = 0;
  while ((at = page.find(placeholder, at)) != std::string::npos) {
    made.push_back(nonces());
    std::string number = std::to_string(made.back());
    page.replace(at, placeholder.size(), number);
    // The search resumes after the inserted number, so replaced text is not scanned again.
    at += number.size();
  }
  return made;
}

// Adds nonces and hashes to the first directive of that name, creating it if absent. With
// "default-src 'self'" and one script nonce 7, the result is "default-src 'self'; script-src
// 'self' 'nonce-7'".
void extend(std::vector<Directive>& directives, std::string_view name,
            const std::vector<std::uint64_t>& nonces, const std::vector<std::string_view>& hashes) {
  // An empty directive must not be created: a browser would use it in place of default-src and
  // block what that allowed.
  if (nonces.empty() && hashes.empty()) {
    return;
  }
  auto found = std::ranges::find(directives, name, &Directive::name);
  if (found == directives.end()) {
    directives.push_back({std::string(name), {}});
    // `push_back` may move the vector's storage, so the iterator is taken anew.
    found = directives.end() - 1;
  }
  auto add = [&](std::string source) { found->sources.push_back(std::move(source)); };
  // A newly made directive replaces the fallback to default-src, so without 'self' the page's own
  // files would no longer load through it.
  if (std::ranges::find(found->sources, "'self'") == found->sources.end()) {
    add("'self'");
  }
  for (auto nonce : nonces) {
    add("'nonce-" + std::to_string(nonce) + "'");
  }
  for (auto hash : hashes) {
    add(std::string(hash));
  }
}

}  // namespace

std::uint64_t random_nonce() {
  std::array<unsigned char, 8> bytes{};
  std::size_t filled = 0;
  // `getrandom` may be interrupted or return fewer bytes than asked, so the loop goes on until all
  // eight are filled.
  while (filled < bytes.size()) {
    ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    }
  }
  std::uint64_t value = 0;
  std::memcpy(&value, bytes.data(), sizeof value);
  return value;
}

// Changes `page` in place and returns the matching policy. Each placeholder draws its own nonce,
// script placeholders before style ones, which matters to a nonce source that returns a fixed
// sequence.
std::string apply_policy(std::string& page, std::string_view policy,
                         const std::vector<std::string_view>& hashes,
                         const AssetServer::NonceSource& nonces) {
  auto directives = parse_policy(policy);
  // Every hash the table carries is a script hash.
  extend(directives, "script-src", replace_nonces(page, kScriptNoncePlaceholder, nonces), hashes);
  extend(directives, "style-src", replace_nonces(page, kStyleNoncePlaceholder, nonces), {});
  return write_policy(directives);
}

// Matching is by suffix and case-sensitive, so "/a.PNG" gets the default type. The leading dots
// keep ".js" from matching "/a.mjs", so the order of the table does not matter.
std::string content_type_for(std::string_view key) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html"},        {".js", "text/javascript"},    {".mjs", "text/javascript"},
      {".css", "text/css"},          {".json", "application/json"}, {".svg", "image/svg+xml"},
      {".png", "image/png"},         {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},
      {".webp", "image/webp"},       {".gif", "image/gif"},         {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},      {".woff", "font/woff"},        {".ttf", "font/ttf"},
      {".wasm", "application/wasm"}, {".mp3", "audio/mpeg"},        {".ogg", "audio/ogg"},
      {".wav", "audio/wav"},         {".txt", "text/plain"},
  };
  for (auto [extension, type] : kTypes) {
    if (key.ends_with(extension)) {
      return std::string(type);
    }
  }
  return "application/octet-stream";
}

AssetServer::AssetServer(const AssetTable& table, std::string policy, NonceSource nonces)
    : table_(table), policy_(std::move(policy)), nonces_(std::move(nonces)) {}

Result<ServedAsset> AssetServer::serve(std::string_view request_path) const {
  std::string_view trimmed = request_path;
  // One trailing slash is dropped before decoding, so an encoded slash at the end is not trimmed
  // here. "/docs/" ends as "docs", and "/" becomes empty and then "index.html".
  if (trimmed.ends_with('/')) {
    trimmed.remove_suffix(1);
  }
  std::string path = utf8_lossy(percent_decode_bytes(trimmed));
  if (path.empty()) {
    path = "index.html";
  } else if (path.starts_with('/')) {
    path.erase(0, 1);
  }
  auto key_of = [](std::string_view name) { return "/" + std::string(name); };

  std::string key = key_of(path);
  auto bytes = table_.lookup(key);
  // For "docs" the keys tried are /docs, /docs.html, /docs/index.html and /index.html. The last
  // one answers unknown paths with the main page, so the error below arises only when the table
  // lacks that too.
  for (std::string fallback : {path + ".html", path + "/index.html", std::string("index.html")}) {
    if (bytes) {
      break;
    }
    LOG_DEBUG("Asset `{}` not found; fallback to {}", path, fallback);
    // `key` follows the fallback, so the type and the hashes describe the asset actually found: a
    // missing "a.png" answered by the main page is sent as text/html.
    key = key_of(fallback);
    bytes = table_.lookup(key);
  }
  if (!bytes) {
    LOG_ERROR("asset not found: {}", path);
    return fail("asset not found: " + path);
  }
  ServedAsset served{key, std::move(*bytes), content_type_for(key), std::nullopt};
  // Other assets keep their bytes untouched and carry no policy.
  if (key.ends_with(".html")) {
    served.body = utf8_lossy(served.body);
    served.content_security_policy = apply_policy(served.body, policy_, table_.hashes_for(key), nonces_);
  }
  return served;
}

}  // namespace brelk::shell
