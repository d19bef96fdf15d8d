/*
 * Looks for a known short-link prefix in free text and copies out the code behind it, keeping no
 * state.
 */
#include "core/invite_links/short_code.h"

#include "base/text/text.h"

namespace brelk::invite_links {
namespace {

// Spelled-out ranges do not depend on the locale and refuse every byte of a non-ASCII letter.
bool is_ascii_alphanumeric(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::optional<std::string> parse_invite_link(std::string_view text, const LinkHosts& hosts) {
  text = text::trim_white_space(text);
  std::size_t code_start = std::string_view::npos;
  for (const std::string& prefix :
       {hosts.invite_web_host + "/t/", hosts.maker_web_host + "/t/", std::string("zorv-brelk://t/")}) {
    if (auto found = text.find(prefix); found != std::string_view::npos) {
      code_start = found + prefix.size();
      break;
    }
  }
  if (code_start == std::string_view::npos) {
    return std::nullopt;
  }
  std::size_t end = code_start;
  while (end < text.size() && is_ascii_alphanumeric(text[end])) {
    ++end;
  }
  // The whole run is measured first, so nine letters are refused and not cut to eight.
  if (end - code_start != kShortCodeLength) {
    return std::nullopt;
  }
  return std::string(text.substr(code_start, kShortCodeLength));
}

}  // namespace brelk::invite_links
