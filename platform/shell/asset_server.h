#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "platform/shell/asset_table.h"

namespace brelk::shell {

// Placeholders a page may hold; each occurrence becomes a fresh nonce when the page is served.
inline constexpr std::string_view kScriptNoncePlaceholder = "__BRELK_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__BRELK_STYLE_NONCE__";

struct ServedAsset {
  std::string key;  // the table key that answered
  std::string body;
  std::string content_type;
  std::optional<std::string> content_security_policy;  // pages only
};

// 8 bytes from the system's cryptographic random source.
std::uint64_t random_nonce();

// Resolves a request path against the table with the fallbacks (+".html", +"/index.html",
// "index.html"), applies the policy to pages and picks the content type.
class AssetServer {
 public:
  using NonceSource = std::function<std::uint64_t()>;

  AssetServer(const AssetTable& table, std::string policy, NonceSource nonces = random_nonce);

  Result<ServedAsset> serve(std::string_view request_path) const;

 private:
  const AssetTable& table_;
  std::string policy_;
  NonceSource nonces_;
};

// Replaces the page's nonce placeholders and extends the policy with the nonces and hashes.
// Returns the policy text; `page` is changed in place.
std::string apply_policy(std::string& page, std::string_view policy,
                         const std::vector<std::string_view>& hashes, const AssetServer::NonceSource& nonces);

std::string content_type_for(std::string_view key);

}  // namespace brelk::shell
