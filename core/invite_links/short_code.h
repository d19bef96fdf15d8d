#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brelk::invite_links {

// The hosts where invite links live (settings): web join links and short links on the invite host;
// short links are also recognised on the maker's web host. Rooms of the default homeserver travel in
// links without its server name.
struct LinkHosts {
  std::string invite_web_host = "join.zorv.org";
  std::string maker_web_host = "brelk.zorv.org";
  std::string default_server_name = "zorv.org";
};

inline constexpr std::size_t kShortCodeLength = 8;

// The 8-character code of a short link found in the text: after "<invite host>/t/", else
// "<maker host>/t/", else "zorv-brelk://t/" (the first occurrence of the first form present). Any
// other run of letters and digits there gives nothing.
std::optional<std::string> parse_invite_link(std::string_view text, const LinkHosts& hosts = {});

}  // namespace brelk::invite_links
