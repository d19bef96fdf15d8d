/*
 * Scans SDP text line by line for what links RTP packets to media sections: announced SSRCs and
 * the id of the mid header extension. Both lookups share one line splitter that takes CRLF or bare
 * LF, and both skip lines they cannot parse instead of failing.
 */
#include "platform/mediaroom/peer/sdp_ssrc.h"

#include <charconv>
#include <vector>

namespace brelk::mediaroom {
namespace {

// Calls `each` with every line of `sdp`, without its line end.
template <class Fn>
void for_each_line(std::string_view sdp, Fn each) {
  while (!sdp.empty()) {
    const auto end = sdp.find('\n');
    std::string_view line = sdp.substr(0, end);
    // A last line without a line end is still delivered, and emptying the view then ends the loop.
    sdp = end == std::string_view::npos ? std::string_view() : sdp.substr(end + 1);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    each(line);
  }
}

}  // namespace

std::map<std::uint32_t, std::string> mids_by_ssrc(std::string_view sdp) {
  std::map<std::uint32_t, std::string> out;
  std::string mid;
  std::vector<std::uint32_t> section_ssrcs;
  // SSRCs wait here until their section ends, since "a=mid" may come after "a=ssrc". Clearing mid
  // keeps it from leaking into the next section; a section without one maps its SSRCs to an empty
  // string.
  auto close_section = [&] {
    for (auto ssrc : section_ssrcs)
      out[ssrc] = mid;
    section_ssrcs.clear();
    mid.clear();
  };
  for_each_line(sdp, [&](std::string_view line) {
    if (line.starts_with("m=")) {
      close_section();
    } else if (line.starts_with("a=mid:")) {
      mid = std::string(line.substr(6));
    } else if (line.starts_with("a=ssrc:")) {
      std::uint32_t ssrc = 0;
      const auto digits = line.substr(7);
      auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), ssrc);
      // Parsing stops at the first non-digit, so "1234 cname:x" gives 1234, while "bad" or a
      // number over 32 bits is skipped.
      if (ec == std::errc() && ptr != digits.data())
        section_ssrcs.push_back(ssrc);
    }
  });
  // No "m=" line follows the last section, so it has to be closed here.
  close_section();
  return out;
}

std::optional<int> mid_extension_id(std::string_view sdp) {
  std::optional<int> id;
  for_each_line(sdp, [&](std::string_view line) {
    constexpr std::string_view prefix = "a=extmap:";
    // The first valid mapping wins; one with a malformed id leaves this unset, so a later line can
    // still count.
    if (id || !line.starts_with(prefix))
      return;
    const auto space = line.find(' ');
    if (space == std::string_view::npos)
      return;
    std::string_view uri = line.substr(space + 1);
    uri = uri.substr(0, uri.find(' '));
    if (uri != "urn:ietf:params:rtp-hdrext:sdes:mid")
      return;
    // "N" or "N/direction"
    int value = 0;
    const auto digits = line.substr(prefix.size(), space - prefix.size());
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec == std::errc() && ptr != digits.data() && value > 0 && (ptr == digits.end() || *ptr == '/'))
      id = value;
  });
  return id;
}

}  // namespace brelk::mediaroom
